#!/usr/bin/env bash
# Builds Orvanta's Debian package with CPack and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build package
dir=build-deb
# Debian's own optimisation and hardening flags, as its archive builds use.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANTA_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target orvanta orvanta_packaging_files >&2
log=$(cd "$dir" && cpack -G DEB)
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")
[[ -f "$deb" ]] || { echo "$log" >&2; exit 1; }
echo "$deb"
