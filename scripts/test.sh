#!/usr/bin/env bash
# Runs the whole test suite: brief fuzzing of every outside-input parser (clang, ASan+UBSan),
# the thread-sanitizer stress tests, then every unit, integration and GUI test of the default build
# under a virtual X server. Ends with the CTest summary of the default build. The release archive and the
# Debian package are tested from the default build (cpack strips them); HARMEL_TEST_RELEASE=1 also builds
# the release preset (a second full build) and runs the package tests on its archive and package.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bash scripts/setup.sh
jobs="$(nproc)"

if [ "${HARMEL_SKIP_FUZZ:-0}" != "1" ]; then
  cmake --preset fuzz >/dev/null
  cmake --build --preset fuzz -j "$jobs"
  ctest --preset fuzz -L fuzz
fi

if [ "${HARMEL_SKIP_TSAN:-0}" != "1" ]; then
  cmake --preset tsan >/dev/null
  cmake --build --preset tsan -j "$jobs" --target tsan_tests
  ctest --preset tsan -L tsan --no-tests=ignore
fi

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
xvfb-run -a -s "-screen 0 1600x1200x24" ctest --preset default -j "$jobs"

if [ "${HARMEL_TEST_RELEASE:-0}" = "1" ]; then
  cmake --preset release >/dev/null
  cmake --build --preset release -j "$jobs"
  cpack --preset release
  HARMEL_RELEASE_ARCHIVE="$PWD/build/release/package/$(cd build/release/package && ls Harmel-*-linux-x86_64.tar.gz | head -n 1)" \
  HARMEL_DEBIAN_PACKAGE="$PWD/build/release/package/$(cd build/release/package && ls harmel_*_amd64.deb | head -n 1)" \
    ctest --preset default -R 'ReleaseArchive|DebianPackage'
fi
