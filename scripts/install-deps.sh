#!/usr/bin/env bash
# Installs every Debian package the hub needs to build, run and test.
set -euo pipefail

packages=(
    # build
    cmake g++ make pkg-config git zip unzip
    juce-modules-source
    libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev
    libpng-dev libjpeg-dev
    libcpp-httplib-dev libssl-dev zlib1g-dev libbrotli-dev libsodium-dev
    # tests
    googletest libgtest-dev xvfb xauth openssl
    # benchmarks: the standard tools they are measured against
    curl
    # fonts: Latin and Simplified Chinese
    fonts-dejavu-core fonts-noto-cjk
    # run: opening pages and files
    xdg-utils
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
