#!/usr/bin/env bash
# The terminal front end, the real binary, against real servers on 127.0.0.1: upload over
# FTP and an HTML form, download with a 401, grab of a served page, the link check, --json,
# the exit statuses, and a list change made while the window runs.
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

start_server http /usr/bin/python3 "$servers/http_server.py" "$dir/http.log"
http=http://127.0.0.1:$port
start_server pages /usr/bin/python3 "$servers/pages_server.py"
pages=http://127.0.0.1:$port
mkdir -p "$dir/ftproot/pics"
start_server ftp /usr/bin/python3 "$servers/ftp_server.py" "$dir/ftproot" ann pw elradfmwMT "$dir/ftp.log"
ftp_port=$port
mkdir -p "$dir/form"
cp "$servers/upload/upload.php" "$dir/form/"
# -q: the start line, which names the port PHP bound, and no line for every request.
/usr/bin/php -q -S 127.0.0.1:0 -t "$dir/form" >"$dir/php.out" 2>"$dir/php.err" &
pids+=($!)
deadline=$((SECONDS + 20))
until grep -q 'Development Server (http://127.0.0.1:[0-9]*) started' "$dir/php.err"; do
    [ $SECONDS -lt $deadline ] || fail "php did not start: $(cat "$dir/php.err")"
    sleep 0.05
done
php_port=$(grep -o '127.0.0.1:[0-9]*' "$dir/php.err" | head -1 | cut -d: -f2)
form=http://127.0.0.1:$php_port

am() { timeout 60 "$ambrel" "$@" --home "$home"; }
# expect STATUS COMMAND...: runs ambrel, its output in $dir/out and $dir/err.
expect() {
    local want=$1 got=0
    shift
    am "$@" >"$dir/out" 2>"$dir/err" </dev/null || got=$?
    [ "$got" = "$want" ] || fail "ambrel $* gave $got, not $want: $(cat "$dir/out" "$dir/err")"
}
json() { /usr/bin/python3 -c "import json,sys; d=json.load(open('$dir/out')); print($1)"; }

mkdir -p "$home/upfiles"
printf '<url>http://pics.example/u</url>\r\n<ftp>\r\n<passive>y</passive>\r\n<port>%s</port>\r\n<host>127.0.0.1</host>\r\n<login>ann</login>\r\n<pass>pw</pass>\r\n<dir>pics</dir>\r\n<notfound>404</notfound>\r\n<startdirr></startdirr>\r\n' \
    "$ftp_port" >"$home/upfiles/myftp.txt"
printf '<analyzeurl></analyzeurl>\r\n<url>%s/upload.php</url>\r\n<burl></burl>\r\n<cuturl>.th</cuturl>\r\n<html>\r\n<topost>\r\n<@i@>pic</@i@>\r\n</topost>\r\n<parse>\r\n<beginpost>src="</beginpost>\r\n<endpost>"</endpost>\r\n</parse>\r\n' \
    "$form" >"$home/upfiles/form.txt"
printf 'JPEGDATA' >"$dir/shot.jpg"

# Usage errors are 2, help is 0.
expect 2 frobnicate
expect 2 upload "$dir/shot.jpg"
expect 2 grab "$pages/dir/page.html"
expect 2 convert --to gif "$dir/shot.jpg"
expect 0 upload --help
grep -qF -- "--to" "$dir/out" || fail "upload --help does not name --to"

# The man page and the completions come from the definitions the parser uses.
"$ambrel" --generate bash >"$dir/completion.bash" || fail "no bash completion"
complete_words() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _ambrel
             echo "${COMPREPLY[*]}"' _ "$dir/completion.bash" "$@"
}
[ "$(complete_words ambrel convert --to '')" = "jpg bmp" ] || fail "completion of --to"
[ "$(complete_words ambrel che)" = check ] || fail "completion of a command"
[ "$(complete_words ambrel check --d)" = "--dry-run" ] || fail "completion of an option"
# The options that may come before the command, and their values, are no command.
completes() {
    local want=$1
    shift
    [ "$(complete_words "$@")" = "$want" ] || fail "completion of $*: $(complete_words "$@")"
}
completes check ambrel --home /tmp che
completes check ambrel --json -y che
completes --dry-run ambrel --home /tmp check --d
completes "jpg bmp" ambrel --yes --home /tmp convert --to ''
completes "--home --help" ambrel --h
"$ambrel" --generate man >"$dir/ambrel.1" || fail "no man page"
grep -qF '\fBambrel grab\fR' "$dir/ambrel.1" || fail "the man page lacks grab"
grep -qF '\fBambrel\fR [\fB\-\-home\fR \fIDIR\fR]' "$dir/ambrel.1" ||
    fail "the man page does not show --home before the command"

