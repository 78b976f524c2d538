#!/usr/bin/env bash
# The first start on a new data folder keeps the link it was started with, whether started
# from a terminal or by a browser's hand-over with no copy running; the empty main list is
# part of the layout it makes.
source "$(dirname "$0")/common.sh"

lines_in() { { tr -d '\r' <"$1/listing/default.fifi"; } 2>/dev/null || true; }

fresh="$dir/fresh"
timeout 60 "$myambrel" --home "$fresh" --screenshot "$dir/shot.png" http://host/a/first.jpg \
    2>"$dir/fresh.err" || fail "the first start failed: $(cat "$dir/fresh.err")"
[ -f "$fresh/listing/default.fifi" ] || fail "no listing/default.fifi in a new data folder"
[ "$(lines_in "$fresh")" = 'first||http://host/a/first.jpg' ] ||
    fail "the first link is not listed: $(lines_in "$fresh")"

# The hand-over tool starts the program on the data folder it was told, a new one here.
clicked="$dir/clicked"
timeout 10 "$ambrel_send" --home "$clicked" 'ambrel:http%3A%2F%2Fhost%2Fb%2Fclicked.jpg' ||
    fail "the hand-over tool did not start the program"
deadline=$((SECONDS + 60))
until [ "$(lines_in "$clicked")" = 'clicked||http://host/b/clicked.jpg' ]; do
    [ $SECONDS -lt $deadline ] || fail "the started copy did not list its link: $(lines_in "$clicked")"
    sleep 0.2
done
# The started copy runs on, the only one here: it is ended by the pid its channel's name
# carries.
channel=$(ls "$XDG_RUNTIME_DIR"/myambrel-*/DuDid2*.sock 2>/dev/null | head -1)
[ -n "$channel" ] || fail "the started copy publishes no channel"
pid=${channel##*-}
pid=${pid%.sock}
pids+=("$pid")
[ "$(readlink "/proc/$pid/exe")" = "$(readlink -f "$myambrel")" ] || fail "pid $pid is not the program"
kill -TERM "$pid"
timeout 10 tail --pid="$pid" -f /dev/null || fail "the started copy did not end on SIGTERM"
echo "1 passed, 0 failed"
