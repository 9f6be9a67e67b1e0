#!/usr/bin/env bash
# Times vornel-export on one core on a synthetic log of a million beacons:
# --csv, --tlm and the default (both), each run three times, with the wall
# time and the peak memory that GNU time reports.
# Usage: scripts/measure-export.sh [BUILD_DIR] [BEACONS]
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build}
beacons=${2:-1000000}
for tool in "$build_dir/vornel-export" "$build_dir/vornel-genlog"; do
  if [[ ! -x $tool ]]; then
    echo "$tool not found: build first (make build, or cmake --build $build_dir)" >&2
    exit 1
  fi
done
if [[ ! -x /usr/bin/time ]]; then
  echo "/usr/bin/time not found: install the Debian package time" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
log="$work/pass.kss"
"$build_dir/vornel-genlog" --beacons "$beacons" "$log" >/dev/null
echo "log: $beacons beacons, $(stat -c %s "$log") bytes; one core (taskset -c 0), C locale"
printf '%-10s %10s %10s %14s\n' options wall-s cpu-s peak-MiB

for options in --csv --tlm ""; do
  for _ in 1 2 3; do
    rm -f "$work/pass.csv" "$work/pass.tlm"
    # shellcheck disable=SC2086  # the empty option set is no argument at all
    LC_ALL=C taskset -c 0 /usr/bin/time -f '%e %U %S %M' -o "$work/time.txt" \
      "$build_dir/vornel-export" $options "$log" >/dev/null
    read -r wall user system peakKb <"$work/time.txt"
    cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
    peak=$(awk -v k="$peakKb" 'BEGIN { printf "%.1f", k / 1024 }')
    printf '%-10s %10s %10s %14s\n' "${options:-default}" "$wall" "$cpu" "$peak"
  done
done
