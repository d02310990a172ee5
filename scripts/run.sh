#!/usr/bin/env bash
# Installs what Scindex needs, builds it, and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display found (DISPLAY and WAYLAND_DISPLAY are empty)."
    echo "run: Scindex is a desktop program; to start it on a virtual screen, run:"
    echo "       xvfb-run -a -s '-screen 0 1280x1024x24' $(pwd)/build/bin/scindex"
    exit 1
fi
exec build/bin/scindex "$@"
