#!/usr/bin/env bash
# Secrets in a real keyring: GNOME Keyring on a private session bus holds an FTP password, the
# definition file keeps the field empty, and `ambrel upload` logs in with the keyring's
# password. Without a session bus the password stays in the file as ever, the upload works,
# and `ambrel` says once where the secrets are.
#   keyring_test.sh MYAMBREL AMBREL-SEND AMBREL CORE_TESTS
source "$(dirname "$0")/common.sh"
ambrel=$3
core_tests=$4
servers=$(cd "$(dirname "$0")/../servers" && pwd)
for tool in dbus-run-session gnome-keyring-daemon secret-tool; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/setup installs it)"; exit 77; }
done

# An FTP server with a login, and a picture to send.
mkdir -p "$dir/ftp/pics"
/usr/bin/python3 "$servers/ftp_server.py" "$dir/ftp" ann pw elradfmwMT "$dir/ftp.log" \
    >"$dir/ftp.port" 2>"$dir/ftp.err" &
pids+=($!)
deadline=$((SECONDS + 20))
until [ -s "$dir/ftp.port" ]; do
    [ $SECONDS -lt $deadline ] || fail "the FTP server did not start"
    sleep 0.05
done
port=$(head -1 "$dir/ftp.port")
printf 'PICTURE' >"$dir/a.jpg"
mkdir -p "$home/upfiles"
definition() { # NAME PASS
    printf '<url>http://pics.example/u</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>%s</port>\r\n<host>127.0.0.1</host>\r\n<login>ann</login>\r\n<pass>%s</pass>\r\n<dir>pics</dir>\r\n<notfound>404</notfound>\r\n<startdirr></startdirr>\r\n' \
        "$port" "$2" >"$home/upfiles/$1.txt"
}

# Without a session bus: no bus named, and one named that leads nowhere.
definition infile pw
for address in "" "unix:path=$dir/nobus"; do
    start=$SECONDS
    env DBUS_SESSION_BUS_ADDRESS="$address" timeout 60 "$ambrel" upload --to infile "$dir/a.jpg" \
        --home "$home" >"$dir/nobus.out" 2>"$dir/nobus.err" || fail "upload without a bus failed"
    [ $((SECONDS - start)) -lt 10 ] || fail "looking for a keyring took $((SECONDS - start)) s"
    case $(cat "$dir/nobus.out") in http://pics.example/u/pics/a*.jpg) ;; *) fail "no link printed" ;; esac
    [ "$(grep -c 'stay in the definition files' "$dir/nobus.err")" = 1 ] ||
        fail "where the secrets are was not said once: $(cat "$dir/nobus.err")"
    grep -q '<pass>pw</pass>' "$home/upfiles/infile.txt" || fail "the password left the file"
done

# With GNOME Keyring on a session bus of the test's own.
cat >"$dir/session.sh" <<SESSION
set -eu
# A fresh login keyring, unlocked with a password of the test's own.
printf 'test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
AMBREL_KEYRING_EXPECTED=1 "$core_tests" --gtest_filter='DesktopKeyringTest.*' >"$dir/core.out" 2>&1 ||
    { echo "core keyring tests failed"; exit 1; }
grep -q '\[  PASSED  \] 2 tests' "$dir/core.out" || { echo "core keyring tests did not run"; exit 1; }
# ambrel target: a password read from standard input goes to the keyring, never to the file;
# a definition made elsewhere has its password moved by "secure"; remove forgets it.
printf 'pa<ss\n' | timeout 60 "$ambrel" target add ftp fromstdin --no-check --host 127.0.0.1 \
    --user u --url http://x.example --password-stdin --home "$home" >/dev/null ||
    { echo "target add --password-stdin failed"; exit 1; }
grep -q '<pass></pass>' "$home/upfiles/fromstdin.txt" || { echo "the password was written"; exit 1; }
[ "\$(secret-tool lookup application myambrel target fromstdin field pass)" = 'pa<ss' ] ||
    { echo "the keyring does not hold the password read from standard input"; exit 1; }
printf '<url>u</url>\r\n<ftp>\r\n<host>h</host>\r\n<login>u</login>\r\n<pass>made elsewhere</pass>\r\n' \
    >"$home/upfiles/elsewhere.txt"
timeout 60 "$ambrel" target secure elsewhere --home "$home" >/dev/null ||
    { echo "target secure failed"; exit 1; }
grep -q '<pass></pass>' "$home/upfiles/elsewhere.txt" || { echo "secure left the password"; exit 1; }
[ "\$(secret-tool lookup application myambrel target elsewhere field pass)" = 'made elsewhere' ] ||
    { echo "secure did not move the password"; exit 1; }
timeout 60 "$ambrel" target remove elsewhere --home "$home" >/dev/null
! secret-tool lookup application myambrel target elsewhere field pass >/dev/null ||
    { echo "remove left the password in the keyring"; exit 1; }
timeout 60 "$ambrel" target remove fromstdin --home "$home" >/dev/null
printf 'pw' | secret-tool store --label=test application myambrel target inkeyring field pass
timeout 60 "$ambrel" upload --to inkeyring "$dir/a.jpg" --home "$home" >"$dir/keyring.out" \
    2>"$dir/keyring.err" || { echo "upload with the keyring's password failed"; exit 1; }
# Locked, with no display for the unlock prompt: the keyring refuses, the secret stays in the
# file, and an upload asks for the password as ever.
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.Lock "['/org/freedesktop/secrets/aliases/default']" >/dev/null
AMBREL_KEYRING_LOCKED=1 AMBREL_KEYRING_EXPECTED=1 "$core_tests" \
    --gtest_filter='DesktopKeyringTest.AKeyringThatStaysLocked*' >"$dir/locked.out" 2>&1 ||
    { echo "locked keyring test failed"; cat "$dir/locked.out"; exit 1; }
grep -q '\[  PASSED  \] 1 test' "$dir/locked.out" || { echo "locked keyring test did not run"; exit 1; }
timeout 60 "$ambrel" upload --to inkeyring --password pw "$dir/a.jpg" --home "$home" \
    >"$dir/locked-upload.out" 2>"$dir/locked-upload.err" ||
    { echo "upload with a locked keyring failed"; cat "$dir/locked-upload.err"; exit 1; }
SESSION
definition inkeyring ""
dbus-run-session -- bash "$dir/session.sh" >"$dir/session.err" 2>&1 ||
    fail "in the keyring session: $(cat "$dir/session.err")"
case $(cat "$dir/keyring.out") in http://pics.example/u/pics/a*.jpg) ;; *) fail "no link printed" ;; esac
! grep -q 'definition files' "$dir/keyring.err" || fail "the keyring was not used: $(cat "$dir/keyring.err")"
grep -q '<pass></pass>' "$home/upfiles/inkeyring.txt" || fail "a password was written to the file"
case $(cat "$dir/locked-upload.out") in http://pics.example/u/pics/a*.jpg) ;; *) fail "no link with a locked keyring" ;; esac
[ "$(grep -c '^LOGIN ann' "$dir/ftp.log")" = 4 ] || fail "four logins expected: $(cat "$dir/ftp.log")"
echo "keyring: ok"
