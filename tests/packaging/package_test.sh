#!/usr/bin/env bash
# The Debian package: CPack makes it from this build; its files, control
# fields and conffiles are checked; its desktop entries, metainfo and the
# package itself pass their validators; and the program from its unpacked
# files runs under the desktop sandbox, finding its tray icon where the
# package put it. Nothing is installed on the machine.
#
# Needs, besides the scenarios' variables: PACKAGE_BUILD_DIR (a built tree)
# and PROJECT_VERSION; E2E_ORVANTA becomes the unpacked program.
source "$(dirname "$0")/../e2e/lib.sh"
source "$(dirname "$0")/../e2e/instance_lib.sh"
enter_sandbox "$@"
setup_network

# The program's own id: every file the package names after it must match.
app=$ORVANTA_APP_ID
log "CPack makes the package"
cpack --config "$PACKAGE_BUILD_DIR/CPackConfig.cmake" -B "$WORK/deb" >"$WORK/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$WORK/cpack.log")"
deb=$WORK/deb/orvanta_${PROJECT_VERSION}_$(dpkg --print-architecture).deb
[[ -f $deb ]] || fail "no $deb: $(ls "$WORK/deb")"

log "its files, each where a Debian system looks for it, owned by root"
expected=(
  ./etc/xdg/autostart/$app.desktop
  ./usr/bin/orvanta
  ./usr/lib/orvanta/program/liborvanta_program.so
  ./usr/share/applications/$app.desktop
  ./usr/share/doc/orvanta/changelog.gz
  ./usr/share/doc/orvanta/copyright
  ./usr/share/icons/hicolor/128x128/apps/$app.png
  ./usr/share/icons/hicolor/16x16/apps/$app.png
  ./usr/share/icons/hicolor/24x24/apps/$app.png
  ./usr/share/icons/hicolor/256x256/apps/$app.png
  ./usr/share/icons/hicolor/32x32/apps/$app.png
  ./usr/share/icons/hicolor/48x48/apps/$app.png
  ./usr/share/icons/hicolor/64x64/apps/$app.png
  ./usr/share/icons/hicolor/scalable/apps/$app.svg
  ./usr/share/man/man1/orvanta.1.gz
  ./usr/share/metainfo/$app.metainfo.xml
  ./usr/share/orvanta/fonts/orvanta-text.otc
  ./usr/share/orvanta/tray_icon.ico
)
dpkg-deb -c "$deb" >"$WORK/contents"
cat "$WORK/contents"
actual=$(awk '$6 !~ /\/$/ {print $6}' "$WORK/contents" | LC_ALL=C sort)
[[ $actual == "$(printf '%s\n' "${expected[@]}" | LC_ALL=C sort)" ]] ||
  fail "contents differ: $(diff <(printf '%s\n' "${expected[@]}" | LC_ALL=C sort) <(echo "$actual") | tr '\n' ' ')"
awk '$2 != "root/root" {exit 1}' "$WORK/contents" || fail "a file not owned by root"
grep -q '^-rwxr-xr-x .* \./usr/bin/orvanta$' "$WORK/contents" || fail "the program is not 0755"
awk '$1 ~ /^-/ && $6 != "./usr/bin/orvanta" && $1 != "-rw-r--r--" {exit 1}' "$WORK/contents" || fail "a data file is not 0644"

log "its control fields: the project's version and the libraries and fonts it needs"
dpkg-deb -I "$deb"
[[ $(dpkg-deb -f "$deb" Package) == orvanta ]] || fail "package name"
[[ $(dpkg-deb -f "$deb" Version) == "$PROJECT_VERSION" ]] || fail "version $(dpkg-deb -f "$deb" Version)"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in 'libc6 (' 'libqt6widgets6 (' 'libqt6network6 (' 'libxcb1' 'fonts-inter' 'libqt6sql6-sqlite'; do
  [[ $depends == *"$needed"* ]] || fail "Depends lacks $needed: $depends"
done
[[ $(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./conffiles) == "/etc/xdg/autostart/$app.desktop" ]] ||
  fail "the autostart entry is not a conffile"

root=$WORK/root
dpkg-deb -x "$deb" "$root"
file "$root/usr/bin/orvanta" | grep -q ', stripped' || fail "the program is not stripped"
file "$root/usr/lib/orvanta/program/liborvanta_program.so" | grep -q ', stripped' || fail "the program library is not stripped"
grep -q "<release version=\"$PROJECT_VERSION\" date=\"[0-9-]*\"" "$root/usr/share/metainfo/$app.metainfo.xml" ||
  fail "the metainfo names no release $PROJECT_VERSION"
