#!/usr/bin/env bash
# Unpacks the Debian package of a build into a throw-away root and runs the
# installed tools from there: the help text, and the export of the installed
# sample, compared with what the build's own vornel-export writes. A package
# of another architecture (arm64) runs under qemu-user and is compared with
# REFERENCE_BUILD_DIR's tool (this machine's build).
# Usage: package-test.sh BUILD_DIR [REFERENCE_BUILD_DIR]
set -euo pipefail
build_dir=$(realpath "$1")
reference_dir=$(realpath "${2:-$1}")
deb=$(ls -t "$build_dir"/vornel_*.deb | head -n 1)
deb_arch=$(dpkg-deb -f "$deb" Architecture)
run=()
if [[ $deb_arch != "$(dpkg --print-architecture)" ]]; then
  case $deb_arch in
    arm64) run=(qemu-aarch64 -L /) ;;  # multiarch's loader: see arm64-test.sh
    *) echo "package-test: no way to run a $deb_arch package here" >&2; exit 1 ;;
  esac
  command -v "${run[0]}" >/dev/null || { echo "${run[0]} not found: install the packages of deps/debian-packages.txt" >&2; exit 1; }
fi
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg -x "$deb" "$root"
passes=0
failures=0
check() {
  if [[ $2 == ok ]]; then
    echo "ok: $1"
    passes=$((passes + 1))
  else
    echo "FAILED: $1" >&2
    failures=$((failures + 1))
  fi
}

[[ -x $root/usr/bin/vornel && -x $root/usr/bin/vornel-export && -x $root/usr/bin/vornel-genlog &&
   -x $root/usr/bin/vornel-merge && -x $root/usr/bin/vornel-live && -x $root/usr/bin/vornel-upload &&
   -x $root/usr/bin/vornel-report ]] &&
  result=ok || result=no
check "the window and the command-line tools in /usr/bin" $result
for file in usr/share/applications/vornel.desktop usr/share/icons/hicolor/256x256/apps/vornel.png \
            usr/share/icons/hicolor/scalable/apps/vornel.svg usr/share/doc/vornel/examples/conf.ini usr/share/doc/vornel/examples/live.conf \
            usr/share/doc/vornel/examples/sample.kss usr/share/man/man1/vornel-export.1.gz \
            usr/share/man/man1/vornel-genlog.1.gz usr/share/man/man1/vornel-merge.1.gz \
            usr/share/man/man1/vornel-live.1.gz usr/share/man/man1/vornel-upload.1.gz usr/share/man/man1/vornel-report.1.gz \
            usr/lib/systemd/user/vornel-live.service usr/lib/systemd/system/vornel-live@.service; do
  [[ -s $root/$file ]] && result=ok || result=no
  check "/$file" $result
done
depends=$(dpkg-deb -f "$deb" Depends)
[[ $depends == *libqt6widgets6* && $depends == *libc6* && $depends == *libssl3* ]] && result=ok || result=no
check "Depends: $depends" $result

machine=$(LC_ALL=C readelf -h "$root/usr/bin/vornel" | sed -n 's/^ *Machine: *//p')
case $deb_arch in
  arm64) [[ $machine == AArch64 ]] && result=ok || result=no ;;
  amd64) [[ $machine == *X86-64* ]] && result=ok || result=no ;;
  *) result=ok ;;
esac
check "$deb_arch package, programs built for $machine" $result

# The installed tool runs from the throw-away root and writes what the build's tool writes.
help=$(LC_ALL=C "${run[@]}" "$root/usr/bin/vornel-export" --help)
[[ $help == "Usage: vornel-export "* ]] && result=ok || result=no
check "vornel-export --help" $result
help=$(LC_ALL=C QT_QPA_PLATFORM=offscreen "${run[@]}" "$root/usr/bin/vornel-live" --help)
[[ $help == "Usage: vornel-live "* ]] && result=ok || result=no
check "vornel-live --help" $result
help=$(LC_ALL=C QT_QPA_PLATFORM=offscreen "${run[@]}" "$root/usr/bin/vornel-upload" --help)
[[ $help == "Usage: vornel-upload "* ]] && result=ok || result=no
check "vornel-upload --help" $result
work=$(mktemp -d -p "$root")
mkdir "$work/installed" "$work/built"
cp "$root/usr/share/doc/vornel/examples/sample.kss" "$work/installed/"
cp "$root/usr/share/doc/vornel/examples/sample.kss" "$work/built/"
LC_ALL=C "${run[@]}" "$root/usr/bin/vornel-export" "$work/installed/sample.kss" >"$work/installed.out"
LC_ALL=C "$reference_dir/vornel-export" "$work/built/sample.kss" >/dev/null
cmp -s "$work/installed/sample.csv" "$work/built/sample.csv" &&
  cmp -s "$work/installed/sample.tlm" "$work/built/sample.tlm" && result=ok || result=no
check "the installed sample exported as the build's tool exports it" $result
[[ $(cat "$work/installed.out") == "$work/installed/sample.csv has been written"* ]] && result=ok || result=no
check "its status text" $result

echo "package: $passes passed, $failures failed"
exit $((failures > 0))
