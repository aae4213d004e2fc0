#!/bin/sh
# Builds the Debian package from the build folder, unpacks it into a scratch
# root and checks what a user gets: the files in their places, the desktop
# entry, AppStream data and manual page valid, the icons in every size, and
# the installed program running from there on a fresh account with no
# update site and no configuration.
# Usage: package_test.sh BUILD_FOLDER SOURCE_FOLDER
set -u
build=$1
source=$2
scratch=$(mktemp -d /tmp/qw-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

mkdir "$scratch/pkg"
if ! cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/pkg" \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  echo "FAIL: cpack could not build the package" >&2
  exit 1
fi
deb=$(ls "$scratch"/pkg/quellwatch_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { echo "FAIL: no package made" >&2; exit 1; }

# The dependencies come from the linked libraries (and the SVG plugin).
depends=$(dpkg-deb -f "$deb" Depends)
for need in libqt6widgets6 libqt6svg6 libc6 libcurl4 libsodium23; do
  case "$depends" in
  *"$need"*) ;;
  *) fail "Depends lacks $need: $depends" ;;
  esac
done

root="$scratch/root"
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb -x" >&2; exit 1; }
id=org.quellwatch.Quellwatch
for file in \
  usr/bin/quellwatch \
  "usr/share/applications/$id.desktop" \
  "usr/share/metainfo/$id.metainfo.xml" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" \
  usr/share/man/man1/quellwatch.1.gz \
  usr/share/doc/quellwatch/examples/headless-service.cfg \
  usr/share/doc/quellwatch/examples/quellwatch.service; do
  [ -f "$root/$file" ] || fail "missing /$file"
done
# Each PNG is drawn at its own size.
for size in 16 22 24 32 48 64 128 256; do
  png="$root/usr/share/icons/hicolor/${size}x${size}/apps/$id.png"
  if [ ! -f "$png" ]; then
    fail "missing ${size}x${size} icon"
    continue
  fi
  # Width and height: bytes 16-23 of the PNG header, big-endian.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4 "x" $7*256+$8}')
  [ "$dims" = "${size}x${size}" ] || fail "${size}x${size} icon is $dims"
done
# The PAM service of run-as commands ships as a conffile, the very file the
# run-as tests log on with.
pam="$root/etc/pam.d/quellwatch"
if [ ! -f "$pam" ]; then
  fail "missing /etc/pam.d/quellwatch"
else
  cmp -s "$pam" "$source/packaging/quellwatch.pam" ||
    fail "/etc/pam.d/quellwatch differs from packaging/quellwatch.pam"
fi
dpkg-deb -e "$deb" "$scratch/control"
grep -qx /etc/pam.d/quellwatch "$scratch/control/conffiles" 2>/dev/null ||
  fail "/etc/pam.d/quellwatch is not a conffile"
# Nothing the program writes ships with it.
[ ! -e "$root/usr/bin/Default.cfg" ] || fail "a Default.cfg is installed"

out=$(desktop-file-validate "$root/usr/share/applications/$id.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
out=$(appstreamcli validate --no-net "$root/usr/share/metainfo/$id.metainfo.xml" 2>&1) ||
  fail "appstreamcli validate: $out"

# The manual page renders without a warning and names every option and
# variable of the program.
page="$scratch/quellwatch.1"
gzip -dc "$root/usr/share/man/man1/quellwatch.1.gz" >"$page"
warnings=$(groff -man -Tutf8 -ww -z "$page" 2>&1)
[ -z "$warnings" ] || fail "groff warns: $warnings"
text=$(MANWIDTH=200 man -l "$page" 2>/dev/null)
for word in --watch --start --check-for-updates --yes --headless --config \
  --report --duration --stop-timeout --format --help --version \
  QUELLWATCH_SITE XDG_CONFIG_HOME NOTIFY_SOCKET WATCHDOG_USEC SIGTERM SIGINT \
  "EXIT STATUS" Default.cfg; do
  case "$text" in
  *"$word"*) ;;
  *) fail "the manual page does not mention $word" ;;
  esac
done
case "$text" in *@*@*) fail "the manual page has an unfilled @...@" ;; esac

# The installed program on a fresh account: no library path needed.
program="$root/usr/bin/quellwatch"
home="$scratch/home"
mkdir -p "$home"
run() {
  env -i PATH=/usr/bin:/bin HOME="$home" "$@"
}
out=$(run "$program" --version 2>&1)
code=$?
[ "$code" = 0 ] || fail "--version exit code $code: $out"
[ "$out" = "Quellwatch $(dpkg-deb -f "$deb" Version)" ] || fail "--version says: $out"

# No update site: one line, exit code 3, nothing written.
out=$(run "$program" --check-for-updates 2>&1)
code=$?
[ "$code" = 3 ] || fail "--check-for-updates without a site: exit code $code"
expected="$(printf 'Error\tQuellwatch:No update site is configured; the update check is skipped.')"
[ "$out" = "$expected" ] || fail "--check-for-updates without a site says: $out"
[ -z "$(ls -A "$home")" ] || fail "--check-for-updates wrote into the home folder"

# The headless mode reads the user's Default.cfg from ~/.config/quellwatch.
mkdir -p "$home/.config/quellwatch" "$scratch/watched"
printf '<Document><WatchDirs Value="%s"/></Document>\n' "$scratch/watched" \
  >"$home/.config/quellwatch/Default.cfg"
run "$program" --headless --duration 2 >"$scratch/changes" 2>"$scratch/errors" &
pid=$!
sleep 0.7
: >"$scratch/watched/new-file"
wait "$pid"
code=$?
[ "$code" = 0 ] || fail "headless run exit code $code: $(cat "$scratch/errors")"
grep -q "Created	$scratch/watched/new-file	" "$scratch/changes" ||
  fail "headless run did not watch the configured folder: $(cat "$scratch/changes" "$scratch/errors")"

[ "$failures" = 0 ] || exit 1
echo "package $(basename "$deb") checked"
