#!/usr/bin/env bash
# The packed shaders promise the portable shader's bytes, so no multiply and
# add of theirs may be fused: the AVX2 level is compiled with -mfma, and
# -ffp-contract=off does not stop every pass of GCC from fusing. Fails when
# a member of the library (its object file name) holds a fused instruction.
set -euo pipefail
lib="$(realpath "$1")"
shift
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
for member in "$@"; do
  listing="$(cd "$scratch" && ar x "$lib" "$member" && objdump -d "$member")"
  if [ -z "$listing" ]; then
    echo "$member: not in $lib" >&2
    exit 1
  fi
  if grep -E 'vf(n)?m(add|sub)' <<<"$listing" >&2; then
    echo "$member: fused multiply-add above" >&2
    exit 1
  fi
done
echo "no fused multiply-add in $*"
