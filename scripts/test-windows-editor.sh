#!/usr/bin/env bash
# The window for Windows as a user gets it, under Wine and an X server of its own (Xvfb): the installer
# installs both programs silently into a fresh Wine prefix (Program Files, the Start menu entry, the .qx and
# .qxjob file types, the entry in Apps & features); the installed qxfont-editor.exe opens the sample job
# named on its command line (a folder with a space and non-ASCII letters), is driven by keys alone (the
# list's mnemonic, a box's mnemonic, Generate's), and writes the same pair as the Linux build given the
# same choices; Open Folder opens Explorer there; Alt+F4 closes it; its settings are in the registry; the
# uninstaller takes everything away again.
# Usage: test-windows-editor.sh LINUX_QXFONT WINDOWS_BUILD_DIR   (about a minute)
set -uo pipefail
linux=$(realpath "$1")
build=$(realpath "$2")
installer=$(ls "$build"/qxfont-editor-*-windows-x86_64-setup.exe 2>/dev/null | head -1)
[ -n "$installer" ] || { echo "no installer in $build (make windows makes it)"; exit 1; }
for tool in Xvfb xdotool wine; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/deps.sh windows installs it)"; exit 1; }
done

work=$build/wine-editor-tests
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
winpath() { printf 'Z:%s' "$(printf '%s' "$1" | tr / '\\')"; }

# A fresh prefix: nothing of an earlier install can make this one pass.
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
timeout 300 wineboot -i >/dev/null 2>&1 || { echo "wineboot failed"; exit 1; }
wine_version=$(wine --version 2>/dev/null)

# The X server, on a display number it chooses itself.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
read -r -t 30 display <&"$displayfd" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$display
cleanup() {
  wineserver -k 2>/dev/null
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
}
trap cleanup EXIT

program_files=$WINEPREFIX/drive_c/Program\ Files/QX\ Font\ Editor
start_menu=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs/QX\ Font\ Editor
regkey() { wine reg query "$1" ${2:+/v "$2"} 2>/dev/null | tr -d '\r'; }
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\QX Font Editor'

# 1. Install silently.
timeout 120 wine "$installer" /S >/dev/null 2>&1 || fail "the installer failed"
wineserver -w
for f in qxfont-editor.exe qxfont.exe LICENSE.txt Uninstall.exe; do
  [ -f "$program_files/$f" ] || fail "installed: no $f in Program Files\\QX Font Editor"
