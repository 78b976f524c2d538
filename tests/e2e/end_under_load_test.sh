#!/usr/bin/env bash
# A running copy ended (SIGTERM, as at logout) while senders keep handing links over: every
# link whose sender was told it was taken is in the list, once, whatever was still waiting
# for its turn when the copy ended.
source "$(dirname "$0")/common.sh"

start_first first
senders=4
for ((j = 1; j <= senders; j++)); do
    for ((i = j; i <= 4000; i += senders)); do
        "$ambrel_send" "http://host/$i/p$i.jpg" 2>/dev/null || break
        echo "p$i||http://host/$i/p$i.jpg" >>"$dir/taken$j.txt"
    done &
    pids+=($!)
done
deadline=$((SECONDS + 60))
until [ "$(list_lines | wc -l)" -ge 200 ]; do
    [ $SECONDS -lt $deadline ] || fail "the senders got nowhere: $(list_lines | wc -l) listed"
    sleep 0.1
done
kill -TERM "$first"
status=0
wait "$first" || status=$?
[ "$status" -eq 0 ] || fail "the copy ended with status $status"
for ((j = 1; j <= senders; j++)); do wait "${pids[j]}"; done

cat "$dir"/taken*.txt | sort >"$dir/taken.txt"
list_lines | sort >"$dir/listed.txt"
lost=$(comm -23 "$dir/taken.txt" "$dir/listed.txt")
[ -z "$lost" ] || fail "taken but not listed: $(echo "$lost" | tr '\n' ' ')"
twice=$(uniq -d "$dir/listed.txt")
[ -z "$twice" ] || fail "listed twice: $(echo "$twice" | tr '\n' ' ')"
echo "$(wc -l <"$dir/taken.txt") taken, all listed"
echo "1 passed, 0 failed"
