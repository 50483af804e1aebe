#!/usr/bin/env bash
# Configures and builds everything into build/ (the installer lands at build/kestrowan-setup).
# Extra arguments go to cmake's configure step, e.g. -DKW_PRODUCT_KEY=pelora-setup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build build -j"$(nproc)"
