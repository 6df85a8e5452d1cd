#!/bin/bash
# Builds diskinst and installs the bundled sample distribution the way a user
# would: drive A holds the three sample diskettes (Ctrl-F4 loads the next
# one), drive C is a hard disk in out/drive_c. In a terminal the form asks
# the questions; without one the recorded answers in sample/answers.keys
# drive an unattended install.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build" -j"$(nproc)" --target install_program cfgsave
mkdir -p "$root/out/drive_c"
export DOS_DRIVES="mount A $root/sample/disk1 $root/sample/disk2 $root/sample/disk3 -t floppy
mount C $root/out/drive_c"
cd "$root/sample/disk1"
status=0
if [ -t 0 ] && [ -t 1 ]; then
  "$root/build/install/install" || status=$?
else
  "$root/build/install/install" < "$root/sample/answers.keys" || status=$?
fi
echo
echo "install ended with exit code $status; the installed files are in $root/out/drive_c"
exit $status
