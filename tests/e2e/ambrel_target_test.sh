#!/usr/bin/env bash
# `ambrel target` against Debian's OpenSSH server on 127.0.0.1: a target is added only once a
# connection to it worked (its host key trusted on the terminal's word or --yes), listed,
# shown without its secrets, tested with a picture that goes up and is removed, and removed
# with the default kept on the target it named; then used as people use it: pictures uploaded
# under free names with links a web server publishes, checked, and removed online by record.
source "$(dirname "$0")/common.sh"
ambrel=$3
[ -x /usr/sbin/sshd ] || { echo "sshd is not installed (Debian package openssh-server)"; exit 77; }
user=$(id -un)

ssh="$dir/ssh"
mkdir -p "$ssh/root" /run/sshd 2>/dev/null || mkdir -p "$ssh/root"
for k in host plain stranger; do ssh-keygen -q -t ed25519 -N '' -f "$ssh/$k"; done
cp "$ssh/plain.pub" "$ssh/authorized_keys"
chmod 600 "$ssh/authorized_keys"
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/sshd -D -e -f /dev/null -p "$port" -o ListenAddress=127.0.0.1 -o HostKey="$ssh/host" \
    -o AuthorizedKeysFile="$ssh/authorized_keys" -o StrictModes=no -o PidFile=none -o UsePAM=no \
    -o UseDNS=no -o PermitRootLogin=prohibit-password -o AllowUsers="$user" \
    -o Subsystem="sftp internal-sftp -d $ssh/root" 2>"$dir/sshd.err" &
pids+=($!)
wait_for "$dir/sshd.err" "Server listening on" 20
if ! sftp -q -b /dev/null -P "$port" -i "$ssh/plain" -o StrictHostKeyChecking=no \
    -o UserKnownHostsFile=/dev/null -o BatchMode=yes "$user@127.0.0.1" 2>/dev/null; then
    echo "sshd does not log $user in"
    exit 77
fi

# run EXPECTED-STATUS ARGS...: ambrel with ARGS; its output in $dir/out and $dir/err.
run() {
    local expected=$1 status=0
    shift
    timeout 60 "$ambrel" --home "$home" "$@" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" = "$expected" ] ||
        fail "ambrel $* ended with $status, not $expected: $(cat "$dir/out" "$dir/err")"
}
sftp_args=(--host 127.0.0.1 --port "$port" --user "$user" --dir pics --url http://pics.example/u)

# Usage errors: the kinds, the actions and the options that do not fit.
run 2 target add html form --url http://x.example
grep -q "Add Html upload" "$dir/err" || fail "html refusal: $(cat "$dir/err")"
run 2 target add api up --url http://x.example
grep -q "import-uploader" "$dir/err" || fail "api refusal: $(cat "$dir/err")"
run 2 target frob
run 2 target show
run 2 target add sftp box --bucket b
run 2 target list --host h

# No one to trust the host key: nothing is added. A key the server refuses: nothing either.
run 1 target add sftp box "${sftp_args[@]}" --key "$ssh/plain"
[ ! -e "$home/upfiles/box.txt" ] || fail "a target that was not checked was saved"
run 1 target add sftp box "${sftp_args[@]}" --key "$ssh/stranger" --yes
[ ! -e "$home/upfiles/box.txt" ] || fail "a target that could not log in was saved"
# A field the save rule needs.
run 1 target add sftp box --host 127.0.0.1 --port "$port" --url http://pics.example/u
grep -q "Enter a login" "$dir/err" || fail "no login: $(cat "$dir/err")"

run 0 target add sftp box "${sftp_args[@]}" --key "$ssh/plain" --password 'pa<ss' --yes
grep -qx "added box (sftp, checked)" "$dir/out" || fail "add said: $(cat "$dir/out")"
run 1 target add sftp box "${sftp_args[@]}" --key "$ssh/plain" --yes
grep -q "This name is already in use" "$dir/err" || fail "second add: $(cat "$dir/err")"

# The host key it trusted stays trusted: a test asks nothing (no --yes, no terminal).
run 0 target add ftp aaa --no-check --host 127.0.0.1 --user anonymous --url http://f.example
run 0 target test box
grep -qx "ok: http://pics.example/u/myambrel-test.png went up and was removed again" \
    "$dir/out" || fail "test said: $(cat "$dir/out")"
[ -d "$ssh/root/pics" ] || fail "the test made no upload folder"
[ -z "$(ls -A "$ssh/root/pics")" ] || fail "the test left $(ls "$ssh/root/pics")"

run 0 target show box
grep -qx "kind: sftp" "$dir/out" || fail "show: $(cat "$dir/out")"
grep -qx "pass: (set)" "$dir/out" || fail "show gave the password away: $(cat "$dir/out")"
grep -q "pa<ss\|pa&lt;ss" "$dir/out" && fail "show printed the password"
grep -qx "host: 127.0.0.1" "$dir/out" || fail "show: $(cat "$dir/out")"

# box is the default, second in the list; removing the first keeps it the default.
printf '<useupset>2</useupset>' >"$home/options.ini"
run 0 target list --json
/usr/bin/python3 - "$dir/out" <<'PY' || fail "list: $(cat "$dir/out")"
import json, sys
rows = json.load(open(sys.argv[1]))["results"]
assert [(r["name"], r["kind"], r["default"]) for r in rows] == [
    ("aaa", "ftp", False), ("box", "sftp", True)], rows
PY
run 0 target remove aaa
[ ! -e "$home/upfiles/aaa.txt" ] || fail "remove left the file"
run 0 target list
[ "$(cat "$dir/out")" = "box	sftp	default" ] || fail "after remove: $(cat "$dir/out")"
run 1 target remove aaa
grep -q "no target named" "$dir/err" || fail "second remove: $(cat "$dir/err")"

# The upload folder published by a web server, as on a real host.
mkdir -p "$ssh/root/web"
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$ssh/root/web" 0 \
    >"$dir/web.out" 2>&1 &
pids+=($!)
wait_for "$dir/web.out" "Serving HTTP" 10
web=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$dir/web.out" | head -1)
run 0 target add sftp site --host 127.0.0.1 --port "$port" --user "$user" --dir web \
    --url "http://127.0.0.1:$web" --key "$ssh/plain" --yes
printf 'PNG bytes of a cat' >"$dir/cat.png"
run 0 upload --to site --add "$dir/cat.png"
link=$(cat "$dir/out")
[ "$link" = "http://127.0.0.1:$web/cat.png" ] || fail "the link is $link"
[ "$(curl -sf "$link")" = "PNG bytes of a cat" ] || fail "the link does not give the picture"
# The same bytes again: the recorded link, nothing sent; --again: a free name.
run 0 upload --to site "$dir/cat.png"
[ "$(cat "$dir/out")" = "$link" ] && grep -q "not sent again" "$dir/err" ||
    fail "the second upload: $(cat "$dir/out" "$dir/err")"
run 0 upload --to site --again --add "$dir/cat.png"
[ "$(cat "$dir/out")" = "http://127.0.0.1:$web/cat_1.png" ] || fail "a free name: $(cat "$dir/out")"
run 0 check --dry-run
grep -q "cat" "$dir/out" && fail "the check would remove a picture that is there: $(cat "$dir/out")"
run 0 remove --online site "$link" --yes
[ ! -e "$ssh/root/web/cat.png" ] || fail "removal online left the file on the server"
[ -e "$ssh/root/web/cat_1.png" ] || fail "removal online took the other picture too"
echo "ok"
