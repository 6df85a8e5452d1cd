#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Installs what diskinst needs to build, test and run on a Debian machine.
set -euo pipefail
packages=(
  cmake g++ clang libclang-rt-dev make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libncurses-dev libvterm-dev liblhasa-dev zlib1g-dev libdsk4-dev libunicorn-dev
  unzip zip lhasa mtools dosfstools dosbox nasm bcc elks-libc libdsk-utils genisoimage
  tmux strace file python3 valgrind dpkg-dev lintian bsdutils ncurses-base less parallel
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
