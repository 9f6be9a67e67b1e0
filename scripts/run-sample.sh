#!/usr/bin/env bash
# Runs the main job on the bundled sample log: the window where a display is
# available, else the headless exporter.
set -euo pipefail
build_dir=$1
sample=$2
app="$build_dir/src/ui/vornel"
if [[ -x "$app" && ( -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ) ]]; then
  exec "$app" "$sample"
fi
if [[ -x "$app" ]]; then
  echo "No display available: running the headless exporter on $sample instead."
fi
exec "$build_dir/vornel-export" "$sample"
