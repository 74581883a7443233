#!/usr/bin/env bash
# The module exports exactly the three VST3 entry points and is marked never
# to be unloaded.
set -euo pipefail
lib="$1"
exports="$(nm -D --defined-only "$lib" | awk '{print $3}' | sort | tr '\n' ' ')"
if [ "$exports" != "GetPluginFactory ModuleEntry ModuleExit " ]; then
  echo "unexpected exports: $exports" >&2
  exit 1
fi
if ! readelf -d "$lib" | grep -q 'Flags:.*NODELETE'; then
  echo "module is not marked NODELETE" >&2
  readelf -d "$lib" >&2
  exit 1
fi
echo "exports and NODELETE ok"
