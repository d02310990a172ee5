#!/usr/bin/env bash
# Installs everything Scindex needs to build, run, test and benchmark on Debian 12.
# Idempotent and non-interactive: packages already present are left as they are.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
    libpoppler-qt6-dev libpoppler-private-dev libqpdf-dev libpng-dev libjpeg-dev zlib1g-dev
    libtesseract-dev tesseract-ocr-eng tesseract-ocr-osd
    libzxing-dev
    fonts-dejavu-core
    xvfb xauth
    clang-format
    poppler-utils qpdf groff
    dpkg-dev file lintian
    parallel
)

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "install-deps: all packages present"
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
