#!/bin/bash
# Builds the Debian package of diskinst: a release build of the two programs
# only (no tests, benchmarks or fuzzers), stripped, with the man pages
# compressed and the copyright file in /usr/share/doc/diskinst. The package
# is left in build-package/.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DDISKINST_TESTS=OFF \
  -DDISKINST_BENCH=OFF -DDISKINST_FUZZ=OFF >/dev/null
cmake --build build-package -j"$(nproc)"
(cd build-package && cpack -G DEB >/dev/null)
ls build-package/*.deb