# Upload: FTP prints and adds the link; the HTML form prints the cut link and adds nothing
# without --add.
expect 0 upload --to myftp --add "$dir/shot.jpg"
[ "$(cat "$dir/out")" = "http://pics.example/u/pics/shot.jpg" ] || fail "ftp link: $(cat "$dir/out")"
[ "$(cat "$dir/ftproot/pics/shot.jpg")" = JPEGDATA ] || fail "nothing stored over FTP"
wait_listed 'shot||http://pics.example/u/pics/shot.jpg' 1
expect 0 upload --to form --json "$dir/shot.jpg"
[ "$(json 'd["results"]')" = "['$form/stored/shot.jpg']" ] || fail "form link: $(cat "$dir/out")"
[ "$(json 'd["ok"]')" = True ] || fail "upload not ok"
list_lines | grep -qF "$form/stored" && fail "the form link was added without --add"
# A definition without its password: asked for, so a script gives it or is told how.
sed 's|<pass>pw</pass>|<pass></pass>|' "$home/upfiles/myftp.txt" >"$home/upfiles/nopass.txt"
expect 1 upload --to nopass "$dir/shot.jpg"
grep -qF "give --password" "$dir/err" || fail "unclear: $(cat "$dir/err")"
expect 0 upload --to nopass --password pw "$dir/shot.jpg"
[ "$(cat "$dir/out")" = "http://pics.example/u/pics/shot_1.jpg" ] || fail "nopass: $(cat "$dir/out")"
expect 1 upload --to nosuch "$dir/shot.jpg"
grep -qF 'no server definition named "nosuch"' "$dir/err" || fail "unclear: $(cat "$dir/err")"

# Download: a 401 answered from the flags, free names, and a failure among successes.
expect 0 download --user u --password p "$http/auth/u/p/pic.jpg" "$http/size/10/pic.jpg"
[ "$(sed -n 1p "$dir/out")" = "$home/down/pic.jpg" ] || fail "download: $(cat "$dir/out")"
[ "$(sed -n 2p "$dir/out")" = "$home/down/pic_1.jpg" ] || fail "free name: $(cat "$dir/out")"
[ "$(cat "$home/down/pic.jpg")" = granted ] || fail "the 401 was not answered"
list_lines | grep -qF "$home/down/" && fail "downloads were added without --add"
expect 0 download "http://u:p@${http#http://}/auth/u/p/inside.jpg"
[ "$(cat "$home/down/inside.jpg")" = granted ] || fail "the address's own credentials were not used"
expect 1 download --json "$http/auth/u/p/locked.jpg" "$http/size/5/ok.jpg"
[ "$(json 'd["results"]')" = "['$home/down/ok.jpg']" ] || fail "download results: $(cat "$dir/out")"
grep -qF "user name and a password" "$dir/err" || fail "no clear 401 error: $(cat "$dir/err")"
expect 1 download "$http/status/404/none.jpg"
grep -qF "Error : HTTP/1.0 404" "$dir/err" || grep -qF "Error : HTTP/1.1 404" "$dir/err" ||
    fail "the window's message is not shown: $(cat "$dir/err")"
# Nothing is left of a download that did not complete, so the name stays free.
[ -z "$(find "$home/down" -name 'none*' -o -name 'locked*')" ] ||
    fail "failed downloads left files: $(ls -a "$home/down")"
expect 0 download "$http/size/3/none.jpg"
[ "$(cat "$dir/out")" = "$home/down/none.jpg" ] || fail "the failure took the name: $(cat "$dir/out")"

# Grab: what the window would add, printed; --add adds it; the filters apply.
expect 0 grab --pictures "$pages/dir/page.html"
printf '%s\n' "$pages/dir/pic.jpg" "$pages/img/x.gif" | cmp -s - "$dir/out" ||
    fail "grab printed: $(cat "$dir/out")"
expect 0 grab --links --exclude '*up*' --add --json "$pages/dir/page.html"
[ "$(json 'd["results"]')" = "['$pages/dir/next.html']" ] || fail "grab links: $(cat "$dir/out")"
wait_listed "next||$pages/dir/next.html" 1
expect 1 grab --pictures "$pages/nothing.html"
expect 0 grab --pictures --user me --password pw "$pages/private/page.html"
printf '%s\n' "$pages/private/pic.jpg" "$pages/img/x.gif" | cmp -s - "$dir/out" ||
    fail "grab behind a 401 printed: $(cat "$dir/out") $(cat "$dir/err")"
