#!/bin/bash
# rgw.sh up|down DIR : a throwaway one-node Ceph cluster (a monitor, an OSD that keeps its
# data in memory, a RADOS Gateway) serving S3 on 127.0.0.1, everything under DIR, no systemd.
# "up" prints three lines, S3_ENDPOINT=…, S3_KEY=…, S3_SECRET=… (also kept in DIR/env), once
# the gateway answers and the test user exists. "down" kills the daemons (by pid) and removes
# DIR. With WATCH_PID set, the daemons also go when that process ends, so a test program that
# dies without cleaning up leaves no cluster behind.
# Needs Debian's ceph-mon ceph-osd radosgw ceph-common.
set -Eeuo pipefail
D=$2
C=(-c "$D/ceph.conf")
port() { /usr/bin/python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
stop() {
  local p
  for p in $(cat "$D/pids" 2>/dev/null); do kill -KILL "$p" 2>/dev/null || true; done
  for p in $(cat "$D/pids" 2>/dev/null); do while kill -0 "$p" 2>/dev/null; do sleep 0.05; done; done
}
waitfor() {
  local p=$1 i
  shift
  for i in $(seq 240); do kill -0 "$p"; "$@" && return 0; sleep 0.25; done
  return 1
}
if [ "$1" = down ]; then stop; rm -rf "$D"; exit 0; fi
[ "$1" = up ] || { echo "usage: rgw.sh up|down DIR" >&2; exit 2; }

MP=$(port); RP=$(port); FSID=$(uuidgen); U=$(uuidgen)
K=${S3_KEY:-TESTACCESSKEY0000001}; S=${S3_SECRET:-testsecretkey0000000000000000000000000001}
mkdir -p "$D"/{mon.a,osd.0,rgw}; : > "$D/pids"
trap 'echo "rgw.sh: the gateway did not come up; logs in $D" >&2; stop' ERR
# The short paxos intervals save the monitor's 15 s of waiting before it takes the OSD.
printf '%s\n' '[global]' "fsid = $FSID" "mon host = v2:127.0.0.1:$MP" 'public addr = 127.0.0.1' \
  'ms bind msgr1 = false' "keyring = $D/keyring" "run dir = $D" "admin socket = $D/\$name.asok" \
  "log file = $D/\$name.log" "mon data = $D/\$name" "osd data = $D/\$name" 'osd objectstore = memstore' \
  'osd pool default size = 1' 'osd pool default min size = 1' 'osd pool default pg num = 8' \
  'mon allow pool size one = true' 'mon data avail crit = 1' 'paxos propose interval = 0.01' \
  'paxos min wait = 0.001' "mon cluster log file = $D/cluster.log" \
  '[client.rgw.x]' "rgw frontends = beast endpoint=127.0.0.1:$RP" \
  "rgw data = $D/rgw" 'rgw thread pool size = 32' > "$D/ceph.conf"
ceph-authtool -C "$D/keyring" --gen-key -n mon. --cap mon 'allow *' >/dev/null
for e in client.admin osd.0 client.rgw.x; do
  ceph-authtool "$D/keyring" --gen-key -n $e --cap mon 'allow *' --cap osd 'allow *' --cap mgr 'allow *' >/dev/null
done
monmaptool --create --fsid "$FSID" --addv a "[v2:127.0.0.1:$MP]" "$D/monmap" >/dev/null
ceph-mon "${C[@]}" --mkfs -i a --monmap "$D/monmap" --keyring "$D/keyring"
ceph-mon "${C[@]}" -i a -f >"$D/mon.out" 2>&1 </dev/null & echo $! >> "$D/pids"
if [ -n "${WATCH_PID:-}" ]; then
  # Started before the other daemons so that it sees every pid they write.
  ( trap '' HUP; while kill -0 "$WATCH_PID" 2>/dev/null; do sleep 1; done; stop; rm -rf "$D" ) \
    </dev/null >/dev/null 2>&1 &
fi
[ "$(timeout 60 ceph "${C[@]}" osd new "$U")" = 0 ]
ceph-osd "${C[@]}" -i 0 --mkfs --osd-uuid "$U" >"$D/osd.out" 2>&1
ceph-osd "${C[@]}" -i 0 -f >>"$D/osd.out" 2>&1 </dev/null & echo $! >> "$D/pids"
waitfor $! sh -c "ceph -c '$D/ceph.conf' osd dump 2>/dev/null | grep -q '^osd.0 up'"
radosgw "${C[@]}" -n client.rgw.x -f >"$D/rgw.out" 2>&1 </dev/null & echo $! >> "$D/pids"
waitfor $! curl -sf -m 2 -o /dev/null "http://127.0.0.1:$RP/"
radosgw-admin "${C[@]}" user create --uid=tester --display-name=tester --access-key="$K" --secret-key="$S" >/dev/null
printf 'S3_ENDPOINT=http://127.0.0.1:%s\nS3_KEY=%s\nS3_SECRET=%s\n' "$RP" "$K" "$S" | tee "$D/env"
