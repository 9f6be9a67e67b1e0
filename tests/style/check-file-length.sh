#!/usr/bin/env bash
# Fails on a source file under src/ longer than 700 lines, naming each: a
# file that long holds more than one job.
# Usage: check-file-length.sh SOURCE_DIR
set -euo pipefail
cd "$1"
limit=700
long=$(find src \( -name '*.cpp' -o -name '*.hpp' -o -name '*.h' \) -exec wc -l {} + |
       awk -v limit="$limit" '$2 != "total" && $1 > limit { print $2 ": " $1 " lines" }')
if [[ -n $long ]]; then
  echo "source files over $limit lines (split them by job):" >&2
  echo "$long" >&2
  exit 1
fi
echo "no source file under src/ over $limit lines"
