#!/usr/bin/env bash
# Clang's function sanitizer over the bridge's tests: every call through a
# slot of an object's table (module and test host alike) must reach a
# function of exactly the slot's type, which GCC's sanitizers cannot check.
# Only the bridge's test modules and their hosts are built: the product's
# libraries use constant tables that only GCC evaluates at compile time.
set -euo pipefail
root="$1"
jobs="$2"
build="$root/build-function-types"
gen=(); command -v ninja >/dev/null && gen=(-G Ninja)
command -v clang++ >/dev/null || { echo "clang++ not installed (package clang)" >&2; exit 1; }
runtime="$(dirname "$(clang++ -print-file-name=libclang_rt.ubsan_standalone-x86_64.so)")"
check="-fsanitize=function -fno-sanitize-recover=function"
# The module is a shared library: both sides share the runtime library.
link="$check -shared-libsan -Wl,-rpath,$runtime"
targets=(korvan_vst3_tests korvan_bridge_host_tests korvan_bridge_alloc_tests korvan_bridge_editor_tests)
CC=clang CXX=clang++ cmake -S "$root" -B "$build" "${gen[@]}" -DCMAKE_BUILD_TYPE=Release -DAURELON_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$check -Wno-unknown-warning-option" \
  -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" >/dev/null
cmake --build "$build" -j"$jobs" --target "${targets[@]}"
for target in "${targets[@]}"; do
  bin="$(find "$build" -type f -name "$target" -perm -u+x | head -1)"
  [ -n "$bin" ] || { echo "missing $target"; exit 1; }
  UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" "$bin"
done
