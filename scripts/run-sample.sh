#!/usr/bin/env bash
# Opens the bundled sample log in the window. Without a display (or without
# the window built) it says so in one line and runs the headless exporter on
# a copy of the sample instead, so nothing is written into the source tree.
set -euo pipefail
build_dir=$1
sample=$2
app="$build_dir/vornel"
if [[ -x "$app" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  # The sample's limits beside the program, unless it has limits of its own.
  limits="$(dirname "$sample")/limits.ini"
  if [[ -f $limits && ! -e "$build_dir/limits.ini" ]]; then
    cp "$limits" "$build_dir/limits.ini"
  fi
  exec "$app" "$sample"
fi
if [[ -x "$app" ]]; then
  reason="No display available"
else
  reason="The window is not built (VORNEL_BUILD_UI=OFF)"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-sample.XXXXXX")
cp "$sample" "$work/"
echo "$reason: running the headless exporter on $sample instead (output in $work)."
exec "$build_dir/vornel-export" "$work/$(basename "$sample")"
