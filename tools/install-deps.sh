#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the game need, but
# only those that are missing, so a ready machine pays nothing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev libpugixml-dev
  libcpp-httplib-dev libpng-dev libjpeg62-turbo-dev
  openjdk-17-jdk-headless
  fonts-noto-cjk fonts-dejavu-core
  xvfb xauth xdotool x11-apps bc
  chromium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
