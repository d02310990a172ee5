#!/usr/bin/env bash
# Builds the Debian package scindex_VERSION_amd64.deb under build-package/ and prints its path.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build-package -DCMAKE_BUILD_TYPE=Release -DSCINDEX_BUILD_TESTS=OFF >&2
(cd build-package && cpack -G DEB >&2)
ls -1 "$PWD"/build-package/scindex_*_amd64.deb | tail -n 1
