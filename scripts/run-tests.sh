#!/usr/bin/env bash
# Builds everything with AddressSanitizer, UndefinedBehaviorSanitizer and -Werror, with g++
# and then with clang. Every test runs through CTest in the g++ build, those of label
# "network" on the GlusterFS and then the CephFS test bed (tests/support/network-testbed.sh);
# the clang build (the libraries, programs, examples and fuzzers, so clang's warnings hold for
# all of the shipped code) gives each fuzzer a brief run on its seed corpus. Extra arguments go
# to the first ctest call.
#
# The g++ build is the tree's optimized configuration (RelWithDebInfo: -O2): the shipped code
# is compiled as it ships and every program, library and test executable is linked against
# it, so a member template defined in a .cpp file and used from an inline function of a
# header, whose out-of-line copy only an unoptimized build emits, stops the build here. The
# test files themselves compile without optimisation (KW_TESTS_UNOPTIMIZED), which keeps
# them quick to build; each test executable compiles as one unit (KW_TEST_UNITY). The libraries
# share one precompiled header of standard headers there (KW_LIBRARY_PCH); the clang build goes
# without, so every file still compiles with only the headers it includes itself.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
jobs=$(nproc 2>/dev/null || echo 2)

build="$root/build/ci"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_TESTS_UNOPTIMIZED=ON \
  -DKW_SANITIZE=ON -DKW_WERROR=ON -DKW_BUILD_TESTS=ON -DKW_LINE_DEBUG_INFO=ON -DKW_LINKER=lld \
  -DKW_LIBRARY_PCH=ON
cmake --build "$build"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600 -LE network "$@")
# The network tests on two mounts of one shared file system, once on each bed (GlusterFS, then
# CephFS; reported skipped, with the reason, where the machine cannot make a bed).
"$root/tests/support/network-testbed.sh" "$build"

# The same with clang, which also builds the libFuzzer targets: each fuzzer gets a brief run
# on its seed corpus (label "fuzz"). The tests ran under the g++ build already; building and
# running them a second time here would take the command past its time on two cores; so would the
# benchmarks, which the g++ build compiles.
clang_build="$root/build/clang"
CC=clang CXX=clang++ cmake -S "$root" -B "$clang_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DKW_SANITIZE=ON -DKW_WERROR=ON -DKW_BUILD_TESTS=OFF -DKW_BUILD_BENCH=OFF -DKW_BUILD_FUZZ=ON \
  -DKW_LINE_DEBUG_INFO=ON -DKW_LINKER=lld
cmake --build "$clang_build"
(cd "$clang_build" && ctest --output-on-failure -j "$jobs" --timeout 600 -L fuzz)
