#!/usr/bin/env bash
# `ambrel target` against a loopback Ceph RADOS Gateway: an S3 bucket is added once a signed
# request to it worked (a wrong secret adds nothing), shown without its secret, and tested
# with a picture that goes up and is deleted again; then used as people use it: a picture
# uploaded with a public link, checked, and removed online by its record.
source "$(dirname "$0")/common.sh"
ambrel=$3
servers=$(cd "$(dirname "$0")/../servers" && pwd)
command -v radosgw >/dev/null && command -v ceph-mon >/dev/null ||
    { echo "Ceph's RADOS Gateway is not installed (ceph-mon ceph-osd radosgw ceph-common)"; exit 77; }
WATCH_PID=$$ bash "$servers/rgw.sh" up "$dir/rgw" >"$dir/rgw.env" 2>"$dir/rgw.err" ||
    fail "the gateway did not come up: $(cat "$dir/rgw.err")"
trap 'bash "$servers/rgw.sh" down "$dir/rgw" >/dev/null 2>&1 || true; cleanup' EXIT
# shellcheck disable=SC1091
source "$dir/rgw.env"
curl -sf -X PUT --aws-sigv4 "aws:amz:us-east-1:s3" --user "$S3_KEY:$S3_SECRET" \
    -H "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" \
    "$S3_ENDPOINT/pics" || fail "cannot make the bucket"

run() {
    local expected=$1 status=0
    shift
    timeout 120 "$ambrel" --home "$home" "$@" </dev/null >"$dir/out" 2>"$dir/err" || status=$?
    [ "$status" = "$expected" ] ||
        fail "ambrel $* ended with $status, not $expected: $(cat "$dir/out" "$dir/err")"
}
s3_args=(--endpoint "$S3_ENDPOINT" --bucket pics --prefix up --access-key "$S3_KEY"
    --path-style --url http://cdn.example/pics)

run 1 target add s3 bucket "${s3_args[@]}" --secret wrong-secret
grep -q "SignatureDoesNotMatch\|signature\|Signature" "$dir/err" || fail "wrong secret: $(cat "$dir/err")"
[ ! -e "$home/upfiles/bucket.txt" ] || fail "a bucket that refused the check was saved"

run 0 target add s3 bucket "${s3_args[@]}" --secret "$S3_SECRET"
grep -qx "added bucket (s3, checked)" "$dir/out" || fail "add said: $(cat "$dir/out")"
run 0 target show bucket
grep -qx "secret: (set)" "$dir/out" || fail "show: $(cat "$dir/out")"
grep -q "$S3_SECRET" "$dir/out" && fail "show printed the secret"
run 0 target test bucket
grep -qx "ok: http://cdn.example/pics/up/myambrel-test.png went up and was removed again" \
    "$dir/out" || fail "test said: $(cat "$dir/out")"
# The picture is gone again: the bucket answers 404 for it.
code=$(curl -s -o /dev/null -w '%{http_code}' --aws-sigv4 "aws:amz:us-east-1:s3" \
    --user "$S3_KEY:$S3_SECRET" \
    -H "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" \
    "$S3_ENDPOINT/pics/up/myambrel-test.png")
[ "$code" = 404 ] || fail "the test picture is still there ($code)"

# A bucket whose pictures are public at the gateway's own address.
run 0 target add s3 open --endpoint "$S3_ENDPOINT" --bucket pics --prefix up \
    --access-key "$S3_KEY" --path-style --url "$S3_ENDPOINT/pics" --acl public-read \
    --secret "$S3_SECRET"
printf 'JPEG bytes of a cat' >"$dir/cat.jpg"
run 0 upload --to open --add "$dir/cat.jpg"
link=$(cat "$dir/out")
[ "$link" = "$S3_ENDPOINT/pics/up/cat.jpg" ] || fail "the link is $link"
[ "$(curl -sf "$link")" = "JPEG bytes of a cat" ] || fail "the link does not give the picture"
run 0 upload --to open --again --add "$dir/cat.jpg"
[ "$(cat "$dir/out")" = "$S3_ENDPOINT/pics/up/cat_1.jpg" ] || fail "a free name: $(cat "$dir/out")"
# The check finds both pictures there.
run 0 check --dry-run
grep -q "cat" "$dir/out" && fail "the check would remove a picture that is there: $(cat "$dir/out")"
# Removal online deletes the first through its record; the second stays.
run 0 remove --online open "$link" --yes
[ "$(curl -s -o /dev/null -w '%{http_code}' "$link")" != 200 ] || fail "the picture is still public"
[ "$(curl -sf "$S3_ENDPOINT/pics/up/cat_1.jpg")" = "JPEG bytes of a cat" ] ||
    fail "the other picture went too"
echo "ok"