done
ls "$start_menu"/*.lnk 2>/dev/null | grep -q "QX Font Editor.lnk" || fail "installed: no Start menu entry"
for ext in .qx .qxjob; do
  regkey "HKLM\\Software\\Classes\\$ext" | grep -q "QXFontEditor.Job" || fail "installed: $ext is not registered"
done
regkey 'HKLM\Software\Classes\QXFontEditor.Job\shell\open\command' | grep -qi 'qxfont-editor.exe" "%1"' ||
  fail "installed: the file type does not open with the window"
regkey 'HKLM\Software\Classes\QXFontEditor.Job\DefaultIcon' | grep -qi 'qxfont-editor.exe,0' ||
  fail "installed: the file type has not the window's icon"
arp=$(regkey "$uninstall_key")
for value in "DisplayVersion.*$(sed -n 's/^project(QXFontEditor VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")" \
  "Publisher.*The QX Font Editor developers" "DisplayIcon.*qxfont-editor.exe" "UninstallString"; do
  grep -q "$value" <<<"$arp" || fail "Apps & features: no $value"
done

# 2. The job: the sample in a folder with a space and non-ASCII letters; the Linux build writes the
#    pair of the same choices (font 8, Clock, with lower case letters too) beside it.
dir="$work/Schriftsätze für Uhr"
mkdir -p "$dir" "$work/linux"
"$linux" sample "$dir" >/dev/null
cp "$dir/demo.qx" "$dir/demo.fnt" "$work/linux/"
"$linux" generate "$work/linux/demo.qx" --keep 8=digits,upper,lower >/dev/null

# 3. Open it from the command line, choose by keys, Generate by its mnemonic.
started=$(date +%s%N)
(cd "$work" && exec wine "$program_files/qxfont-editor.exe" "$(winpath "$dir/demo.qx")") >"$work/editor.log" 2>&1 &
# Polled every 20 ms (xdotool's own --sync polls every half second): the start time to the window on
# screen with the job's name in its title.
window=""
for _ in $(seq 1500); do
  window=$(xdotool search --onlyvisible --name "demo.qx.*QX Font Editor" 2>/dev/null | head -1)
  [ -n "$window" ] && break
  sleep 0.02
done
shown=$(date +%s%N)
if [ -z "$window" ]; then
  fail "the window did not open with the job named on its command line"
else
  echo "The window opened with the job in $(((shown - started) / 1000000)) ms under Wine."
  sleep 1
  xdotool windowfocus --sync "$window" 2>/dev/null
  xdotool key --delay 300 alt+b alt+l alt+g
  for _ in $(seq 60); do
    [ -f "$dir/demo_t.qx" ] && [ -f "$dir/demo_t.fnt" ] && break
    sleep 0.5
  done
  sleep 1
  for f in demo_t.fnt demo_t.qx; do
    cmp -s "$work/linux/$f" "$dir/$f" || fail "$f written by the window differs from the Linux build's (or is missing)"
  done
  # Open Folder (Alt+O) opens Explorer on the folder, the written file selected.
  xdotool key alt+o
  explorer=""
  for _ in $(seq 100); do
    explorer=$(xdotool search --onlyvisible --name "^$(basename "$dir")\$" 2>/dev/null | head -1)
    [ -n "$explorer" ] && break
    sleep 0.1
  done
  [ -n "$explorer" ] || fail "Open Folder did not open Explorer on $(basename "$dir")"
  # Alt+F4 closes the window; the choices changed, so it asks first: Discard (by its mnemonic). A click
  # on the "Memory usage" label makes the window the active one again (there is no window manager).
  xdotool mousemove --window "$window" 20 255 click 1 2>/dev/null
  sleep 0.5
  xdotool key alt+F4
  sleep 2
  xdotool key alt+d
  for _ in $(seq 20); do xdotool search --onlyvisible --name "QX Font Editor" >/dev/null 2>&1 || break; sleep 0.5; done
  xdotool search --onlyvisible --name "QX Font Editor" >/dev/null 2>&1 && fail "Alt+F4 did not close the window"
  # The settings are the registry's: the job is the recent file.
  wine reg query 'HKCU\Software\qxfonteditor\QX Font Editor\import' /v recentFiles 2>/dev/null | grep -q "demo.qx" ||
    fail "the recent files are not in HKEY_CURRENT_USER\\Software\\qxfonteditor\\QX Font Editor"
fi
wineserver -k 2>/dev/null
wineserver -w

# 4. Uninstall silently: no program file, no Start menu entry, no file type, no Apps & features entry.
timeout 120 wine "$program_files/Uninstall.exe" /S >/dev/null 2>&1 || fail "the uninstaller failed"
wineserver -w
[ ! -e "$program_files" ] || fail "uninstalled: left $(cd "$program_files" && ls -A | tr '\n' ' ')"
[ ! -e "$start_menu" ] || fail "uninstalled: the Start menu folder is left"
for key in 'HKLM\Software\Classes\.qx' 'HKLM\Software\Classes\.qxjob' 'HKLM\Software\Classes\QXFontEditor.Job' \
  "$uninstall_key" 'HKLM\Software\The QX Font Editor developers\QX Font Editor'; do
  wine reg query "$key" >/dev/null 2>&1 && fail "uninstalled: $key is left"
done

if [ "$failures" -ne 0 ]; then
  echo "qxfont-editor.exe under $wine_version: $failures failures"
  exit 1
fi
echo "qxfont-editor.exe under $wine_version: installed, driven by keys to the Linux build's pair, uninstalled clean."
