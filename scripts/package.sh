#!/usr/bin/env bash
# Builds the Debian package of the panel and the simulated instrument:
#   bash scripts/package.sh      ->  build/morvane-panel_<version>_<arch>.deb
# Install it with: apt-get install ./build/morvane-panel_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target morvane-panel morvane-cli morvane-sim
# morvane-cli's manual page (help2man, which setup.sh installs).
cmake --build build -j"$(nproc)" --target morvane-cli-man
cd build
cpack -G DEB
ls -1 "$PWD"/morvane-panel_*.deb
