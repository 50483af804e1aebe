#!/usr/bin/env bash
# Configures and builds everything into build/ (the installer lands at build/<product key>, by default
# build/kestrowan-setup).
# Extra arguments go to cmake's configure step, e.g. -DKW_PRODUCT_KEY=pelora-setup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# Under CI a compiler warning fails the build, so none lands on main (-DKW_WARNINGS_AS_ERRORS=ON does it here).
werror=(-DKW_WARNINGS_AS_ERRORS=OFF)
if [ "${CI:-}" = true ]; then werror=(-DKW_WARNINGS_AS_ERRORS=ON); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" "$@"
cmake --build build -j"$(nproc)"
