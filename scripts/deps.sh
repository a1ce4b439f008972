#!/usr/bin/env bash
# Installs the Debian 12 packages a set of needs requires, when missing.
# Usage: scripts/deps.sh build|test|bench|package ...
set -euo pipefail

build_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6sql6-sqlite qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev
  libgtest-dev libgmock-dev libxcb1-dev libxcb-keysyms1-dev libharfbuzz-dev
  fonts-inter fonts-roboto python3-fonttools libglib2.0-dev)
test_pkgs=(xvfb xauth openbox xdotool xclip trayer imagemagick openssl x11-utils x11-xserver-utils util-linux iproute2 faketime
  clang-14 libclang-rt-14-dev
  dpkg-dev file desktop-file-utils appstream lintian librsvg2-bin
  dbus-daemon dbus-bin python3-dbus python3-gi xfce4-panel at-spi2-core python3-pyatspi
  xdg-desktop-portal xdg-desktop-portal-kde libkf5globalaccel-bin
  gsettings-desktop-schemas gnome-settings-daemon-common gnome-shell-common mutter-common
  gnome-shell mutter gnome-settings-daemon dconf-cli xwayland gir1.2-gtk-3.0)
# CPack's dependency list comes from dpkg-shlibdeps, which reads the binary
# with file.
package_pkgs=(dpkg-dev file)
# Everything the benchmarks and the commands in docs/performance.md use, on
# its own: the compiler and Qt for the benchmark programs (GoogleTest, as a
# configure with the tests on asks for it), the baselines, the desktop
# sandbox of bench/summon.sh and bench/growth.sh, and the profilers the
# findings name.
bench_pkgs=(cmake ninja-build g++ pkg-config qt6-base-dev libqt6sql6-sqlite qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev
  libxcb1-dev libxcb-keysyms1-dev libharfbuzz-dev libglib2.0-dev fonts-inter fonts-roboto python3-fonttools libgtest-dev libgmock-dev
  libbenchmark-dev libmuparser-dev libqalculate-dev libicu-dev hyperfine libxcb-xtest0-dev
  xvfb xauth openbox xdotool trayer openssl x11-utils util-linux iproute2
  linux-perf gdb valgrind strace)

wanted=()
for need in "$@"; do
  case "$need" in
    build) wanted+=("${build_pkgs[@]}") ;;
    test) wanted+=("${test_pkgs[@]}") ;;
    bench) wanted+=("${bench_pkgs[@]}") ;;
    package) wanted+=("${package_pkgs[@]}") ;;
    *) echo "unknown need: $need" >&2; exit 2 ;;
  esac
done

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$pkg")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Another package manager at work (an unattended upgrade, a software
# centre) holds the lock for a while: wait for it, ten minutes at most,
# rather than fail at once.
wait_for_lock=(-o DPkg::Lock::Timeout=600)
"${sudo[@]}" apt-get "${wait_for_lock[@]}" update -qq
"${sudo[@]}" apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
