#!/usr/bin/env bash
# A JSON picture host through `ambrel`, as a person who downloaded its custom uploader file
# uses it: import, upload (the link comes out of escaped JSON), the same bytes again (the
# recorded link, nothing sent), the history, the links, a refused key (the host's own error),
# and removal online through the recorded deletion address.
source "$(dirname "$0")/common.sh"
ambrel=$3
servers=$(cd "$(dirname "$0")/../servers" && pwd)

am() { timeout 60 "$ambrel" "$@" --home "$home"; }

/usr/bin/python3 "$servers/api_server.py" sekret "$dir/requests.log" >"$dir/host.port" \
    2>"$dir/host.err" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/host.port" ] && break; sleep 0.1; done
port=$(head -1 "$dir/host.port")
[ -n "$port" ] || fail "the test host did not start"
sed -e "s/PORT/$port/" -e "s/KEY/sekret/" "$servers/uploaders/multipart.sxcu" >"$dir/host.sxcu"

am import-uploader --name host "$dir/host.sxcu" >"$dir/import.out" 2>"$dir/import.err" ||
    fail "import-uploader: $(cat "$dir/import.err")"
printf 'PNG bytes of a cat' >"$dir/cat.png"

# The link is the JSON's, its escaped slashes undone, and serves the bytes sent.
am upload --to host --add "$dir/cat.png" >"$dir/up.out" 2>"$dir/up.err" ||
    fail "upload: $(cat "$dir/up.err")"
link=$(cat "$dir/up.out")
case "$link" in "http://127.0.0.1:$port/i/"*) ;; *) fail "the link is $link" ;; esac
[ "$(curl -sf "$link")" = "PNG bytes of a cat" ] || fail "the link does not give the picture"

# The same bytes again: the recorded link, said so, and the host asked nothing.
uploads=$(grep -c "POST /upload" "$dir/requests.log")
am upload --to host "$dir/cat.png" >"$dir/again.out" 2>"$dir/again.err" ||
    fail "second upload: $(cat "$dir/again.err")"
[ "$(cat "$dir/again.out")" = "$link" ] || fail "the second upload gave $(cat "$dir/again.out")"
grep -q "not sent again" "$dir/again.err" || fail "the reuse was not said: $(cat "$dir/again.err")"
[ "$(grep -c "POST /upload" "$dir/requests.log")" = "$uploads" ] || fail "the bytes went up again"

# The history holds the upload with its thumbnail and deletion address.
am history --json --target host >"$dir/history.json" || fail "history"
/usr/bin/python3 - "$dir/history.json" "$link" <<'PY' || fail "history: $(cat "$dir/history.json")"
import json, sys
[r] = json.load(open(sys.argv[1]))
assert r["link"] == sys.argv[2] and r["kind"] == "api" and r["target"] == "host", r
assert r["thumbnail"].startswith("http://127.0.0.1:") and "/delete/" in r["deletion"], r
assert r["size"] == len("PNG bytes of a cat"), r
PY

# The links as people paste them.
am links --format markdown >"$dir/links.out" || fail "links"
grep -q "^!\[[^]]*\]($link)\$" "$dir/links.out" || fail "markdown: $(cat "$dir/links.out")"

# A wrong key: the host's own words, exit 1, nothing added.
sed -e "s/PORT/$port/" -e "s/KEY/wrong/" "$servers/uploaders/multipart.sxcu" >"$dir/bad.sxcu"
am import-uploader --name bad "$dir/bad.sxcu" >/dev/null 2>&1 || fail "import of bad"
printf 'other bytes' >"$dir/dog.png"
status=0
am upload --to bad "$dir/dog.png" >"$dir/bad.out" 2>"$dir/bad.err" || status=$?
[ "$status" = 1 ] || fail "a refused upload ended with $status"
grep -qi "key" "$dir/bad.err" || fail "the host's error is not shown: $(cat "$dir/bad.err")"

# Removal online deletes the picture on the host through the recorded address.
am remove --online host "$link" --yes >"$dir/rm.out" 2>"$dir/rm.err" ||
    fail "remove --online: $(cat "$dir/rm.out" "$dir/rm.err")"
code=$(curl -s -o /dev/null -w '%{http_code}' "$link")
[ "$code" = 404 ] || fail "the picture is still on the host ($code)"
am history --json --target host >"$dir/history2.json" || fail "history after removal"
[ "$(tr -d ' \n' <"$dir/history2.json")" = "[]" ] || fail "the record stayed: $(cat "$dir/history2.json")"
echo "ok: API host through ambrel"
