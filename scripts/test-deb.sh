#!/usr/bin/env bash
# Builds the Debian package (make deb, reusing its build folder), checks it with lintian (no errors allowed;
# the other tags are printed), and runs the programs as the package installs them, from the package
# extracted into a temporary folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}

make deb BUILD="$build"
version=$(sed -n 's/^project([A-Za-z]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$build/qxfont-editor_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { echo "test-deb: no $deb"; exit 1; }

fail() { echo "test-deb: $*" >&2; exit 1; }

echo "== lintian $deb"
lintian --fail-on error --display-info --pedantic "$deb" || fail "lintian reports errors"

echo "== dependencies"
depends=$(dpkg-deb -f "$deb" Depends)
echo "$depends"
for needed in fonts-liberation libc6 libqt6widgets6; do
    [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] || fail "Depends lacks $needed"
done

echo "== files"
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
app_id=org.qxfonteditor.QXFontEditor
expected=(
    usr/bin/qxfont
    usr/bin/qxfont-editor
    usr/share/applications/$app_id.desktop
    usr/share/metainfo/$app_id.metainfo.xml
    usr/share/mime/packages/$app_id.xml
    usr/share/icons/hicolor/scalable/apps/$app_id.svg
    usr/share/man/man1/qxfont.1.gz
    usr/share/man/man1/qxfont-editor.1.gz
    usr/share/bash-completion/completions/qxfont
    usr/share/doc/qxfont-editor/copyright
    usr/share/doc/qxfont-editor/changelog.gz
    usr/share/doc/qxfont-editor/json.md
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done
for file in "${expected[@]}"; do
    [ -f "$root/$file" ] || fail "the package has no /$file"
done
unexpected=$(cd "$root" && find . -type f | sed 's|^\./||' | sort | comm -23 - <(printf '%s\n' "${expected[@]}" | sort))
[ -z "$unexpected" ] || fail "the package holds files it should not: $unexpected"
echo "${#expected[@]} files, as expected"

# Every library the window needs is found on this system (the package's dependencies bring them).
if ldd "$root/usr/bin/qxfont-editor" | grep -q "not found"; then
    ldd "$root/usr/bin/qxfont-editor"
    fail "qxfont-editor needs a library that is not found"
fi

echo "== the packaged qxfont"
qxfont=$root/usr/bin/qxfont
out=$("$qxfont" --version)
[ "$out" = "qxfont $version" ] || fail "qxfont --version printed '$out'"
echo "$out"
"$qxfont" sample "$root/job" >/dev/null
"$qxfont" info "$root/job/demo.qx" >"$root/info.txt" || fail "qxfont info exited with $?"
grep -q "Large" "$root/info.txt" || fail "qxfont info shows no font Large"
"$qxfont" generate "$root/job/demo.qx" >/dev/null || fail "qxfont generate exited with $?"
[ -s "$root/job/demo_t.qx" ] && [ -s "$root/job/demo_t.fnt" ] || fail "qxfont generate wrote no pair"

echo "== the packaged qxfont-editor"
# A window that opened instead of answering is stopped after a few seconds.
status=0
out=$(QT_QPA_PLATFORM=offscreen timeout 10 "$root/usr/bin/qxfont-editor" --version 2>&1) || status=$?
[ "$status" -eq 0 ] && [ "$out" = "qxfont-editor $version" ] ||
    fail "qxfont-editor --version printed '$out' (exit status $status)"
echo "$out"

echo "== the packaged MIME types: a .qxjob opens its job in the window"
bash tests/packaging/mime-open.sh "$root/usr/share/mime/packages/$app_id.xml" \
    "$root/usr/share/applications/$app_id.desktop" "$root/usr/bin"

echo "== the packaged man pages"
for page in "$root"/usr/share/man/man1/*.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
done
# The files the pages name are where the package puts them.
for named in $(zcat "$root"/usr/share/man/man1/*.1.gz | grep -o '/usr/[^ ]*[a-z]' | sort -u); do
    [ -e "$root$named" ] || fail "a man page names $named, which the package does not hold"
done

echo "test-deb: $deb passes"
