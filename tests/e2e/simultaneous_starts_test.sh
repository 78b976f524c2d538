#!/usr/bin/env bash
# Twenty starts at once with no copy running, each with its own address: one of them becomes
# the running copy, the others end, every address is listed exactly once, and the copy that
# stayed answers the hand-over tool.
source "$(dirname "$0")/common.sh"

printf '<ifcopyaddlist>no</ifcopyaddlist>' >"$home/options.ini"
starts=20
for ((k = 1; k <= starts; k++)); do
    "$myambrel" --home "$home" --report-instance "http://host/$k/s$k.jpg" \
        >"$dir/start$k.log" 2>"$dir/start$k.err" &
    pids+=($!)
    echo "s$k||http://host/$k/s$k.jpg" >>"$dir/expected.txt"
done
deadline=$((SECONDS + 120))
until [ "$(grep -l "instance: first copy" "$dir"/start*.log 2>/dev/null | wc -l)" -ge 1 ] &&
    [ "$(list_lines | wc -l)" -ge $starts ]; do
    [ $SECONDS -lt $deadline ] || fail "after 120 s: $(list_lines | wc -l) listed"
    sleep 0.2
done
running=$(grep -l "instance: first copy" "$dir"/start*.log)
[ "$(echo "$running" | wc -l)" -eq 1 ] || fail "more than one running copy: $running"
for ((k = 1; k <= starts; k++)); do
    [ "$dir/start$k.log" = "$running" ] && continue
    status=0
    timeout 60 tail --pid="${pids[k - 1]}" -f /dev/null || fail "start $k did not end"
    wait "${pids[k - 1]}" || status=$?
    [ "$status" -eq 0 ] || fail "start $k ended with $status: $(cat "$dir/start$k.err")"
done
sort "$dir/expected.txt" >"$dir/want.txt"
list_lines | sort >"$dir/have.txt"
cmp -s "$dir/want.txt" "$dir/have.txt" || fail "listed: $(tr '\n' ' ' <"$dir/have.txt")"
timeout 10 "$ambrel_send" http://host/after/after.jpg || fail "the running copy does not answer"
wait_listed 'after||http://host/after/after.jpg' 10
echo "1 passed, 0 failed"
