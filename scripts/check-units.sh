#!/usr/bin/env bash
# Checks the systemd units of vornel-live with systemd-analyze verify: the
# user unit and the system-wide template (as an instance), each pointing at
# the vornel-live of a build, since verify also checks that the program
# exists. Any complaint fails. Exits 77 (skipped) where systemd-analyze is
# missing.
# Usage: check-units.sh RESOURCES_DIR VORNEL_LIVE
set -euo pipefail
resources=$1
program=$(realpath "$2")
if ! command -v systemd-analyze >/dev/null; then
  echo "skipped: systemd-analyze is not installed (no systemd here)"
  exit 77
fi
[[ -x $program ]] || { echo "$program: no such program" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/vornel-units.XXXXXX")
trap 'rm -rf "$work"' EXIT

failures=0
for unit in vornel-live.service vornel-live@.service; do
  instance=${unit/@/@station}
  sed "s#^ExecStart=/usr/bin/vornel-live#ExecStart=$program#" "$resources/$unit" >"$work/$instance"
  if ! grep -q "^ExecStart=$program\$" "$work/$instance"; then
    echo "$unit: no ExecStart=/usr/bin/vornel-live line" >&2
    failures=$((failures + 1))
    continue
  fi
  # verify exits 0 on unknown keys and bad values and only says so.
  complaints=$(systemd-analyze verify --man=no "$work/$instance" 2>&1) || true
  if [[ -n $complaints ]]; then
    echo "$unit: $complaints" >&2
    failures=$((failures + 1))
  else
    echo "ok: $unit"
  fi
done
exit $((failures > 0))
