#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a desktop needs to open playlists
# with the program: the program, a valid desktop entry naming it with the playlist types, and
# the icon that entry names; and the manual page.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null
entry="$prefix/share/applications/queldrax.desktop"
test -x "$prefix/bin/queldrax"
test -s "$prefix/share/icons/hicolor/scalable/apps/queldrax.svg"
grep -qx 'Exec=queldrax %F' "$entry"
# The manual page, with the version filled in, and readable by man.
manual="$prefix/share/man/man1/queldrax.1"
grep -q '^\.TH QUELDRAX 1 .*"queldrax [0-9]' "$manual"
grep -q '^\.B queldrax check' "$manual"
if command -v groff > /dev/null; then
    test -z "$(groff -man -Tutf8 -ww -z "$manual" 2>&1)"
fi
grep -qx 'Icon=queldrax' "$entry"
grep -q '^MimeType=.*audio/x-mpegurl;' "$entry"
grep -q '^MimeType=.*application/vnd.apple.mpegurl;' "$entry"
if command -v desktop-file-validate > /dev/null; then
    desktop-file-validate "$entry"
fi
echo "installed layout is complete"
