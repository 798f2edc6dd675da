#!/usr/bin/env bash
# Builds the libraries and the examples, and runs them: the host on each library, then the
# bill example of the data framework in a temporary folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

build="$root/build/example"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF
cmake --build "$build"
cmake --build "$build" --target run-example
