#!/usr/bin/env bash
# Load on the running copy's hand-over channel. LINKS distinct links go through ambrel-send,
# the first half one sender at a time, the second half from SENDERS senders at once; the
# first thousand are then handed over again, and STARTS second starts, each with its own
# address, run at once. Every link must be in the list file exactly once, the copy must
# still answer, and its resident memory must not grow with hand-overs that add nothing.
# usage: handover_soak.sh MYAMBREL AMBREL_SEND [LINKS [SENDERS [STARTS]]]
source "$(dirname "$0")/../e2e/common.sh"
links=${3:-500}
senders=${4:-4}
starts=${5:-20}
[ "$links" -ge 2 ] && [ "$senders" -ge 1 ] && [ "$starts" -ge 0 ] || fail "bad sizes"

# Second starts add their address themselves only where an options file exists.
printf '<ifcopyaddlist>no</ifcopyaddlist>' >"$home/options.ini"
start_first first

link() { echo "http://soak.test/$1/$2/$1$2.jpg"; }
line() { echo "$1$2||$(link "$1" "$2")"; }
expected="$dir/expected.txt"
: >"$expected"

now() { echo "$EPOCHREALTIME"; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
rate() { awk -v n="$1" -v a="$2" -v b="$3" 'BEGIN { printf "%.0f", n / (b - a) }'; }
# The running copy's resident size and its peak, in kB.
memory() { awk '/^VmRSS|^VmHWM/ { printf "%s %s kB  ", $1, $2 }' "/proc/$first/status"; }
rss_kb() { awk '/^VmRSS/ { print $2 }' "/proc/$first/status"; }

# wait_lines COUNT SECONDS: until the list holds COUNT lines; false when it does not in time.
wait_lines() {
    local deadline=$((SECONDS + $2))
    until [ "$(list_lines | wc -l)" -ge "$1" ]; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

# The list, as a sorted multiset, against what was handed over: nothing missing, nothing
# twice, nothing else.
check_list() {
    sort "$expected" >"$dir/want.txt"
    list_lines | sort >"$dir/have.txt"
    cmp -s "$dir/want.txt" "$dir/have.txt" && return 0
    fail "$1: $(comm -23 "$dir/want.txt" "$dir/have.txt" | wc -l) missing, \
$(uniq -d "$dir/have.txt" | wc -l) twice, $(comm -13 <(sort -u "$dir/want.txt") \
<(sort -u "$dir/have.txt") | wc -l) unexpected of $(wc -l <"$dir/want.txt"); first missing: \
$(comm -23 "$dir/want.txt" "$dir/have.txt" | head -3 | tr '\n' ' ') first twice: \
$(uniq -d "$dir/have.txt" | head -3 | tr '\n' ' ')"
}

settle=$((60 + links / 50))
# The browser engine goes on setting up after the copy reports itself: the baseline is taken
# once the resident size has held within 256 kB for two seconds.
memory_reported=$(memory)
deadline=$((SECONDS + 30))
still=0
previous=$(rss_kb)
while [ $still -lt 4 ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.5
    current=$(rss_kb)
    if [ $((current - previous)) -le 256 ] && [ $((previous - current)) -le 256 ]; then
        still=$((still + 1))
    else
        still=0
    fi
    previous=$current
done
memory_start=$(memory)
rss_start=$(rss_kb)

# One sender at a time.
half=$((links / 2))
t0=$(now)
for ((i = 1; i <= half; i++)); do
    "$ambrel_send" "$(link s "$i")" 2>>"$dir/send.err" || fail "hand-over s$i refused"
    line s "$i" >>"$expected"
done
t1=$(now)
wait_lines "$half" "$settle" || true
t2=$(now)
check_list "after $half hand-overs from one sender"

# Several senders at once, each with its own share of the links.
sender_pids=()
for ((j = 1; j <= senders; j++)); do
    for ((i = half + j; i <= links; i += senders)); do
        "$ambrel_send" "$(link p "$i")" 2>>"$dir/send.err" || echo "p$i" >>"$dir/refused.txt"
    done &
    sender_pids+=($!)
    pids+=($!)
done
for ((i = half + 1; i <= links; i++)); do line p "$i" >>"$expected"; done
for pid in "${sender_pids[@]}"; do wait "$pid"; done
t3=$(now)
[ ! -s "$dir/refused.txt" ] || fail "hand-overs refused: $(head -5 "$dir/refused.txt" | tr '\n' ' ')"
wait_lines "$links" "$settle" || true
t4=$(now)
check_list "after $links hand-overs, the last $((links - half)) from $senders senders"
memory_links=$(memory)
rss_links=$(rss_kb)

# Links the list holds already: nothing is added, and memory stays where it was. Hand-overs
# run in the order they come, so once the marker after them is listed, they have all run.
again=$((links < 1000 ? links : 1000))
t7=$(now)
for ((i = 1; i <= again; i++)); do
    phase=$([ "$i" -le "$half" ] && echo s || echo p)
    "$ambrel_send" "$(link "$phase" "$i")" 2>>"$dir/send.err" ||
        fail "repeated hand-over $phase$i refused"
done
"$ambrel_send" "$(link marker 1)" || fail "marker refused"
line marker 1 >>"$expected"
wait_listed "$(line marker 1)" 30
t8=$(now)
check_list "after $again links handed over again"
memory_again=$(memory)
rss_again=$(rss_kb)

# Second starts at once, each with its own address.
start_pids=()
t5=$(now)
for ((k = 1; k <= starts; k++)); do
    timeout 180 "$myambrel" --home "$home" --report-instance "$(link start "$k")" \
        >"$dir/start$k.log" 2>"$dir/start$k.err" &
    start_pids+=($!)
    pids+=($!)
    line start "$k" >>"$expected"
done
for ((k = 1; k <= starts; k++)); do
    wait "${start_pids[k - 1]}" || fail "second start $k ended with $?: $(cat "$dir/start$k.err")"
    grep -qF "instance: handed over to the running copy" "$dir/start$k.log" ||
        fail "second start $k did not hand over: $(cat "$dir/start$k.log" "$dir/start$k.err")"
done
t6=$(now)
kill -0 "$first" 2>/dev/null || fail "the running copy ended"
check_list "after $starts second starts"
memory_starts=$(memory)
rss_starts=$(rss_kb)

# The list itself takes some hundred bytes a link; anything near a kilobyte a hand-over, or
# growth with hand-overs and starts that add nothing to the copy, is a leak. Under the
# sanitizers the resident size says nothing of leaks (AddressSanitizer holds freed memory in
# its quarantine, up to 256 MB, and LeakSanitizer judges them at exit), so it is only shown.
if [ -z "${AMBREL_SANITIZED:-}" ]; then
    [ $((rss_links - rss_start)) -le $((16384 + links)) ] ||
        fail "resident size grew by $((rss_links - rss_start)) kB with $links links"
    [ $((rss_again - rss_links)) -le 8192 ] ||
        fail "resident size grew by $((rss_again - rss_links)) kB with $again links already listed"
    [ $((rss_starts - rss_again)) -le 8192 ] ||
        fail "resident size grew by $((rss_starts - rss_again)) kB with $starts second starts"
fi

# Still answering: one more hand-over lands.
timeout 10 "$ambrel_send" "$(link last 1)" || fail "the running copy no longer answers"
line last 1 >>"$expected"
wait_listed "$(line last 1)" 10
check_list "at the end"

report() { printf '%-24s %s\n' "$1" "$2"; }
report "links handed over:" "$links ($half from one sender, $((links - half)) from $senders senders)"
report "one sender:" "sent in $(seconds "$t0" "$t1") s, listed after $(seconds "$t0" "$t2") s \
($(rate "$half" "$t0" "$t2") links/s)"
report "$senders senders:" "sent in $(seconds "$t2" "$t3") s, listed after $(seconds "$t2" "$t4") s \
($(rate $((links - half)) "$t2" "$t4") links/s)"
report "all new links:" "$(seconds "$t0" "$t4") s ($(rate "$links" "$t0" "$t4") links/s)"
report "known links again:" "$again in $(seconds "$t7" "$t8") s ($(rate "$again" "$t7" "$t8") links/s)"
report "second starts:" "$starts at once, all ended in $(seconds "$t5" "$t6") s"
report "list:" "$(list_lines | wc -l) lines, each handed-over link once"
report "memory, copy reported:" "$memory_reported"
report "memory, settled:" "$memory_start"
report "after $links links:" "$memory_links"
report "after $again again:" "$memory_again"
report "after $starts starts:" "$memory_starts"
report "growth:" "$((rss_links - rss_start)) kB with $links new links, \
$((rss_again - rss_links)) kB with $again known ones, $((rss_starts - rss_again)) kB with $starts starts"
echo "1 passed, 0 failed"
