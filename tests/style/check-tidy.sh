#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over every source the
# build checks as it compiles (BUILD_DIR/tidied-sources.txt, written by
# CMake), from scratch: `make tidy`. Any finding fails.
# Usage: check-tidy.sh SOURCE_DIR BUILD_DIR [CLANG_TIDY]
set -euo pipefail
source_dir=$1
build_dir=$2
clang_tidy=${3:-clang-tidy}
if ! command -v "$clang_tidy" >/dev/null; then
  echo "$clang_tidy not found: install the packages of deps/debian-packages.txt" >&2
  exit 1
fi
for needed in compile_commands.json tidied-sources.txt; do
  if [[ ! -f $build_dir/$needed ]]; then
    echo "$build_dir/$needed is missing: configure the build with CMake first" >&2
    exit 1
  fi
done
cd "$source_dir"
mapfile -t files <"$build_dir/tidied-sources.txt"
# Two at a time: the machines have two cores.
printf '%s\n' "${files[@]}" | xargs -P 2 -n 1 "$clang_tidy" -p "$build_dir" --quiet
echo "${#files[@]} files without clang-tidy findings"
