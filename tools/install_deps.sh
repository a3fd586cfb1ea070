#!/usr/bin/env bash
# Installs from Debian's packages what the build and the tests need and the
# machine lacks, and the German Latin-1 locale that the console tests use.
set -euo pipefail

packages=(cmake g++ make libgtest-dev libbenchmark-dev libdeflate-dev libbz2-dev gzip
          gdal-bin locales time valgrind clang libclang-rt-14-dev util-linux)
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
if ! locale -a 2> /dev/null | grep -qix 'de_DE.iso88591'; then
  $sudo localedef -i de_DE -f ISO-8859-1 de_DE.ISO-8859-1 || echo "note: de_DE.ISO-8859-1 could not be generated; its test will skip"
fi
