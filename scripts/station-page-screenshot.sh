#!/usr/bin/env bash
# The user guide's picture of vornel-live's status page, as a real headless
# Chromium draws it: four passes of generated beacons over the last hours are
# served on 127.0.0.1 (socat, which then keeps the link open) to vornel-live --http, and the page is taken
# once its chart is drawn.
# Usage: station-page-screenshot.sh BUILD_DIR OUT.png
set -euo pipefail
build_dir=$(realpath "$1")
out=$(realpath -m "$2")
here=$(cd "$(dirname "$0")/.." && pwd)
for program in socat python3 chromium; do
  if ! command -v "$program" >/dev/null; then
    echo "station-page-screenshot: $program is not installed: no picture of the status page" >&2
    exit 77
  fi
done
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

# Four passes of 120 beacons, 90 minutes apart, the last one an hour ago.
start=$(($(date +%s) - 6 * 3600 - 1800))
"$build_dir/vornel-genlog" --beacons 480 --stamps binary --foreign 0 --start "$start" "$work/day.kss" >/dev/null
cat >"$work/limits.ini" <<'LIMITS'
[Batt Voltage]
warn_low = 7.5
warn_high = 8.2
crit_low = 7.2
crit_high = 8.4
[TRX Temperature]
warn_low = 0
warn_high = 28
LIMITS
tnc_port=$(free_port)
socat -u "OPEN:$work/day.kss,rdonly,ignoreeof" "TCP-LISTEN:$tnc_port,bind=127.0.0.1,reuseaddr" &
pids+=($!)
for _ in $(seq 100); do
  ss -ltn "sport = :$tnc_port" | grep -q LISTEN && break
  sleep 0.1
done
"$build_dir/vornel-live" --port "$tnc_port" --record-dir "$work/rec" --limits "$work/limits.ini" \
  --http 0 --min-free-mb 0 2>"$work/live.err" &
pids+=($!)
url=""
for _ in $(seq 300); do
  url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$work/live.err" || true)
  [[ -n $url ]] && grep -q "recording to" "$work/live.err" && break
  sleep 0.1
done
if [[ -z $url ]]; then
  echo "station-page-screenshot: vornel-live did not start:" >&2
  cat "$work/live.err" >&2
  exit 1
fi
sleep 1  # the rest of the passes reach the link
answer=$(printf 'selector 60 #charts .chart canvas\ntext 10 Batt Voltage\nscreenshot %s\nquit\n' "$out" |
  PAGE_SIZE=1100x1300 python3 "$here/tests/live/page_in_chromium.py" "$url")
if [[ $answer != *written* ]]; then
  echo "station-page-screenshot: the page was not drawn: $answer" >&2
  exit 1
fi
echo "$out"
