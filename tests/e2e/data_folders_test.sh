#!/usr/bin/env bash
# One running copy per data folder: a start on another data folder is that folder's own first
# copy and keeps its link there; the hand-over tool reaches the copy of the folder it is told
# (--home, else $AMBREL_HOME); a start on the first folder, however spelled, hands over to
# that folder's copy.
source "$(dirname "$0")/common.sh"

lines_in() { { tr -d '\r' <"$1/listing/default.fifi"; } 2>/dev/null || true; }
# wait_listed_in FOLDER LINE SECONDS
wait_listed_in() {
    local deadline=$((SECONDS + $3))
    until lines_in "$1" | grep -qxF -- "$2"; do
        [ $SECONDS -lt $deadline ] || fail "no \"$2\" in $1 after $3 s: $(lines_in "$1")"
        sleep 0.1
    done
}

printf '<ifcopyaddlist>no</ifcopyaddlist>' >"$home/options.ini"
start_first first

other="$dir/other"
"$myambrel" --home "$other" --report-instance http://host/b/onb.jpg >"$dir/b.out" 2>"$dir/b.err" &
b=$!
pids+=("$b")
wait_for "$dir/b.out" "instance: first copy" 60
grep -qF "handed over" "$dir/b.out" && fail "a start on another folder handed over"
wait_listed_in "$other" 'onb||http://host/b/onb.jpg' 10
kill -0 "$b" 2>/dev/null || fail "the copy on the other folder ended"
kill -0 "$first" 2>/dev/null || fail "the first folder's copy ended"

timeout 10 "$ambrel_send" --home "$other" http://host/b/told.jpg || fail "--home not reached"
wait_listed_in "$other" 'told||http://host/b/told.jpg' 10
AMBREL_HOME="$other" timeout 10 "$ambrel_send" http://host/b/env.jpg || fail "AMBREL_HOME not reached"
wait_listed_in "$other" 'env||http://host/b/env.jpg' 10
timeout 10 "$ambrel_send" --home "$home" http://host/a/mine.jpg || fail "the first folder not reached"
wait_listed_in "$home" 'mine||http://host/a/mine.jpg' 10

ln -s "$home" "$dir/alias"
timeout 60 "$myambrel" --home "$dir/alias/" --report-instance http://host/a/alias.jpg \
    >"$dir/alias.out" 2>"$dir/alias.err" || fail "the start through a link did not end well"
grep -qF "instance: handed over to the running copy" "$dir/alias.out" ||
    fail "no hand-over through another spelling: $(cat "$dir/alias.out")"
wait_listed_in "$home" 'alias||http://host/a/alias.jpg' 10

for f in mine alias; do
    ! lines_in "$other" | grep -qF "$f.jpg" || fail "$f.jpg landed in the other folder"
done
for f in onb told env; do
    ! lines_in "$home" | grep -qF "$f.jpg" || fail "$f.jpg landed in the first folder"
done
echo "1 passed, 0 failed"
