#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and -Werror and
# runs every test through CTest; then builds the fuzz targets with clang and gives each a
# brief run on its seed corpus. Extra arguments go to the first ctest call.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

build="$root/build/ci"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKW_SANITIZE=ON -DKW_WERROR=ON -DKW_BUILD_TESTS=ON
cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 "$@")

fuzz="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKW_SANITIZE=ON -DKW_WERROR=ON -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF -DKW_BUILD_FUZZ=ON
cmake --build "$fuzz" --target fuzz_all
(cd "$fuzz" && ctest --output-on-failure -j "$jobs" -L fuzz --timeout 600)
