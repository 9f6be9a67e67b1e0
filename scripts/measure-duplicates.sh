#!/usr/bin/env bash
# What dropping duplicate beacons costs the window, whole process, from its
# start until the last log is decoded and the chart painted
# (bench/vornel_window_start, offscreen platform), each case on this build
# and on an earlier one, in turn round by round:
#   option off (the default), one log of N beacons;
#   option on, the same log (every beacon indexed, none dropped);
#   option on, the log and a copy of it in another folder, as two
#         stations that heard the same pass (N dropped).
# The option is set through a settings folder of the run (XDG_CONFIG_HOME).
# The log comes from vornel-genlog --stamp-every 10. Prints the medians of
# the time to the chart, of the peak resident memory (GNU time) and of the
# longest time the window's timers could not run.
#
# Usage: scripts/measure-duplicates.sh BUILD_DIR BASELINE_BUILD_DIR
# Environment: BEACONS (default 1000000), ROUNDS (default 5, at least 3); TMPDIR where
# the logs go (about 100 MB at a million beacons, removed on exit).
# Needs: bash, awk, GNU time (Debian package time), timeout.
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"

[[ $# -eq 2 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
base=$(folder "$2")
need_programs "vornel_window_start vornel-genlog" \
  "$build/bench/vornel_window_start" "$base/bench/vornel_window_start" "$build/vornel-genlog"
need_gnu_time
beacons=${BEACONS:-1000000}
rounds=$(rounds_from_environment)
export LC_ALL=C QT_QPA_PLATFORM=offscreen

work=$(mktemp -d "${TMPDIR:-/tmp}/measure-duplicates.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/station-a" "$work/station-b" "$work/off/vornel" "$work/on/vornel"
"$build/vornel-genlog" --stamp-every 10 --beacons "$beacons" "$work/station-a/pass.kss" >/dev/null
cp "$work/station-a/pass.kss" "$work/station-b/pass.kss"
printf '[duplicates]\ndrop=false\nwindowMinutes=10\n' >"$work/off/vornel/vornel.conf"
printf '[duplicates]\ndrop=true\nwindowMinutes=10\n' >"$work/on/vornel/vornel.conf"

# run BUILD SETTINGS EXPECTED LOG...: sets chart_ms, gap_ms and peak_mb.
run() {
  local program=$1/bench/vornel_window_start settings=$2 expected=$3 line status=0
  shift 3
  XDG_CONFIG_HOME=$work/$settings timeout 300 /usr/bin/time -f '%M' -o "$work/peak.txt" "$program" "$@" \
    >"$work/out.txt" 2>"$work/err.txt" || status=$?
  ((status == 0)) || { cat "$work/err.txt" >&2; die "the window failed (exit $status)"; }
  line=$(grep '^chart_ms=' "$work/out.txt") || die "no figures from the window"
  [[ $line == *"records=$expected "* ]] || die "expected $expected records: $line"
  chart_ms=$(figure "$line" chart_ms)
  gap_ms=$(figure "$line" longest_gap_ms)
  peak_mb=$(($(cat "$work/peak.txt") / 1024))
}

echo "machine: $(machine)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC'); $beacons beacons a log; $rounds rounds after a warm-up round"

one=("$work/station-a/pass.kss")
two=("$work/station-a/pass.kss" "$work/station-b/pass.kss")
declare -A times peaks gaps
cases=(base off base-on on base-twice twice)
run_case() {
  case $1 in
    base) run "$base" off "$beacons" "${one[@]}" ;;
    base-on) run "$base" on "$beacons" "${one[@]}" ;;
    base-twice) run "$base" on "$beacons" "${two[@]}" ;;
    off) run "$build" off "$beacons" "${one[@]}" ;;
    on) run "$build" on "$beacons" "${one[@]}" ;;
    twice) run "$build" on "$beacons" "${two[@]}" ;;
  esac
}
for ((r = 0; r <= rounds; ++r)); do
  for c in "${cases[@]}"; do
    run_case "$c"
    if ((r > 0)); then
      times[$c]+=" $chart_ms" peaks[$c]+=" $peak_mb" gaps[$c]+=" $gap_ms"
    fi
  done
done
printf '%-52s %18s %12s %16s\n' case "chart-ms (median)" "peak-MB" "longest-gap-ms"
for c in "${cases[@]}"; do
  read -ra t <<<"${times[$c]}"
  read -ra p <<<"${peaks[$c]}"
  read -ra g <<<"${gaps[$c]}"
  case $c in
    base) label="earlier build, option off, one log" ;;
    off) label="this build, option off, one log" ;;
    base-on) label="earlier build, option on, one log" ;;
    on) label="this build, option on, one log" ;;
    base-twice) label="earlier build, option on, the log twice" ;;
    twice) label="this build, option on, the log twice" ;;
  esac
  printf '%-52s %18s %12s %16s   (%s)\n' "$label" "$(median "${t[@]}")" "$(median "${p[@]}")" \
    "$(median "${g[@]}")" "${t[*]}"
done
