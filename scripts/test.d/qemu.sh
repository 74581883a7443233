#!/usr/bin/env bash
# Runs the test binaries whose code picks kernels by CPU under emulated CPUs
# without AVX-512 (Haswell: AVX2 and FMA) and without AVX (Nehalem), so an
# instruction the CPU lacks would end the run with SIGILL. The module's tests
# (which load the shipped bundle through its C entry points and run audio)
# join the libraries' own, and so do all of the component's tests, whose
# editor picks its shader, vertex stage and row halving by CPU too (its tests
# that attach the editor start their own Xvfb, a native process beside the
# emulated one). Each binary runs in shards, in parallel.
set -euo pipefail
root="$1"
jobs="$2"
build="$root/build"
binaries=(
  quandra/quandra_tests
  ostrel/ostrel_tests
  hollin/hollin_tests
  hollin/hollin_alloc_tests
  plugins/spatial/aurelon/vst3/aurelon_module_tests
  plugins/spatial/aurelon/vst3/aurelon_module_in_place_tests
  plugins/spatial/aurelon/vst3/aurelon_startup_in_place_tests
  plugins/spatial/aurelon/aurelon_tests
)
if ! command -v qemu-x86_64 >/dev/null; then
  echo "qemu-x86_64 missing (Debian package qemu-user)"; exit 1
fi
list=()
for cpu in Haswell Nehalem; do
  for entry in "${binaries[@]}"; do
    bin="${entry%%:*}"
    filter="*"; [[ "$entry" == *:* ]] && filter="${entry#*:}"
    [ -x "$build/$bin" ] || { echo "missing $build/$bin"; exit 1; }
    for ((shard = 0; shard < jobs; shard++)); do list+=("$cpu $bin $shard $filter"); done
  done
done
export build jobs
printf '%s\n' "${list[@]}" | xargs -P "$jobs" -L 1 bash -c '
  cpu=$0; bin=$1; shard=$2; filter=$3
  log=$(mktemp)
  if ! GTEST_TOTAL_SHARDS=$jobs GTEST_SHARD_INDEX=$shard GTEST_FILTER="$filter" \
      qemu-x86_64 -cpu "$cpu" "$build/$bin" >"$log" 2>&1; then
    echo "FAILED under -cpu $cpu: $bin (shard $shard)"; tail -40 "$log"; rm -f "$log"; exit 255
  fi
  rm -f "$log"'
echo "emulated CPUs: all shards passed"
