#!/usr/bin/env bash
# Installs the Debian packages the build, the app and the tests need; only the missing ones.
set -euo pipefail

packages=(
    # build
    cmake ninja-build g++ pkg-config ccache juce-modules-source
    libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev libxrandr-dev libxrender-dev
    # tests and tools
    googletest libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    # a monospaced face JUCE finds
    fonts-dejavu-core
    # GUI and audio end-to-end tests
    # (python3 decodes the app's saved state, imagemagick takes screenshots)
    xvfb xauth x11-utils xdotool imagemagick python3 jackd2 libjack-jackd2-0 jalv lilv-utils lv2-dev sox
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "Installing missing packages: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
