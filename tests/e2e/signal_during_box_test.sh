#!/usr/bin/env bash
# SIGTERM while a message box is open ends the program within two seconds, as closing does:
# here the box refusing a start-up text that holds CR LF, in a second start (which has handed
# over already) and in a first start (whose lock and channel must go too).
source "$(dirname "$0")/common.sh"

crlf=$'http://host/a/x.jpg\r\nevil||/etc/passwd'

# ends_within_two_seconds PID WHAT
ends_within_two_seconds() {
    local status=0 started=$SECONDS
    kill -TERM "$1"
    for _ in $(seq 20); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$1" 2>/dev/null && fail "$2: still running 2 s after SIGTERM"
    wait "$1" || status=$?
    [ "$status" -eq 0 ] || fail "$2: ended with status $status"
}

start_first first
"$myambrel" --home "$home" --report-instance "$crlf" >"$dir/second.out" 2>"$dir/second.err" &
second=$!
pids+=("$second")
wait_for "$dir/first.out" "instance: came to the front for a second start" 30
sleep 1  # its start-up goes on to the refusal's box
kill -0 "$second" 2>/dev/null || fail "the second start did not wait on its box"
ends_within_two_seconds "$second" "second start"
kill -0 "$first" 2>/dev/null || fail "the running copy ended"
ends_within_two_seconds "$first" "running copy"

"$myambrel" --home "$home" --report-instance "$crlf" >"$dir/alone.out" 2>"$dir/alone.err" &
alone=$!
pids+=("$alone")
wait_for "$dir/alone.out" "instance: first copy" 30
channel=$(sed -n 's/^instance: first copy, channel //p' "$dir/alone.out")
sleep 1
ends_within_two_seconds "$alone" "first start"
[ ! -e "$channel" ] || fail "first start: the socket $channel stayed behind"
[ ! -e "${channel%-*.sock}" ] || fail "first start: the lock file stayed behind"
echo "1 passed, 0 failed"
