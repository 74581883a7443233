#!/usr/bin/env bash
# ThreadSanitizer build of the tests that share objects between threads. Only
# the listed binaries are built, and only their concurrency tests run.
set -euo pipefail
root="$1"
jobs="$2"
build="$root/build-tsan"
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
# target | gtest filter
suites=(
  "quandra_tests|*SharedByThreads*:*Concurrent*"
  "programbank_tests|*NeverTorn*"
  "korvan_plugin_tests|Concurrency.*"
  "aurelon_tests|*Concurrent*"
  "korvan_bridge_host_tests|Threads.*"
)
cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELON_TSAN=ON -DAURELON_BENCH=OFF >/dev/null
targets=()
for s in "${suites[@]}"; do targets+=("${s%%|*}"); done
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
for s in "${suites[@]}"; do
  target="${s%%|*}"
  filter="${s#*|}"
  bin="$(find "$build" -type f -name "$target" -perm -u+x | head -1)"
  [ -n "$bin" ] || { echo "missing $target"; exit 1; }
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "$bin" --gtest_filter="$filter"
done
