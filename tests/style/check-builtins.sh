#!/usr/bin/env bash
# Fails when a compiler built-in (__builtin_...) is named anywhere under src/
# but in src/common/prefetch.hpp, the one portable wrapper: other compilers
# (MSVC) have none of them. Names each offending file and line.
# Usage: check-builtins.sh SOURCE_DIR
set -euo pipefail
cd "$1"
allowed=src/common/prefetch.hpp
found=$(grep -rnI '__builtin_' src | grep -v "^$allowed:" || true)
if [[ -n $found ]]; then
  echo "compiler built-ins outside $allowed (use its portable helpers):" >&2
  echo "$found" >&2
  exit 1
fi
echo "no compiler built-ins under src/ outside $allowed"
