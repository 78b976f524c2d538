#!/usr/bin/env bash
# The terminal front end against an FTP server with a self-signed certificate: without a
# person or --yes the run ends naming the fingerprint and the flag; --yes trusts the key and
# the next run uses it without a question.
source "$(dirname "$0")/common.sh"
ambrel=$3
servers=$(cd "$(dirname "$0")/../servers" && pwd)

openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1 || fail "no certificate"
fingerprint=$(openssl x509 -noout -fingerprint -sha256 -in "$dir/cert.pem" | cut -d= -f2)
# Debian's vsftpd with TLS, run once per connection; anonymous uploads into "pics".
mkdir -p "$dir/ftproot/pics" "$dir/empty"
chmod 555 "$dir/ftproot"
chmod 777 "$dir/ftproot/pics"
cat >"$dir/vsftpd.conf" <<CONF
listen=NO
anonymous_enable=YES
local_enable=NO
write_enable=YES
anon_upload_enable=YES
no_anon_password=YES
anon_root=$dir/ftproot
seccomp_sandbox=NO
secure_chroot_dir=$dir/empty
xferlog_enable=NO
ssl_enable=YES
allow_anon_ssl=YES
force_anon_logins_ssl=YES
force_anon_data_ssl=YES
rsa_cert_file=$dir/cert.pem
rsa_private_key_file=$dir/key.pem
CONF
/usr/bin/python3 "$servers/inetd.py" /usr/sbin/vsftpd "$dir/vsftpd.conf" >"$dir/ftp.port" 2>"$dir/ftp.err" &
pids+=($!)
deadline=$((SECONDS + 20))
until [ -s "$dir/ftp.port" ]; do
    [ $SECONDS -lt $deadline ] || fail "the FTP server did not start"
    sleep 0.05
done
mkdir -p "$home/upfiles"
printf '<url>http://pics.example/u</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>%s</port>\r\n<host>127.0.0.1</host>\r\n<login>anonymous</login>\r\n<pass>guest</pass>\r\n<dir>pics</dir>\r\n<notfound>404</notfound>\r\n<startdirr></startdirr>\r\n' \
    "$(head -1 "$dir/ftp.port")" >"$home/upfiles/tls.txt"
printf 'JPEGDATA' >"$dir/a.jpg"
printf 'JPEGDATA2' >"$dir/b.jpg"

run() { timeout 60 "$ambrel" upload --to tls "$@" --home "$home" >"$dir/out" 2>"$dir/err" </dev/null; }

run "$dir/a.jpg" && fail "a run without a person trusted the certificate"
grep -qF -- "$fingerprint" "$dir/err" || fail "the error does not name the fingerprint: $(cat "$dir/err")"
grep -qF -- "--yes" "$dir/err" || fail "the error does not name --yes: $(cat "$dir/err")"
[ ! -e "$dir/ftproot/pics/a.jpg" ] || fail "a file was stored before the certificate was trusted"

run --yes "$dir/a.jpg" || fail "--yes did not trust the certificate: $(cat "$dir/err")"
grep -qxF "http://pics.example/u/pics/a.jpg" "$dir/out" || fail "printed: $(cat "$dir/out")"
[ "$(stat -c %a "$XDG_CONFIG_HOME/myambrel/ftp-trust")" = 600 ] || fail "the trust file is not private"

run "$dir/b.jpg" || fail "the trusted key was not used: $(cat "$dir/err")"
cmp -s "$dir/b.jpg" "$dir/ftproot/pics/b.jpg" || fail "the second run's file did not land"

# Another key on the same server is refused, naming both fingerprints.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1 || fail "no certificate"
second=$(openssl x509 -noout -fingerprint -sha256 -in "$dir/cert.pem" | cut -d= -f2)
run --yes "$dir/a.jpg" && fail "a changed key was accepted"
grep -qF -- "$fingerprint" "$dir/err" && grep -qF -- "$second" "$dir/err" ||
    fail "the refusal does not name both fingerprints: $(cat "$dir/err")"
echo "ok"
