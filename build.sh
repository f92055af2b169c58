#!/usr/bin/env bash
# Installs what Orvex needs on Debian, builds it, and runs it or its tests.
#   bash build.sh run    release build in build/, then starts orvex
#   bash build.sh test   sanitized debug build in build-test/, then every test
set -euo pipefail
cd "$(dirname "$0")"
mode=${1:-run}

packages=(build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev ccache tmux
          fonts-urw-base35 ghostscript imagemagick hp2xx python3 python3-mpmath texlive-latex-base
          texlive-font-utils python3-html5lib
          libx11-dev libxt-dev libxmu-dev libxext-dev libmotif-dev libxft-dev libfontconfig-dev
          xvfb xdotool x11-apps x11-utils xfonts-base xfonts-75dpi xfonts-100dpi)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd=sudo
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)
case "$mode" in
  run)
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVEX_TESTS=OFF
    cmake --build build -j "$jobs"
    if [ -x build/orvex/bin/orvex ]; then
      exec build/orvex/bin/orvex
    fi
    echo "built into build/orvex:"; ls build/orvex/bin
    ;;
  test)
    cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug
    cmake --build build-test -j "$jobs"
    ctest --test-dir build-test --output-on-failure -j "$jobs"
    ;;
  *)
    echo "usage: bash build.sh [run|test]" >&2
    exit 2
    ;;
esac