expect 1 grab --pictures "$pages/private/page.html"
grep -qF "user name and a password" "$dir/err" || fail "no clear 401 error: $(cat "$dir/err")"

# Add, list, groups.
expect 0 add "$http/size/10/alive.jpg" "$http/status/404/dead.jpg" "$dir/shot.jpg" "$dir/gone.jpg"
expect 0 add "$http/size/10/alive.jpg"
[ ! -s "$dir/out" ] || fail "a duplicate was added: $(cat "$dir/out")"
expect 0 list --json
[ "$(json 'len(d["results"])')" = 6 ] || fail "list: $(cat "$dir/out")"
expect 0 groups
[ "$(cat "$dir/out")" = default ] || fail "groups: $(cat "$dir/out")"
expect 1 list --group nosuch

# Check: a dry run changes nothing; the check removes the 404 and the missing file only.
before=$(list_lines)
expect 0 check --dry-run
[ "$(list_lines)" = "$before" ] || fail "the dry run changed the list"
# The grabbed link's page is not served either: it goes too.
printf '%s\n' "$pages/dir/next.html" "$http/status/404/dead.jpg" "$dir/gone.jpg" | cmp -s - "$dir/out" ||
    fail "dry run printed: $(cat "$dir/out")"
expect 0 check --json
[ "$(json 'd["removed"]')" = 3 ] || fail "check: $(cat "$dir/out")"
list_lines | grep -qF dead.jpg && fail "the 404 entry stayed"
list_lines | grep -qF gone.jpg && fail "the missing file stayed"
list_lines | grep -qxF "alive||$http/size/10/alive.jpg" || fail "a live entry was removed"
list_lines | grep -qxF "shot||$dir/shot.jpg" || fail "a present file was removed"

# Remove online: the file leaves the FTP server and the entry the list.
expect 0 remove --online myftp http://pics.example/u/pics/shot.jpg
[ -e "$dir/ftproot/pics/shot.jpg" ] && fail "the file is still on the server"
list_lines | grep -qF pics.example && fail "the removed entry stayed"
expect 1 remove http://nowhere/x.jpg

# The options every command takes may come before it too, as git -C does; a value still
# needs its option.
# global STATUS ARGS...: ambrel exactly as given, output in $dir/out and $dir/err.
global() {
    local want=$1 got=0
    shift
    timeout 60 "$ambrel" "$@" >"$dir/out" 2>"$dir/err" </dev/null || got=$?
    [ "$got" = "$want" ] || fail "ambrel $* gave $got, not $want: $(cat "$dir/out" "$dir/err")"
}
expect 0 list --json
after_command=$(json 'd["results"]')
for order in "--home $home --json list" "--json --home $home list" "--home $home list --json" \
    "--json list --home $home"; do
    # shellcheck disable=SC2086 # the words of the order are the arguments
    global 0 $order
    [ "$(json 'd["results"]')" = "$after_command" ] || fail "ambrel $order: $(cat "$dir/out")"
done
global 2 list --home
global 2 --home
global 2 --group default list --home "$home"

# A name that stands for several entries: a script is told which they are and how to go
# on, and nothing goes; on a terminal the person is asked; --yes removes them all.
mkdir -p "$dir/a" "$dir/b"
printf A >"$dir/a/twin.jpg"
printf B >"$dir/b/twin.jpg"
twins() {
    expect 0 add "$dir/a/twin.jpg" "$dir/b/twin.jpg"
    [ "$(list_lines | grep -c '^twin||')" = 2 ] || fail "twins not listed: $(list_lines)"
}
twins
before=$(list_lines)
expect 1 remove twin
for want in "$dir/a/twin.jpg" "$dir/b/twin.jpg" --yes "Nothing was removed"; do
    grep -qF -- "$want" "$dir/err" || fail "the refusal does not name $want: $(cat "$dir/err")"
