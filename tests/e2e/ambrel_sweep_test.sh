#!/usr/bin/env bash
# ambrel sweep, the real binary, against the picture hosts on 127.0.0.1 and 127.0.0.2:
# the verdicts in --json, the exit statuses, --remove's one write that keeps the unreachable,
# and --jobs reaching the host limit.
source "$(dirname "$0")/common.sh"
ambrel=$3
servers=$(cd "$(dirname "$0")/../servers" && pwd)

# start_server NAME COMMAND...: a server that prints its port first; the port in $port.
start_server() {
    local name=$1
    shift
    "$@" >"$dir/$name.port" 2>"$dir/$name.err" &
    pids+=($!)
    local deadline=$((SECONDS + 20))
    until [ -s "$dir/$name.port" ]; do
        [ $SECONDS -lt $deadline ] || fail "$name did not start"
        sleep 0.05
    done
    port=$(head -1 "$dir/$name.port")
}
am() { timeout 60 "$ambrel" "$@" --home "$home"; }
expect() {
    local want=$1 got=0
    shift
    am "$@" >"$dir/out" 2>"$dir/err" </dev/null || got=$?
    [ "$got" = "$want" ] || fail "ambrel $* gave $got, not $want: $(cat "$dir/out" "$dir/err")"
}
json() { /usr/bin/python3 -c "import json,sys; d=json.load(open('$dir/out')); print($1)"; }

start_server hosts /usr/bin/python3 "$servers/sweep_server.py" --hosts 2
one=http://127.0.0.1:$port
two=http://127.0.0.2:$port
# A port that refuses: bound and never listening, held so no other test's server gets it.
start_server closed /usr/bin/python3 -c 'import socket, time
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1], flush=True)
time.sleep(600)'
refused=http://127.0.0.1:$port/x.png

expect 0 add "$one/pic/a.png" "$one/status/404/b.png" "$two/html/c.png" "$one/gone/1.png" \
    "$one/gone/2.png" "$one/gone/3.png" "$refused"
before=$(list_lines)

# Found, told, nothing removed: status 3.
expect 3 sweep --json
[ "$(json 'd["checked"], d["live"], d["dead"], d["disguised"], d["unreachable"], d["removed"]')" \
    = "7 1 1 4 1 0" ] || fail "counts: $(cat "$dir/out")"
[ "$(json 'sorted(r["verdict"] for r in d["results"])')" = \
    "['dead', 'not a picture', 'placeholder', 'placeholder', 'placeholder', 'unreachable']" ] ||
    fail "verdicts: $(cat "$dir/out")"
[ "$(list_lines)" = "$before" ] || fail "a sweep without --remove changed the list"

# --remove takes the gone five; the unreachable one stays, so the status is still 3.
expect 3 sweep --remove --json
[ "$(json 'd["removed"]')" = 5 ] || fail "removed: $(cat "$dir/out")"
[ "$(list_lines | cut -d'|' -f3 | sort)" = "$(printf '%s\n' "$one/pic/a.png" "$refused" | sort)" ] ||
    fail "left in the list: $(list_lines)"
expect 3 sweep
grep -q "^unreachable	connection refused	$refused\$" "$dir/out" || fail "plain output: $(cat "$dir/out")"

# Every entry live: status 0.
printf 'z||%s\r\n' "$one/pic/z.png" >"$home/listing/clean.fifi"
expect 0 sweep --group clean

# Usage errors and a group that does not exist.
expect 2 sweep --jobs 0
expect 1 sweep --group nosuch

# --jobs is the most requests one host sees at once.
start_server slow /usr/bin/python3 "$servers/sweep_server.py" --delay 100
for i in $(seq 1 24); do printf '%s||http://127.0.0.1:%s/pic/%s.png\r\n' "$i" "$port" "$i"; done \
    >"$home/listing/many.fifi"
expect 0 sweep --group many --jobs 3
seen=$(/usr/bin/python3 -c "import json,urllib.request; print(json.load(urllib.request.urlopen('http://127.0.0.1:$port/_stats'))['maxInFlight']['127.0.0.1'])")
[ "$seen" = 3 ] || fail "--jobs 3 let $seen requests in flight on one host"
echo "1 passed, 0 failed"
