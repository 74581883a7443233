#!/usr/bin/env bash
# Checks that no out-of-line copy of an inline function or template compiled
# with one instruction-set level's flags can stand in for the same function
# of another level, or of the baseline, inside one linked binary. The linker
# keeps one copy of each weak definition and drops the rest, so a template
# instantiated both in an AVX2 unit and in a baseline unit may run AVX2
# instructions on a CPU without them, wherever the baseline code calls it.
# Emulation only catches that on the paths the tests happen to run; this
# looks at every symbol of every binary the build links.
#
# Levels come from the source file names (*_sse3.cc, *_avx2.cc, *_avx512.cc);
# *_sse2.cc is baseline on x86-64.
set -euo pipefail
root="$1"
build="$root/build"
command -v nm >/dev/null || { echo "nm missing (Debian package binutils)"; exit 1; }
command -v ninja >/dev/null || { echo "ninja missing (Debian package ninja-build)"; exit 1; }

level_of() {
  case "$1" in
    *_sse3.cc.o) echo sse3 ;;
    *_avx2.cc.o) echo avx2 ;;
    *_avx512.cc.o) echo avx512 ;;
    *) echo base ;;
  esac
}

mapfile -t rules < <(ninja -C "$build" -t rules | grep -E '^CXX_(EXECUTABLE|SHARED_LIBRARY|SHARED_MODULE)_LINKER__')
[[ ${#rules[@]} -gt 0 ]] || { echo "no link rules found in $build"; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Each binary's objects, then the weak function definitions of every object
# once, as lines "<level> <symbol>".
mapfile -t targets < <(for rule in "${rules[@]}"; do ninja -C "$build" -t targets rule "$rule"; done | sort -u)
[[ ${#targets[@]} -gt 0 ]] || { echo "no linked binaries found in $build"; exit 1; }
for i in "${!targets[@]}"; do
  ninja -C "$build" -t inputs "${targets[$i]}" | grep '\.o$' | sed "s|^\([^/]\)|$build/\1|" | sort -u >"$work/objects.$i"
done
sort -u "$work"/objects.* | while read -r obj; do
  key="${obj//\//_}"
  nm --defined-only "$obj" | awk -v lvl="$(level_of "$obj")" '$2 == "W" { print lvl, $3 }' >"$work/weak.$key"
done

failed=0
for i in "${!targets[@]}"; do
  clashes="$(while read -r obj; do
               cat "$work/weak.${obj//\//_}"
             done <"$work/objects.$i" | sort -u |
             awk '{ levels[$2] = levels[$2] " " $1; count[$2]++ }
                  END { for (s in count) if (count[s] > 1) print s levels[s] }')"
  if [[ -n "$clashes" ]]; then
    failed=1
    echo "${targets[$i]}: functions defined under more than one instruction-set level:"
    printf '%s\n' "$clashes" | head -20 | while read -r sym levels; do
      echo "  $(c++filt "$sym" | cut -c1-160)  [$levels ]"
    done
  fi
done
checked=${#targets[@]}
[[ $checked -gt 0 ]] || { echo "no linked binaries found in $build"; exit 1; }
if [[ $failed -ne 0 ]]; then
  echo "give each level's copies internal linkage (an anonymous namespace, or a template over a type local to that unit)"
  exit 1
fi
echo "vector linkage: $checked binaries, no function shared across instruction-set levels"
