#!/usr/bin/env bash
# Builds the Windows programs, their unit tests and the zip (scripts/build-windows.sh DIR,
# default build-windows/) and tests them under Wine, against the native build
# (VEXALINE_NATIVE_BUILD, default build/):
#   - the capture's whole-show trace equals the native one byte for byte and matches the
#     pinned digest (tests/whole_show_digest.txt: each scene's frames and trace hash, the check
#     character of every display frame, the show's text), 110 s of music equal the native
#     samples, and PNG frames equal the native ones;
#   - the in-process unit tests pass;
#   - the window under a virtual display plays the show with sound (SDL's disk driver), F12 saves
#     the picture on the screen, and a key at the end screen ends it with status 0;
#   - the zip, unpacked into a folder whose name has a space and non-ASCII letters, runs from
#     another working folder and finds its data and font beside itself; its programs name no
#     folder of the build machine.
# Wine runs with a prefix of its own, DIR/wine. Each step waits for the programs' own signs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-"$root/build-windows"}
case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac
native=${VEXALINE_NATIVE_BUILD:-"$root/build"}
export VEXALINE_NATIVE_BUILD="$native"
build="$dir/vexaline"
fail() { echo "FAIL $*" >&2; exit 1; }
ok() { echo "ok   $*" >&2; }
elapsed() { awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f s", b - a }'; }

start=$(date +%s.%N)
VEXALINE_WINDOWS_TESTS=1 "$root/scripts/build-windows.sh" "$dir"
"$root/scripts/install-deps.sh" xvfb xauth xdotool ffmpeg
cmake --build "$native" -j"${VEXALINE_JOBS:-$(nproc)}" --target vexaline-capture vexaline-sound-hash
echo "windows: built in $(elapsed "$start")" >&2

work=$(mktemp -d)
export WINEPREFIX="$dir/wine" WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask on a display.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  step=$(date +%s.%N)
  wine wineboot --init >/dev/null 2>&1
  wineserver -w
  echo "windows: a new Wine prefix in $(elapsed "$step")" >&2
fi

# --- the capture: trace, digest, music, pictures ----------------------------------------------
mkdir -p "$work/native" "$work/exe"
(cd "$native" && ./vexaline-capture --trace "$work/native/trace.csv" >/dev/null 2>&1)
step=$(date +%s.%N)
(cd "$build" && wine ./vexaline-capture.exe --trace "$work/exe/trace.csv" >"$work/exe/out.txt" 2>"$work/exe/err.txt") ||
  fail "vexaline-capture.exe --trace ended with status $?: $(head -3 "$work/exe/err.txt")"
took=$(elapsed "$step")
if cmp -s "$work/native/trace.csv" "$work/exe/trace.csv"; then
  ok "the whole-show trace under Wine equals the native one ($(wc -l <"$work/exe/trace.csv") lines, sha256 $(sha256sum "$work/exe/trace.csv" | cut -c1-16)..., $took)"
else
  echo "FAIL the trace under Wine differs from the native one; first difference:" >&2
  diff "$work/native/trace.csv" "$work/exe/trace.csv" | head -3 >&2
  exit 1
fi
# The digest's pictures and text, computed as tests/whole_show_digest_process_test.cpp does (its
# sound columns are the video's, which a Windows build does not record: the music is compared
# below).
python3 - "$root/tests/whole_show_digest.txt" "$work/exe/trace.csv" "$work/exe/out.txt" <<'PY' || fail "the run under Wine differs from the pinned digest"
import sys
digest_path, trace_path, out_path = sys.argv[1:]
prime, basis = 0x100000001b3, 0xcbf29ce484222325
def fnv(data, h=basis):
    for b in data:
        h = ((h ^ b) * prime) & 0xFFFFFFFFFFFFFFFF
    return h
digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
rows, checks = [], {}
with open(trace_path, 'rb') as f:
    lines = f.read().split(b'\n')[1:]
if lines and lines[-1] == b'':
    lines.pop()
for number, line in enumerate(lines, 1):
    fields = line.decode().split(',')
    fields += [''] * (6 - len(fields))
    scene = '?' if not fields[5] else (fields[3] or '-')
    if not rows or rows[-1][0] != scene:
        rows.append([scene, number, number - 1, basis])
    rows[-1][2] = number
    rows[-1][3] = fnv(line + b'\n', rows[-1][3])
    checks[number] = digits[fnv(line) >> 58]
want_rows, want_text, want_checks = [], [], {}
for line in open(digest_path, encoding='utf-8'):
    line = line.rstrip('\n')
    kind = line.split(' ', 1)[0]
    if kind == 'scene':
        w = line.split()
        if w[1] != 'end':
            want_rows.append([w[1], int(w[2]), int(w[3]), int(w[5], 16)])
    elif kind == 'text':
        want_text.append(line[5:])
    elif kind == 'frames':
        _, first, marks = line.split()
        for i, c in enumerate(marks):
            want_checks[int(first) + i] = c
got_text = open(out_path, 'rb').read().decode().replace('\r\n', '\n').split('\n')
if got_text and got_text[-1] == '':
    got_text.pop()
bad = False
for i in range(max(len(rows), len(want_rows))):
    g = rows[i] if i < len(rows) else None
    w = want_rows[i] if i < len(want_rows) else None
    if g != w:
        print(f"  scene row {i + 1}: {g} against the digest's {w}", file=sys.stderr)
        bad = True
        break
for f in sorted(set(checks) | set(want_checks)):
    if checks.get(f) != want_checks.get(f):
        print(f"  display frame {f} is the first whose check differs", file=sys.stderr)
        bad = True
        break
if got_text != want_text:
    print(f"  the text differs: {got_text[:3]}... against {want_text[:3]}...", file=sys.stderr)
    bad = True
sys.exit(1 if bad else 0)
PY
ok "the run under Wine matches tests/whole_show_digest.txt: its scenes' frames and trace hashes, every display frame's check, the text"

native_sound=$(cd "$native" && ./vexaline-sound-hash 110)
exe_sound=$(cd "$build" && wine ./vexaline-sound-hash.exe 110 | tr -d '\r')
[ "$native_sound" = "$exe_sound" ] || fail "110 s of music differ: native $native_sound, Windows $exe_sound"
ok "110 s of music under Wine equal the native samples ($exe_sound)"

frames=1,1480,5000,7640
(cd "$native" && ./vexaline-capture --png "$work/native/png" --frames "$frames" >/dev/null 2>&1)
(cd "$build" && wine ./vexaline-capture.exe --png "$work/exe/png" --frames "$frames" >/dev/null 2>&1) ||
  fail "vexaline-capture.exe --png ended with status $?"
for f in "$work"/native/png/*.png; do
  cmp -s "$f" "$work/exe/png/$(basename "$f")" || fail "$(basename "$f") under Wine differs from the native one"
done
ok "PNG frames $frames under Wine equal the native ones, byte for byte"

# No FFmpeg is built for Windows: --video is refused in one line, with status 2.
video_status=0
(cd "$work/exe" && wine "$build/vexaline-capture.exe" --video show.mkv >"$work/video-out.txt" 2>"$work/video-err.txt") ||
  video_status=$?
[ "$video_status" = 2 ] && [ "$(tr -d '\r' <"$work/video-err.txt" | wc -l)" = 1 ] && [ ! -s "$work/video-out.txt" ] ||
  fail "--video gave status $video_status and '$(cat "$work/video-err.txt")', not one line and status 2"
ok "--video is refused: $(tr -d '\r' <"$work/video-err.txt")"

# --- the unit tests ---------------------------------------------------------------------------
step=$(date +%s.%N)
(cd "$build" && wine ./tests/vexaline_tests.exe --gtest_brief=1 >"$work/unit.txt" 2>&1) || {
  tail -40 "$work/unit.txt" >&2
  fail "the unit tests under Wine failed"
}
ok "the unit tests under Wine: $(grep -E '^\[  PASSED  \]' "$work/unit.txt" | tr -d '\r'), $(grep -cE '^\[  SKIPPED \]' "$work/unit.txt" || true) skipped ($(elapsed "$step"))"

# --- the zip, from an awkward folder ----------------------------------------------------------
zip=$(ls "$dir"/vexaline-*-win64.zip)
unpacked="$work/Vexaline für Jürgen & Åsa"
mkdir -p "$unpacked" "$work/elsewhere"
(cd "$unpacked" && unzip -q "$zip")
for exe in vexaline.exe vexaline-capture.exe; do
  if strings "$unpacked/$exe" | grep -E -q "$root|$dir|/usr/share|/work/"; then
    fail "$exe names a folder of the build machine: $(strings "$unpacked/$exe" | grep -E "$root|$dir|/usr/share|/work/" | head -2)"
  fi
done
(cd "$work/elsewhere" && wine "$unpacked/vexaline-capture.exe" --trace trace.csv >/dev/null 2>"$work/zip-err.txt") ||
  fail "the zip's capture, run from another folder, ended with status $?: $(head -3 "$work/zip-err.txt")"
cmp -s "$work/native/trace.csv" "$work/elsewhere/trace.csv" ||
  fail "the zip's capture, run from another folder, traced another show"
ok "the zip, unpacked into '$(basename "$unpacked")', plays the whole show from another working folder"

# --- the window -------------------------------------------------------------------------------
# The show from the zip under a virtual display: its sound goes to a file, F12 saves the picture
# on the screen, Page Down runs through the chapters to the last; at the end screen F12 saves it
# (its text drawn with the zip's font), and a key ends the program. Each step waits for the
# program's sign, at most ten minutes.
# Wine's desktop belongs to the session it was started in, without a display so far: end that
# session first, so that the window's gets the virtual display.
wineserver -k 2>/dev/null || true
wineserver -w
step=$(date +%s.%N)
play="$work/play"
mkdir -p "$play"
cat >"$play/window.sh" <<'SH'
: >out.txt; : >err.txt
SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=sound.raw wine "$1/vexaline.exe" >out.txt 2>err.txt </dev/null &
pid=$!
waitfor() {
  i=0
  until eval "$1"; do
    kill -0 $pid 2>/dev/null || return 1
    i=$((i + 1)); [ $i -le 6000 ] || return 1
    sleep 0.1
  done
}
press() { xdotool search --sync --name '^Vexaline' windowfocus --sync key "$1" 2>/dev/null; }
count() { grep -c "$1" err.txt; }
# A key, then the program's line that answers it.
answered() {
  n=$(count "$2")
  press "$1" && waitfor "[ \$(count '$2') -gt $n ]"
}
{
  waitfor "[ \$(stat -c %s sound.raw 2>/dev/null || echo 0) -gt 1000000 ]" &&
  answered F12 'saved vexaline-' &&
  until grep -q 'Flight 4, from display frame' err.txt; do
    answered Next ', from display frame' || exit 1
  done &&
  waitfor "grep -q 'Thank you for watching' out.txt" &&
  until grep 'saved vexaline-' err.txt | tail -n 1 | grep -q ', 640x400)'; do
    answered F12 'saved vexaline-' || exit 1
  done &&
  until ! kill -0 $pid 2>/dev/null; do
    press space; sleep 0.5
  done
} || kill -TERM $pid
wait $pid
echo $? >status.txt
SH
(cd "$play" && xvfb-run -a -s '-screen 0 1024x768x24' sh window.sh "$unpacked" >"$work/window-shell.txt" 2>&1) || true
status=$(cat "$play/status.txt" 2>/dev/null || echo none)
[ "$status" = 0 ] || { cat "$play/err.txt" "$work/window-shell.txt" >&2; fail "the window ended with status $status, not 0"; }
# The first picture F12 saved is the one the capture makes of the display frame it names.
shown=$(sed -n 's/.*saved vexaline-0001.png (display frame \([0-9]*\),.*/\1/p' "$play/err.txt")
[ -n "$shown" ] || { cat "$play/err.txt" >&2; fail "F12 saved no picture during the show"; }
(cd "$native" && ./vexaline-capture --png "$work/f12" --frames "$shown" --frames-max "$shown" >/dev/null 2>&1)
cmp -s "$play/vexaline-0001.png" "$work/f12/frame-$(printf %06d "$shown").png" ||
  fail "F12's picture of display frame $shown differs from the native capture's"
# The last one is the end text: lit glyphs in its top rows.
last=$(sed -n 's/.*saved \(vexaline-[0-9]*\.png\).*/\1/p' "$play/err.txt" | tail -n 1)
lit=$(ffmpeg -v error -i "$play/$last" -vf crop=640:128:0:0 -f rawvideo -pix_fmt gray - | tr -d '\000-\100' | wc -c)
[ "$lit" -gt 500 ] || { cat "$play/err.txt" >&2; fail "the end screen ($last) shows no text: the font beside the program was not read"; }
ok "the window under Xvfb played the show with sound ($(stat -c %s "$play/sound.raw") bytes), F12 saved display frame $shown as the capture draws it and the end text ($lit lit pixels), a key at the end screen ended it with status 0 ($(elapsed "$step"))"
echo "windows: all tests passed in $(elapsed "$start")" >&2
