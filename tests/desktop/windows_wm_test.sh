#!/usr/bin/env bash
# The windows under a real window manager (openbox on Xvfb), as a person on a Linux desktop
# meets them: a dialog opens again where it was left, stays above the main window when the
# main window is clicked, and a message box opened from a dialog is drawn, not black.
#   tests/desktop/windows_wm_test.sh MYAMBREL [SHOTS]
# SHOTS: a folder that keeps the screenshots taken (for a person to look at).
set -euo pipefail
exe=$(realpath "$1")
shots=${2:-}

for tool in Xvfb openbox xdotool xwininfo xprop import; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is missing (./scripts/setup installs it)"
        exit 77
    fi
done
if ! /usr/bin/python3 -c 'import PIL' 2>/dev/null; then
    echo "SKIP: python3-pil is missing (./scripts/setup installs it)"
    exit 77
fi

dir=$(mktemp -d)
pids=()
# The newest first, each gone before the next: the program ends while its display is still
# there, as at a logout. With the X server killed under it, the program would end through
# Qt's lost-connection exit instead, racing the browser engine's threads.
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$dir"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    shot failed
    exit 1
}

# A display of our own, on the first free number.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(cat "$dir/display")
openbox >"$dir/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
done

shot() {
    import -window root "$dir/$1.png" 2>/dev/null || true
    if [ -n "$shots" ]; then
        mkdir -p "$shots"
        cp "$dir/$1.png" "$shots/" 2>/dev/null || true
    fi
}

# The program on a data folder of its own, with a blank start page (no network).
export XDG_CONFIG_HOME="$dir/config" XDG_RUNTIME_DIR="$dir/run" HOME="$dir"
mkdir -p "$dir/home" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf '<defaultwebpage>about:blank</defaultwebpage>\r\n' >"$dir/home/options.ini"
if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# The test suite runs with the offscreen platform; this test needs the real X display.
export QT_QPA_PLATFORM=xcb
"$exe" --home "$dir/home" >"$dir/program.log" 2>&1 &
pids+=($!)

# The visible window whose title is exactly $1, waiting up to 15 s for it.
window() {
    local id
    for _ in $(seq 150); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1 || true)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}
# "x y width height" of a window's inner area on the screen.
geometry() {
    xwininfo -id "$1" | awk '/Absolute upper-left X/{x=$NF} /Absolute upper-left Y/{y=$NF}
        /Width:/{w=$NF} /Height:/{h=$NF} END{print x, y, w, h}'
}
# The geometry of window $1 once the window manager is done with it: the same twice running.
settled() {
    local before now
    before=$(geometry "$1")
    for _ in $(seq 20); do
        sleep 0.3
        now=$(geometry "$1")
        [ "$now" = "$before" ] && break
        before=$now
    done
    echo "$before"
}
# Clicks at x y inside window $1's inner area; negative values count from the far edge.
click() {
    local x y w h px py
    read -r x y w h < <(geometry "$1")
    px=$2 py=$3
    ((px < 0)) && px=$((w + px))
    ((py < 0)) && py=$((h + py))
    xdotool mousemove $((x + px)) $((y + py)) click 1
    sleep 0.5
}
# Waits until the window $1 is no longer shown.
gone() {
    for _ in $(seq 50); do
        xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable' || return 0
        sleep 0.1
    done
    return 1
}
# Is window $1 above window $2 in the window manager's stacking order (within 3 s)?
above() {
    for _ in $(seq 10); do
        stacked "$1" "$2" && return 0
        sleep 0.3
    done
    return 1
}
stacked() {
    /usr/bin/python3 - "$1" "$2" <<'EOF'
import subprocess, sys
out = subprocess.run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], capture_output=True,
                     text=True, check=True).stdout
order = [int(w.strip().rstrip(","), 16) for w in out.split("#", 1)[1].split(",")]
top, bottom = int(sys.argv[1]), int(sys.argv[2])
sys.exit(0 if top in order and bottom in order and order.index(top) > order.index(bottom) else 1)
EOF
}
# How many colours the screenshot $1 holds inside window $2's inner area.
colours() {
    local x y w h
    read -r x y w h < <(geometry "$2")
    /usr/bin/python3 - "$dir/$1.png" "$x" "$y" "$w" "$h" <<'EOF'
import sys
from PIL import Image
x, y, w, h = (int(v) for v in sys.argv[2:])
box = Image.open(sys.argv[1]).convert("RGB").crop((x, y, x + w, y + h))
print(len(set(box.getdata())))
EOF
}

main=$(window 'My ambrel v1.01') || fail "the main window did not show"
sleep 1

# 1. "Options" opens where it was left, each time, also after the person moved it.
click "$main" 293 70
options=$(window 'General settings') || fail "Options did not open"
first=$(settled "$options")
for round in 1 2 3; do
    if ((round == 3)); then
        xdotool windowmove "$options" 550 230  # clear of the buttons used below
        first=$(settled "$options")
    fi
    click "$options" -52 -23  # Quit
    gone "$options" || fail "Quit did not close Options"
    click "$main" 293 70
    options=$(window 'General settings') || fail "Options did not open again"
    again=$(settled "$options")
    [ "$again" = "$first" ] || fail "Options opened at $again, not where it was left ($first), round $round"
done
echo "ok: Options opens again where it was left ($first)"

# 2. A click on the main window leaves Options above it, and the main window takes the click.
click "$main" 210 443  # the list
shot stacked
above "$options" "$main" || fail "Options went behind the main window"
click "$main" 334 164  # Resize
resize=$(window 'Resize to jpg') || fail "the main window did not take a click with Options open"
above "$resize" "$main" || fail "Resize to jpg is behind the main window"
click "$main" 210 443
above "$resize" "$main" || fail "Resize to jpg went behind the main window"
echo "ok: the dialogs stay above the main window, which stays usable"

# 3. A message box opened from a dialog is drawn: "Add FTP upload" of "Upload settings",
# then "Ok" on an empty form.
click "$main" 71 70
upload=$(window 'Upload settings') || fail "Upload settings did not open"
click "$upload" 218 118
ftp=$(window 'Add a new ftp server') || fail "Add a new ftp server did not open"
click "$ftp" -138 -23
box=$(window 'My Ambrel') || fail "no message box from the ftp server dialog"
sleep 1
shot messagebox
n=$(colours messagebox "$box")
((n > 8)) || fail "the message box from a dialog shows $n colours: not drawn"
echo "ok: the message box from a dialog is drawn ($n colours)"
xdotool key Return
