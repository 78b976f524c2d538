#!/usr/bin/env bash
# Custom uploader files: `ambrel import-uploader` (what it writes and says, a broken file, a
# definition of the same name), and a file given to the program, imported by the running copy
# when a second start hands it over.
source "$(dirname "$0")/common.sh"
ambrel=$3

am() { timeout 60 "$ambrel" "$@" --home "$home"; }
# expect STATUS COMMAND...: runs ambrel, its output in $dir/out and $dir/err.
expect() {
    local want=$1 got=0
    shift
    am "$@" >"$dir/out" 2>"$dir/err" </dev/null || got=$?
    [ "$got" = "$want" ] || fail "ambrel $* gave $got, not $want: $(cat "$dir/out" "$dir/err")"
}
definition() { tr -d '\r' <"$home/upfiles/$1.txt"; }

cat >"$dir/host.sxcu" <<'SXCU'
{
  "Version": "16.0.0",
  "Name": "pics.example.org",
  "DestinationType": "ImageUploader",
  "RequestMethod": "POST",
  "RequestURL": "https://pics.example.org/api/1/upload",
  "Headers": {"X-API-Key": "k<1>"},
  "Body": "MultipartFormData",
  "FileFormName": "source",
  "URL": "{json:image.url}",
  "DeletionURL": "{json:image.delete_url}",
  "Icon": "pics.png"
}
SXCU

# Named after the file's "Name"; the keys left out on standard error.
expect 0 import-uploader "$dir/host.sxcu"
grep -qxF "Wrote $home/upfiles/pics-example-org.txt: the API upload \"pics-example-org\", POST https://pics.example.org/api/1/upload" \
    "$dir/out" || fail "what was written: $(cat "$dir/out")"
grep -qF '"Icon"' "$dir/err" || fail "the unknown key is not named: $(cat "$dir/err")"
definition pics-example-org | grep -qx '<api>' || fail "not an API definition"
definition pics-example-org | grep -qxF '<headers>[["X-API-Key","k&lt;1&gt;"]]</headers>' ||
    fail "headers: $(definition pics-example-org)"

# The same name again: refused without --yes, replaced with it.
sed 's|/api/1/upload|/api/2/upload|' "$dir/host.sxcu" >"$dir/v2.sxcu"
expect 1 import-uploader "$dir/v2.sxcu"
grep -qF -- "--yes" "$dir/err" || fail "no word on --yes: $(cat "$dir/err")"
definition pics-example-org | grep -qF '/api/1/upload' || fail "replaced without --yes"
expect 0 import-uploader --yes "$dir/v2.sxcu"
definition pics-example-org | grep -qF '/api/2/upload' || fail "not replaced with --yes"

# Another name; --json for scripts.
expect 0 import-uploader --json --name Mine "$dir/host.sxcu"
/usr/bin/python3 - "$dir/out" "$home" <<'PY' || fail "json: $(cat "$dir/out")"
import json, sys
out = json.load(open(sys.argv[1]))
assert out["ok"] is True, out
[r] = out["results"]
assert r["name"] == "Mine" and r["file"] == sys.argv[2] + "/upfiles/Mine.txt", r
assert r["unknownKeys"] == ["Icon"], r
PY

# A broken file is refused whole: exit 1, its fault said, nothing written.
before=$(ls "$home/upfiles")
printf '{"RequestURL": "https://h/u", "Headers": {"a": [1]}' >"$dir/cut.sxcu"
expect 1 import-uploader "$dir/cut.sxcu"
grep -qF "no JSON object" "$dir/err" || fail "no reason: $(cat "$dir/err")"
printf '{"Name": "x", "RequestURL": "ftp://h/u"}' >"$dir/ftp.sxcu"
expect 1 import-uploader "$dir/ftp.sxcu"
grep -qF "http:// or https://" "$dir/err" || fail "no reason: $(cat "$dir/err")"
expect 1 import-uploader --name a.b "$dir/host.sxcu"
[ "$(ls "$home/upfiles")" = "$before" ] || fail "a refused file left $(ls "$home/upfiles")"

# A file given to a second start is imported by the running copy, named where it was started.
start_first first
sed 's|"pics.example.org"|"handed"|' "$dir/host.sxcu" >"$dir/run/handed.sxcu"
(cd "$dir/run" && timeout 60 "$myambrel" --home "$home" --report-instance handed.sxcu \
    >"$dir/second.out" 2>"$dir/second.err") || fail "second start did not end well ($?)"
grep -qF "instance: handed over to the running copy" "$dir/second.out" || fail "no hand-over"
deadline=$((SECONDS + 20))
until [ -f "$home/upfiles/handed.txt" ]; do
    [ $SECONDS -lt $deadline ] || fail "the running copy did not import the file"
    sleep 0.1
done
definition handed | grep -qx '<api>' || fail "not an API definition"
! list_lines | grep -qF sxcu || fail "the file was added to the list: $(list_lines)"
kill -0 "$first" 2>/dev/null || fail "the running copy ended"
echo "1 passed, 0 failed"
