#!/usr/bin/env bash
# Builds the installer and starts it. Without a display it runs under a virtual X server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" build/kestrowan-setup "$@"
fi
exec build/kestrowan-setup "$@"
