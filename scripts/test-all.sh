#!/usr/bin/env bash
# Builds and runs every test: the fuzz targets for a bounded time each (clang, libFuzzer), a
# compile of the benchmarks, and the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer, GUI tests on Qt's offscreen platform, and a build of the real card's
# kernel module against Debian 12's kernel headers (compiled only, never loaded).
# KELM_FUZZ_SECONDS shortens the fuzz runs for a quick local check (default 60 each).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/install-deps.sh"
kelm_install_packages
kelm_ensure_test_locale

jobs="$(nproc)"
fuzz_seconds="${KELM_FUZZ_SECONDS:-60}"

echo "== Formatting (clang-format, the checked-in .clang-format)"
# The kernel driver follows the kernel's own style, not ours.
git -C "$root" ls-files -z '*.cpp' '*.h' ':!src/hw/kernel/' |
    (cd "$root" && xargs -0 clang-format --dry-run -Werror)

# The clang build compiles every target, windows included, with warnings as errors; its fuzz
# targets then run. The test suite's GCC build below does the same for GCC.
echo "== Fuzz targets (${fuzz_seconds} s each)"
fuzz_build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz_build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELM_GUI=ON -DKELM_TESTS=OFF -DKELM_FUZZ=ON -DKELM_WERROR=ON >/dev/null
cmake --build "$fuzz_build" -j "$jobs"
shopt -s nullglob
for target in "$fuzz_build"/bin/fuzz_*; do
    name="$(basename "$target")"
    corpus="$(mktemp -d)"
    seeds="$root/fuzz/corpus/${name#fuzz_}"
    [ -d "$seeds" ] && cp "$seeds"/* "$corpus"/ 2>/dev/null || true
    echo "-- $name"
    "$target" -max_total_time="$fuzz_seconds" -timeout=10 -print_final_stats=0 "$corpus" \
        >"$fuzz_build/$name.log" 2>&1 || { tail -n 40 "$fuzz_build/$name.log"; exit 1; }
    tail -n 1 "$fuzz_build/$name.log"
    rm -rf "$corpus"
done

echo "== Benchmarks (compiled, not run; see README for running them)"
bench_build="$root/build/bench"
cmake -S "$root" -B "$bench_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DKELM_TESTS=OFF -DKELM_BENCH=ON -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$bench_build" -j "$jobs"

echo "== Install, menu entries, Debian packages and the run command (from the benchmark build)"
bash "$root/scripts/test-install.sh" "$bench_build"

echo "== Kernel module kelm_cs (Debian 12's headers, warnings as errors; compiled, never loaded)"
bash "$root/scripts/build-kernel-module.sh"

echo "== Test suite (AddressSanitizer, UndefinedBehaviorSanitizer)"
test_build="$root/build/test"
cmake -S "$root" -B "$test_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKELM_SANITIZE=ON \
    -DKELM_WERROR=ON >/dev/null
cmake --build "$test_build" -j "$jobs"
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen
cd "$test_build"
ctest --output-on-failure -j "$jobs"