done
[ "$(list_lines)" = "$before" ] || fail "entries went without an answer"
expect 0 remove "$dir/a/twin.jpg"
list_lines | grep -qxF "twin||$dir/b/twin.jpg" || fail "the entry named by path took its twin"
list_lines | grep -qxF "twin||$dir/a/twin.jpg" && fail "the entry named by its path stayed"
expect 0 add "$dir/a/twin.jpg"
before=$(list_lines)
# on_terminal ANSWER ARGS...: ambrel on a terminal of its own, typed ANSWER.
on_terminal() {
    local answer=$1
    shift
    printf '%s\n' "$answer" | timeout 60 script -qec "$(printf '%q ' "$ambrel" "$@" --home "$home")" \
        /dev/null >"$dir/out" 2>&1 || fail "on a terminal: ambrel $* failed: $(cat "$dir/out")"
}
on_terminal n remove twin
grep -qF "matches 2 entries" "$dir/out" || fail "no question on the terminal: $(cat "$dir/out")"
[ "$(list_lines)" = "$before" ] || fail "entries went though the answer was no"
on_terminal y remove twin
list_lines | grep -qF twin.jpg && fail "the twins stayed though the answer was yes: $(list_lines)"
for yes in "remove --yes twin" "--yes remove twin" "-y remove twin"; do
    twins
    # shellcheck disable=SC2086 # the words are the arguments
    global 0 --home "$home" $yes
    list_lines | grep -qF twin.jpg && fail "ambrel $yes left: $(list_lines)"
    [ "$(wc -l <"$dir/out")" = 2 ] || fail "ambrel $yes printed: $(cat "$dir/out")"
done

# Picture tools: each result printed beside its source, a GIF's frame from --frame, an
# unsupported file a failure that leaves the others done.
/usr/bin/python3 -c "
from PIL import Image
Image.new('RGB', (40, 20), (200, 10, 10)).save('$dir/red.png')
frames = [Image.new('RGB', (8, 8), (i * 80, 0, 0)) for i in range(3)]
frames[0].save('$dir/anim.gif', save_all=True, append_images=frames[1:])
"
printf 'text' >"$dir/notes.txt"
expect 0 convert --to jpg --frame 2 "$dir/red.png" "$dir/anim.gif"
printf '%s\n' "$home/conv/red.jpg" "$home/conv/anim.jpg" | cmp -s - "$dir/out" ||
    fail "convert printed: $(cat "$dir/out")"
/usr/bin/python3 -c "
from PIL import Image
r = Image.open('$home/conv/anim.jpg').convert('RGB').getpixel((4, 4))[0]
assert 130 < r < 190, r
" || fail "not the chosen frame"
expect 1 convert --to bmp "$dir/red.png" "$dir/notes.txt"
[ "$(cat "$dir/out")" = "$home/conv/red.bmp" ] || fail "convert to bmp: $(cat "$dir/out")"
grep -qF "Conversion not available for this format: $dir/notes.txt" "$dir/err" ||
    fail "unclear: $(cat "$dir/err")"
expect 0 resize --width 10 --json "$dir/red.png"
[ "$(json 'd["results"][0]["file"]')" = "$home/conv/red.tn.jpg" ] || fail "resize: $(cat "$dir/out")"
/usr/bin/python3 -c "
from PIL import Image
assert Image.open('$home/conv/red.tn.jpg').size == (10, 5)
" || fail "the thumbnail has the wrong size"
expect 1 resize --ratio 50 "$dir/notes.txt"
[ ! -s "$dir/out" ] || fail "a thumbnail that was not made is told: $(cat "$dir/out")"
grep -qF "Not resized" "$dir/err" || fail "unclear: $(cat "$dir/err")"
list_lines | grep -qF "$home/conv" && fail "pictures were added without --add"

# Video to GIF: a small uncompressed AVI made here, its GIF written, or uploaded alone.
/usr/bin/python3 - "$dir/clip.avi" <<'PY'
import struct, sys
def chunk(fourcc, data):
    return fourcc + struct.pack('<I', len(data)) + data + (b'\0' if len(data) % 2 else b'')
def lst(kind, data):
    return chunk(b'LIST', kind + data)
w, h, n = 16, 16, 6
rowsize = (w * 3 + 3) & ~3
frames = []
for i in range(n):
    colour = bytes([(i * 40) % 256, 255 - (i * 40) % 256, 128])
    frames.append((colour * w + b'\0' * (rowsize - w * 3)) * h)
size = rowsize * h
avih = struct.pack('<14I', 40000, size * 25, 0, 0x10, n, 0, 1, size, w, h, 0, 0, 0, 0)
strh = struct.pack('<4s4sIHHIIIIIIIIhhhh', b'vids', b'DIB ', 0, 0, 0, 0, 1, 25, 0, n, size,
                   0xFFFFFFFF, 0, 0, 0, w, h)
