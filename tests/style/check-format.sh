#!/usr/bin/env bash
# Fails when a tracked C++ source is not formatted as .clang-format says.
# Usage: check-format.sh SOURCE_DIR [CLANG_FORMAT]
set -euo pipefail
source_dir=$1
clang_format=${2:-clang-format}
cd "$source_dir"
if ! command -v "$clang_format" >/dev/null; then
  echo "$clang_format not found: install the packages of deps/debian-packages.txt" >&2
  exit 1
fi

files=()
if listed=$(git ls-files '*.cpp' '*.hpp' 2>/dev/null) && [[ -n $listed ]]; then
  while IFS= read -r file; do
    [[ -f $file ]] && files+=("$file")
  done <<<"$listed"
else
  # Not a git checkout (a source archive): every source outside the builds.
  while IFS= read -r file; do
    files+=("$file")
  done < <(find . -path './build*' -prune -o \( -name '*.cpp' -o -name '*.hpp' \) -print | sort)
fi
if [[ ${#files[@]} -eq 0 ]]; then
  echo "no C++ sources found in $source_dir" >&2
  exit 1
fi
"$clang_format" --dry-run --Werror "${files[@]}"
echo "${#files[@]} files formatted as .clang-format says"
