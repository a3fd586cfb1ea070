#!/usr/bin/env bash
# Installs from Debian's packages what the machine lacks: the packages named
# as arguments, or without arguments what the build and the tests need, and
# the German Latin-1 locale that the console tests use.
#   bash tools/install_deps.sh [PACKAGE...]
set -euo pipefail

if [ $# -gt 0 ]; then
  packages=("$@")
else
  packages=(cmake g++ make libgtest-dev libbenchmark-dev libdeflate-dev libbz2-dev zlib1g-dev gzip
            gdal-bin locales time valgrind clang libclang-rt-14-dev util-linux
            pkg-config libproj-dev libhdf5-dev libpng-dev libnetcdf-dev netcdf-bin
            python3-netcdf4 python3-xarray python3-pyproj groff-base)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" > /dev/null 2>&1 || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" > /dev/null
fi
[ $# -gt 0 ] && exit 0
if ! locale -a 2> /dev/null | grep -qix 'de_DE.iso88591'; then
  $sudo localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 || echo "note: de_DE.ISO-8859-1 could not be generated; its test will skip"
fi
