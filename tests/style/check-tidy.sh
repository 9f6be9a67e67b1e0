#!/usr/bin/env bash
# Runs clang-tidy with the repository's .clang-tidy over the sources that use
# the standard library only; any finding fails. The Qt sources are held to
# the compiler's warnings.
# Usage: check-tidy.sh SOURCE_DIR BUILD_DIR [CLANG_TIDY]
set -euo pipefail
source_dir=$1
build_dir=$2
clang_tidy=${3:-clang-tidy}
if ! command -v "$clang_tidy" >/dev/null; then
  echo "$clang_tidy not found: install the packages of deps/debian-packages.txt" >&2
  exit 1
fi
if [[ ! -f $build_dir/compile_commands.json ]]; then
  echo "$build_dir/compile_commands.json is missing: configure the build with CMake first" >&2
  exit 1
fi
cd "$source_dir"
files=()
for file in src/{common,kiss,store,config,alarms,analysis,export,report,forward/queue,live/session,tools}/*.cpp \
            src/forward/http/server_answer.cpp \
            src/ui/main_window/chart_series.cpp bench/merge_logs.cpp; do
  # The window program's main is all Qt.
  [[ $file == src/tools/vornel.cpp ]] || files+=("$file")
done
# Two at a time: the machines have two cores.
printf '%s\n' "${files[@]}" | xargs -P 2 -n 1 "$clang_tidy" -p "$build_dir" --quiet
echo "${#files[@]} files without clang-tidy findings"
