#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the programs need.
set -euo pipefail
pkgs=(build-essential cmake clang ccache libgtest-dev libgmock-dev libbenchmark-dev
      libncurses-dev libsqlite3-dev libcrypt-dev python3-dbf tmux pkg-config
      libfltk1.3-dev xvfb xauth x11-apps libarchive-tools fuse3 libfuse3-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get update -q
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q "${missing[@]}"
fi
