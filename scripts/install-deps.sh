#!/usr/bin/env bash
# Installs every Debian 12 package the program, its tests and its benchmarks need.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libgtk-3-dev
  libsdl2-dev libsdl2-ttf-dev libsdl2-gfx-dev libftgl-dev
  libgl-dev libglu1-mesa-dev libx11-dev
  libopencv-dev libopencv-contrib-dev
  libboost-dev libboost-filesystem-dev
  libsqlite3-dev libcfitsio-dev libtiff-dev libpng-dev
  libturbojpeg0-dev libjpeg-dev libraw-dev libgphoto2-dev
  libuvc-dev libusb-1.0-0-dev libhidapi-dev libcurl4-openssl-dev
  liblog4cpp5-dev libtinyxml-dev libinih-dev zlib1g-dev libbz2-dev
  libdc1394-dev fonts-noto-core
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg fitsverify imagemagick libtiff-tools libxml2-utils pngcheck sqlite3
  xvfb xauth libgl1-mesa-dri xdotool
  iproute2
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
