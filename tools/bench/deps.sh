#!/usr/bin/env bash
# Installs the Debian packages the build and the Wine bench need, when any is missing.
set -euo pipefail
# locales-all: tests run programs under a Japanese and an English locale (the UI language under Wine).
# x11-utils: xdpyinfo, which asks whether an X server answers on the user's DISPLAY.
# clang, lld, llvm: the programs are built by a second compiler too. osslsigncode, openssl, 7zip:
# the signing of a release is tested with a certificate made for the test, and the setup unpacked.
packages=(cmake ninja-build g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
          binutils-mingw-w64-x86-64 wine wine64 libwine fonts-wine xvfb xauth x11-utils googletest
          fonts-dejavu-core fonts-liberation fonts-ipafont-gothic fonts-ipaexfont-gothic locales-all
          nsis clang-format clang lld llvm osslsigncode openssl 7zip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing the missing Debian packages (about half a minute): ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  sudo=(sudo)
else
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q >/dev/null
"${sudo[@]}" apt-get install -y -q "${missing[@]}" >/dev/null
