#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (run as root), and
# those named as arguments (scripts/fuzz.sh adds clang and libFuzzer).
set -euo pipefail

packages=(
    build-essential cmake pkg-config ccache
    juce-modules-source juce-tools
    libasound2-dev libjack-jackd2-dev libx11-dev libxext-dev libxinerama-dev libxrandr-dev
    libxcursor-dev libxcomposite-dev libfreetype-dev libfontconfig1-dev libgl-dev
    libcurl4-openssl-dev ladspa-sdk libexpat1-dev
    # The X server's own pointer and keys for tests that drive the built program (XTest).
    libxtst-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils jackd2 twm openbox
    # FUSE, for tests that need a network share which stops answering (KRStalledShare).
    libfuse3-dev fuse3
    # Typefaces for names in scripts the embedded fonts lack (KRFonts::forText): Greek,
    # Cyrillic, Arabic and Persian; Chinese, Japanese and Korean; emoji, in black and white.
    fonts-dejavu-core fonts-droid-fallback fonts-symbola
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
