#!/usr/bin/env bash
# `ambrel upload` against Debian's vsftpd on 127.0.0.1: files named as typed in the current
# folder, ":" in their names included, and five runs started at once to one folder, each
# printing the link of its own picture.
source "$(dirname "$0")/common.sh"
ambrel=$3
servers=$(cd "$(dirname "$0")/../servers" && pwd)
[ -x /usr/sbin/vsftpd ] || { echo "vsftpd is not installed (Debian package vsftpd)"; exit 77; }

# vsftpd as tests/core/support/vsftpdserver.h sets it up: anonymous uploads into pub/.
mkdir -p "$dir/vsftpd/empty" "$dir/vsftpd/root/pub/pics"
chmod 755 "$dir" "$dir/vsftpd" "$dir/vsftpd/root"
chmod 777 "$dir/vsftpd/root/pub" "$dir/vsftpd/root/pub/pics"
served="$dir/vsftpd/root/pub/pics"
cat >"$dir/vsftpd/vsftpd.conf" <<CONF
listen=NO
listen_ipv6=NO
background=NO
anonymous_enable=YES
local_enable=NO
ftp_username=ftp
anon_root=$dir/vsftpd/root
write_enable=YES
anon_upload_enable=YES
anon_mkdir_write_enable=YES
anon_other_write_enable=YES
anon_umask=022
secure_chroot_dir=$dir/vsftpd/empty
seccomp_sandbox=NO
isolate=NO
isolate_network=NO
syslog_enable=NO
xferlog_enable=NO
CONF
/usr/bin/python3 "$servers/inetd.py" /usr/sbin/vsftpd "$dir/vsftpd/vsftpd.conf" >"$dir/vsftpd.port" \
    2>"$dir/vsftpd.err" &
pids+=($!)
deadline=$((SECONDS + 20))
until [ -s "$dir/vsftpd.port" ]; do
    [ $SECONDS -lt $deadline ] || fail "vsftpd did not start"
    sleep 0.05
done
port=$(head -1 "$dir/vsftpd.port")

mkdir -p "$home/upfiles"
printf '<url>http://pics.example/u</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>%s</port>\r\n<host>127.0.0.1</host>\r\n<login>anonymous</login>\r\n<pass>tests@example.org</pass>\r\n<dir>pics</dir>\r\n<notfound>404</notfound>\r\n<startdirr>pub</startdirr>\r\n' \
    "$port" >"$home/upfiles/vs.txt"
link=http://pics.example/u/pics

# A name whose second character is ":" is a file of the current folder, stored under its
# own name, with or without "./".
mkdir -p "$dir/work"
printf 'COLON' >"$dir/work/c:olon.jpg"
(cd "$dir/work" && timeout 60 "$ambrel" upload --to vs c:olon.jpg --home "$home") \
    >"$dir/out" 2>"$dir/err" || fail "upload c:olon.jpg: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "$link/c:olon.jpg" ] || fail "c:olon.jpg gave: $(cat "$dir/out")"
[ "$(cat "$served/c:olon.jpg")" = COLON ] || fail "c:olon.jpg was not stored under its name"
(cd "$dir/work" && timeout 60 "$ambrel" upload --to vs ./c:olon.jpg --home "$home") \
    >"$dir/out" 2>"$dir/err" || fail "upload ./c:olon.jpg: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "$link/c:olon_1.jpg" ] || fail "./c:olon.jpg gave: $(cat "$dir/out")"

# Five different a.jpg to one folder at once: five files, each link showing its own picture.
runs=()
for i in 1 2 3 4 5; do
    mkdir -p "$dir/p$i"
    printf 'PICTURE %s' "$i" >"$dir/p$i/a.jpg"
done
for i in 1 2 3 4 5; do
    timeout 120 "$ambrel" upload --to vs "$dir/p$i/a.jpg" --home "$home" \
        >"$dir/run$i.out" 2>"$dir/run$i.err" &
    runs+=($!)
done
for i in 1 2 3 4 5; do
    wait "${runs[$((i - 1))]}" || fail "run $i failed: $(cat "$dir/run$i.err")"
done
for i in 1 2 3 4 5; do
    got=$(cat "$dir/run$i.out")
    case $got in "$link"/a*.jpg) ;; *) fail "run $i printed: $got" ;; esac
    [ "$(cat "$served/${got#"$link"/}")" = "PICTURE $i" ] || fail "run $i's link $got shows another picture"
done
[ "$(cat "$dir"/run*.out | sort -u | wc -l)" = 5 ] || fail "two runs printed one link"
[ "$(ls "$served" | grep -c '^a')" = 5 ] || fail "pictures lost: $(ls "$served")"

# The upload history: --reuse gives the newest link of bytes the target already holds and
# says so on standard error; --again sends them under a free name all the same.
(cd "$dir/work" && timeout 60 "$ambrel" upload --to vs --reuse c:olon.jpg --home "$home") \
    >"$dir/out" 2>"$dir/err" || fail "upload --reuse: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "$link/c:olon_1.jpg" ] || fail "--reuse gave: $(cat "$dir/out")"
grep -q "not sent again" "$dir/err" || fail "--reuse said nothing: $(cat "$dir/err")"
[ ! -e "$served/c:olon_2.jpg" ] || fail "--reuse sent the file again"
(cd "$dir/work" && timeout 60 "$ambrel" upload --to vs --again c:olon.jpg --home "$home") \
    >"$dir/out" 2>"$dir/err" || fail "upload --again: $(cat "$dir/err")"
[ "$(cat "$dir/out")" = "$link/c:olon_2.jpg" ] || fail "--again gave: $(cat "$dir/out")"
# Only where the password is kept may be said (there is no keyring here).
! grep -v "passwords and keys stay in the definition files" "$dir/err" | grep -q . ||
    fail "--again said: $(cat "$dir/err")"
echo "ok"
