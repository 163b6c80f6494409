#!/bin/bash
# Installs the Debian 12 packages that the build and the tests need, when any is missing: the 64-bit
# and the 32-bit cross compilers and Wine of both bitnesses (the 32-bit pieces need the i386
# architecture), and for the release the installer's tools (wixl, msitools) and the signing ones
# (osslsigncode, openssl). As root it runs dpkg and apt-get; otherwise it prints the commands to run.
set -euo pipefail
packages=(
  cmake ninja-build python3 clang libclang-rt-14-dev googletest
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix mingw-w64-tools
  wine wine64 wine32:i386 libwine-dev xvfb xauth
  rapidjson-dev libfast-float-dev
  wixl msitools osslsigncode openssl
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
need_i386=false
for p in "${missing[@]}"; do
  [[ $p == *:i386 ]] && need_i386=true
done
if $need_i386 && dpkg --print-foreign-architectures | grep -qx i386; then
  need_i386=false
fi
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $need_i386 && dpkg --add-architecture i386
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "Missing packages. Run as root:"
  $need_i386 && echo "  dpkg --add-architecture i386"
  $need_i386 && echo "  apt-get update"
  echo "  apt-get install -y ${missing[*]}"
  exit 1
fi
