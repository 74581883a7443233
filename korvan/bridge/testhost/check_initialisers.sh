#!/usr/bin/env bash
# Start-up runs in place, before the module's dynamic initialisers, when its
# thread cannot be created; so only files whose dynamically initialised
# values start-up never reads may have any. Those listed here hold error
# values of building processors, parameters, buses, states, convolvers and
# resource paths, and the editor's tables, none of which start-up does.
# (A sanitizer's own initialisers carry a priority, a number, in their names.)
set -euo pipefail
lib="$1"
allowed=(bundledata.cc bus.cc editor_model.cc hooks.cc param.cc partitioned.cc pixfmt.cc programbank.cc state.cc
  stream.cc window.cc x11.cc)
symbols="$(nm "$lib")"
[ -n "$symbols" ] || { echo "no symbols in $lib" >&2; exit 1; }
found="$(awk '{print $NF}' <<<"$symbols" | sed -n 's/^_GLOBAL__sub_I_\([A-Za-z_][^.]*\.cc\)$/\1/p' | sort -u)"
bad=0
for file in $found; do
  if [[ " ${allowed[*]} " != *" $file "* ]]; then
    echo "dynamic initialiser in $file, which start-up may read before it runs" >&2
    bad=1
  fi
done
[ "$bad" = 0 ] || exit 1
echo "dynamic initialisers only in: $(echo $found)"
