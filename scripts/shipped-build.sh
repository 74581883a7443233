# shellcheck shell=bash
# The build type and options of the module that ./scripts/setup installs.
# ./scripts/test builds its main suite with exactly these, so the tests pass
# on what users run. Sourced by both scripts.
shipped_build=(-DCMAKE_BUILD_TYPE=Release)
