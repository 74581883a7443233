#!/usr/bin/env bash
# An independent host loads every built VST3 bundle: Debian's ardour package
# ships a standalone VST3 scanner that opens the module, walks its factory,
# creates each class and lists its buses.
set -euo pipefail
root="$1"
scanner="$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n1 || true)"
if [ -z "$scanner" ]; then
  echo "ardour-vst3-scanner not installed (package ardour)" >&2
  exit 1
fi
libdir="$(dirname "$scanner")"
cache="$(mktemp -d)"
trap 'rm -rf "$cache"' EXIT
found=0
for bundle in "$root"/build/*.vst3; do
  [ -d "$bundle" ] || continue
  found=1
  out="$(XDG_CACHE_HOME="$cache" HOME="$cache" LD_LIBRARY_PATH="$libdir" timeout 120 "$scanner" -v -f "$bundle" 2>&1)" || {
    echo "$out" >&2
    echo "scanner failed on $bundle" >&2
    exit 1
  }
  if ! grep -q "Found Plugin:" <<<"$out"; then
    echo "$out" >&2
    echo "scanner found no classes in $bundle" >&2
    exit 1
  fi
  if [ "$(basename "$bundle")" = "KorvanTest.vst3" ]; then
    for name in "Korvan Test Gain" "Korvan Test Recorder"; do
      grep -q "Found Plugin: $name\$" <<<"$out" || { echo "$out" >&2; echo "missing class $name" >&2; exit 1; }
    done
  fi
  if [ "$(basename "$bundle")" = "Aurelon.vst3" ]; then
    want=$'Found Plugin: Aurelon\nFound Plugin: Aurelon (2007)\nFound Plugin: Aurelon (Retained)'
    [ "$(grep -o "Found Plugin: .*" <<<"$out")" = "$want" ] || { echo "$out" >&2; echo "Aurelon classes not as expected" >&2; exit 1; }
  fi
  grep "Found Plugin:" <<<"$out"
done
[ "$found" = 1 ] || { echo "no VST3 bundle under $root/build" >&2; exit 1; }
