#!/usr/bin/env bash
# Installs the Debian packages listed in deps/debian-packages.txt that are not
# installed yet, enabling a foreign architecture first where a package names
# one (NAME:arm64). Lines marked [amd64] are skipped on other machines.
# Without root it prints the commands to run and fails. Running it again
# installs nothing new.
set -euo pipefail
cd "$(dirname "$0")/.."

machine=$(dpkg --print-architecture)
wanted=()
while read -r name mark; do
  [[ -z $name || $name == \#* ]] && continue
  [[ -n $mark && $mark != "[$machine]" ]] && continue
  wanted+=("$name")
done <deps/debian-packages.txt

# One query for every package: the installed ones print "name:arch ok".
declare -A installed=()
while read -r package arch state; do
  [[ $state == "install ok installed" ]] || continue
  [[ $arch == "$machine" || $arch == all ]] && installed[$package]=1
  installed[$package:$arch]=1
done < <(dpkg-query -W -f='${Package} ${Architecture} ${Status}\n' 2>/dev/null || true)
missing=()
for package in "${wanted[@]}"; do
  [[ -n ${installed[$package]:-} ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

# Architectures the missing packages need that dpkg does not know yet.
new_archs=()
for package in "${missing[@]}"; do
  [[ $package == *:* ]] || continue
  arch=${package##*:}
  [[ $arch == "$machine" ]] && continue
  if ! dpkg --print-foreign-architectures | grep -qx "$arch" &&
     [[ " ${new_archs[*]} " != *" $arch "* ]]; then
    new_archs+=("$arch")
  fi
done

if [[ $(id -u) -ne 0 ]]; then
  echo "Missing packages. Run:" >&2
  for arch in "${new_archs[@]}"; do echo "  sudo dpkg --add-architecture $arch" >&2; done
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
for arch in "${new_archs[@]}"; do
  echo "Adding the package architecture $arch (Debian multiarch)"
  dpkg --add-architecture "$arch"
done
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