strf = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, size, 0, 0, 0, 0)
hdrl = lst(b'hdrl', chunk(b'avih', avih) + lst(b'strl', chunk(b'strh', strh) + chunk(b'strf', strf)))
movi = lst(b'movi', b''.join(chunk(b'00db', f) for f in frames))
index, offset = b'', 4
for f in frames:
    index += struct.pack('<4sIII', b'00db', 0x10, offset, len(f))
    offset += 8 + len(f)
open(sys.argv[1], 'wb').write(chunk(b'RIFF', b'AVI ' + hdrl + movi + chunk(b'idx1', index)))
PY
expect 0 gif --ms 80 "$dir/clip.avi" "$dir/clip.gif"
[ "$(cat "$dir/out")" = "$dir/clip.gif" ] || fail "gif printed: $(cat "$dir/out")"
/usr/bin/python3 -c "
from PIL import Image
g = Image.open('$dir/clip.gif')
assert g.is_animated and g.n_frames >= 2 and g.info['duration'] == 80, (g.n_frames, g.info)
" || fail "not an animated GIF of the video"
expect 0 gif --to form --no-local-file "$dir/clip.avi" "$dir/up.gif"
# The link as the window's "Avi to gif" upload gives it (the form's page, uncut).
grep -qxF "$form/stored/up.gif.th" "$dir/out" || fail "gif upload printed: $(cat "$dir/out")"
[ -e "$dir/form/stored/up.gif" ] || fail "the GIF did not reach the form"
[ ! -e "$dir/up.gif" ] || fail "the local GIF stayed"
expect 1 gif --step 0 "$dir/clip.avi" "$dir/x.gif"
grep -qF "Step must be a whole number of 1 or more" "$dir/err" || fail "unclear: $(cat "$dir/err")"
expect 1 gif "$dir/none.avi" "$dir/x.gif"
expect 2 gif --no-local-file "$dir/clip.avi" "$dir/x.gif"

# Links: every form of a group's entries in list order, a template of the person's own, a
# misspelt form refused as usage, an entry not in the group a failure.
printf 'a ]b||http://h/a (1).jpg\r\nplain||/p/pl"ain.png\r\n' >"$home/listing/linkz.fifi"
links_are() {
    local want=$1
    shift
    expect 0 links --group linkz "$@"
    [ "$(cat "$dir/out")" = "$want" ] || fail "links $*: $(cat "$dir/out")"
}
links_are $'http://h/a (1).jpg\n/p/pl"ain.png'
links_are $'![a \\]b](http://h/a%20\\(1\\).jpg)\n![plain](/p/pl"ain.png)' --format markdown
links_are $'<img src="http://h/a (1).jpg">\n<img src="/p/pl"ain.png">' -f html
links_are '[img]/p/pl"ain.png[/img]' --format bbcode plain
links_are 'plain: /p/pl"ain.png pl"ain.png {nope}' --format '{name}: {url} {filename} {nope}' plain
expect 0 links --group linkz --json --format markdown /p/pl'"'ain.png
[ "$(json 'd["results"][0]["link"]')" = '![plain](/p/pl"ain.png)' ] || fail "links --json: $(cat "$dir/out")"
expect 2 links --group linkz --format markdwon
expect 1 links --group linkz nosuch
grep -qF "Not in the group: nosuch" "$dir/err" || fail "links of no entry: $(cat "$dir/err")"
expect 1 links --group nosuch
grep -qF '\fBambrel links\fR' "$dir/ambrel.1" || fail "the man page lacks links"
completes "url html bbcode markdown" ambrel links --format ''

# While the window runs: an add by the command goes to the same file; the window adds a
# hand-over while a slow check holds the list, and the check's rewrite keeps it.
start_first window
expect 0 add "$http/size/10/while.jpg" "$http/slow/60000/slow.jpg"
am check >"$dir/check.out" 2>"$dir/check.err" </dev/null &
checker=$!
pids+=("$checker")
sleep 0.5
timeout 10 "$ambrel_send" "$http/size/10/sent.jpg" || fail "hand-over refused"
wait_listed "sent||$http/size/10/sent.jpg" 10
wait "$checker" || fail "the check failed: $(cat "$dir/check.err")"
list_lines | grep -qxF "while||$http/size/10/while.jpg" || fail "the command's add was lost"
list_lines | grep -qxF "sent||$http/size/10/sent.jpg" ||
    fail "the window's add during the check was lost: $(list_lines)"
echo "1 passed, 0 failed"
