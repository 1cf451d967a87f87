#!/usr/bin/env bash
# Installs the Debian packages the engine, its tests and its tools need.
# Idempotent: apt is skipped when every package is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config ccache
  libboost-dev libboost-thread-dev libboost-system-dev libboost-date-time-dev
  libprotobuf-dev protobuf-compiler
  libcurl4-openssl-dev libssl-dev libsqlite3-dev zlib1g-dev libpng-dev libjpeg62-turbo-dev
  libfreetype-dev libcjson-dev
  libglu1-mesa-dev libgles-dev libegl-dev libegl1-mesa-dev libegl-mesa0 libgl1-mesa-dri libgbm-dev
  default-jdk-headless
  fonts-dejavu-core fonts-noto-core
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang libclang-rt-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
