#!/usr/bin/env bash
# The live link over loopback TCP, whole processes side by side, ROUNDS
# rounds (default 3) taken in turn:
#   drain          a bare QTcpSocket reading the flood: the loopback ceiling
#   headless       the link recording and decoding, no window
#   window         the window (offscreen) holding 1,000,000 records
#   window-paced   the same at 50,000 beacons a second, each stamped when sent
#   serial-headless, serial-window   headless and window over a pseudo-terminal
# Usage: scripts/measure-live.sh BUILD_DIR [FRAMES] [ROUNDS]
set -euo pipefail
# shellcheck source=measure-common.sh
. "$(dirname "$0")/measure-common.sh"
[[ $# -ge 1 && $# -le 3 && $1 != -h && $1 != --help ]] || usage
build=$(folder "$1")
frames=${2:-500000}
rounds=${3:-3}
bench=$build/bench/vornel_live_bench
need_programs vornel_live_bench "$bench"
export QT_QPA_PLATFORM=offscreen
for ((round = 1; round <= rounds; ++round)); do
  "$bench" drain "$frames" 2>/dev/null
  "$bench" headless "$frames" 2>/dev/null
  "$bench" window "$frames" 2>/dev/null
  "$bench" window "$frames" 50000 2>/dev/null
  "$bench" serial-headless "$frames" 2>/dev/null
  "$bench" serial-window "$frames" 2>/dev/null
done
