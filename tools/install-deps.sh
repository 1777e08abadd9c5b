#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the game need, but
# only those that are missing, so a ready machine pays nothing.
#
#   tools/install-deps.sh                    the native build's packages
#   tools/install-deps.sh --cross ARCH…      and for each Debian architecture
#                                            (arm64, armhf, i386): its cross
#                                            toolchain, the libraries the
#                                            runner links, for that CPU beside
#                                            the host's, and qemu-user to run it
set -euo pipefail

cross=()
if [ "${1:-}" = "--cross" ]; then
  shift
  cross=("$@")
fi

packages=(
  build-essential cmake ninja-build pkg-config git
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev libsdl2-mixer-dev
  libegl-dev libgles-dev libegl-mesa0
  libcurl4-openssl-dev libsqlite3-dev nlohmann-json3-dev libpugixml-dev
  libcpp-httplib-dev libpng-dev libjpeg62-turbo-dev
  openjdk-17-jdk-headless
  fonts-noto-cjk fonts-dejavu-core
  xvfb xauth xdotool x11-apps bc locales
  chromium
  slurm-wlm munge
)

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"

# The runner's libraries (libcurl for its headers only: it is loaded when a
# request is sent), Debian's cross g++ (whose libstdc++ clang uses too).
added_architecture=0
for arch in "${cross[@]}"; do
  case "$arch" in
    arm64 | armhf | i386) ;;
    *) echo "install-deps: unknown architecture '$arch' (arm64, armhf, i386)" >&2; exit 2 ;;
  esac
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "adding the architecture $arch"
    $sudo dpkg --add-architecture "$arch"
    added_architecture=1
  fi
  packages+=(crossbuild-essential-"$arch" qemu-user)
  for lib in libsqlite3-dev libpugixml-dev libpng-dev libjpeg62-turbo-dev libcurl4-openssl-dev; do
    packages+=("$lib:$arch")
  done
done

# A locale whose decimal point is a comma, for the tests that show numbers
# read and written the same under it; made once, after the packages.
make_comma_locale() {
  locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8' && return 0
  echo "making the locale de_DE.UTF-8"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
}

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ] || [ "$added_architecture" -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  if [ ${#missing[@]} -gt 0 ]; then
    echo "installing: ${missing[*]}"
    $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
fi
make_comma_locale
