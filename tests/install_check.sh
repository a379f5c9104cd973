#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs to open playlists
# with the program: the program, a valid desktop entry naming it with the playlist types, and
# the icon that entry names; the command line alone; and both manual pages.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
entry="$prefix/share/applications/queldrax.desktop"
test -x "$prefix/bin/queldrax"
test -s "$prefix/share/icons/hicolor/scalable/apps/queldrax.svg"
grep -qx 'Exec=queldrax %F' "$entry"
test -x "$prefix/bin/queldrax-cli"
# The manual pages, with the version and the program's name filled in, and readable by man.
for program in queldrax queldrax-cli; do
    manual="$prefix/share/man/man1/$program.1"
    title=$(echo "$program" | tr a-z A-Z)
    grep -q "^\.TH $title 1 .*\"$program [0-9]" "$manual"
    grep -q "^\.B ${program/-/\\\\-} check\$" "$manual"
    if grep -q '@' "$manual"; then exit 1; fi
    if command -v groff > /dev/null; then
        test -z "$(groff -man -Tutf8 -ww -z "$manual" 2>&1)"
    fi
done
grep -qx 'Icon=queldrax' "$entry"
grep -q '^MimeType=.*audio/x-mpegurl;' "$entry"
grep -q '^MimeType=.*application/vnd.apple.mpegurl;' "$entry"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry"
fi
echo "installed layout is complete"