zcat "$root/usr/share/doc/orvanta/changelog.gz" | head -1 | grep -qF "orvanta ($PROJECT_VERSION)" ||
  fail "the changelog's first entry is not $PROJECT_VERSION"
entry=$root/usr/share/applications/$app.desktop
for line in "Exec=orvanta" "Icon=$app" "StartupWMClass=$app" "Type=Application"; do
  grep -qx "$line" "$entry" || fail "the desktop entry lacks $line"
done
grep -qx "Exec=orvanta --hidden" "$root/etc/xdg/autostart/$app.desktop" || fail "the login entry does not start it hidden"

log "each PNG has its size and matches the SVG it was rendered from"
for size in 16 24 32 48 64 128 256; do
  png=$root/usr/share/icons/hicolor/${size}x${size}/apps/$app.png
  file "$png" | grep -q "PNG image data, $size x $size," || fail "$png: $(file -b "$png")"
  rsvg-convert --width "$size" --height "$size" "$root/usr/share/icons/hicolor/scalable/apps/$app.svg" \
    -o "$WORK/fresh-$size.png"
  differing=$(compare -metric AE -fuzz 2% "$png" "$WORK/fresh-$size.png" null: 2>&1) || true
  [[ $differing == 0 ]] || fail "the ${size} px icon is stale ($differing pixels differ): run scripts/make_icons.sh"
done

log "desktop-file-validate"
desktop-file-validate "$entry" "$root/etc/xdg/autostart/$app.desktop" || fail "desktop-file-validate"
log "appstreamcli validate"
appstreamcli validate --no-net --explain "$root/usr/share/metainfo/$app.metainfo.xml" ||
  fail "appstreamcli validate"
log "lintian"
# As root lintian adds a note that it prefers not to be; it is not a finding.
lintian --fail-on error,warning --info "$deb" 2>&1 | grep -v '^running with root privileges' || true
lintian --fail-on error,warning "$deb" >/dev/null 2>&1 || fail "lintian found errors or warnings"

log "the unpacked program, started as the login entry says: its tray icon (from its share folder), no panel"
setup_desktop
# The entries name the command; here it is the unpacked one.
for kind in login menu; do
  [[ $kind == login ]] && entry_file=$root/etc/xdg/autostart/$app.desktop || entry_file=$entry
  printf '#!/bin/sh\nexec %s/usr/bin/%s\n' "$root" "$(sed -n 's/^Exec=//p' "$entry_file")" >"$WORK/$kind-start"
  chmod +x "$WORK/$kind-start"
done
E2E_ORVANTA=$WORK/login-start
start_orvanta_hidden "$E2E_ORVANTA"
sleep 1
is_hidden "$LAUNCHER" || fail "the login start showed the panel"
xprop -id "$LAUNCHER" WM_CLASS | grep -qF "\"$app\"" || fail "WM_CLASS $(xprop -id "$LAUNCHER" WM_CLASS) lacks $app"

log "a second login start finds it running and does nothing"
start_again
((AGAIN_STATUS == 0)) || fail "the second login start exited with $AGAIN_STATUS"
sleep 0.5
is_hidden "$LAUNCHER" || fail "the second login start showed the panel"
expect_one_instance

log "the menu entry's command summons the panel; run again, it hides it"
E2E_ORVANTA=$WORK/menu-start
start_again
((AGAIN_STATUS == 0)) || fail "the menu start exited with $AGAIN_STATUS"
wait_until 10 "the panel shown by the menu start" is_viewable "$LAUNCHER"
wait_until 10 "the panel focused by the menu start" is_active "$LAUNCHER"
[[ $(window_position "$LAUNCHER") == "$(centred_launcher_position)" ]] || fail "shown at $(window_position "$LAUNCHER")"
xwininfo -id "$LAUNCHER" | grep -q "Width: $ORVANTA_WINDOW_WIDTH\$" || fail "shown at the wrong size"
# Without the package's own faces the panel would fall back to the full ones.
if grep -E "/Inter[A-Za-z-]*\.otf" "/proc/$ORVANTA_PID/maps"; then fail "the package's own faces were not found"; fi
shot package-run
start_again
wait_until 10 "the panel hidden by another menu start" is_hidden "$LAUNCHER"
expect_one_instance
choose_quit_from_tray
expect_exit_status 0
[[ ! -s "$WORK/orvanta.log" ]] || fail "the program wrote: $(head -c 300 "$WORK/orvanta.log")"
log "PASS"
