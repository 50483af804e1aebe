#!/usr/bin/env bash
# Builds the installer and starts its demo build (build/<product key>-demo, build/kestrowan-setup-demo by
# default) against local demo services:
# the configuration service, the event log, the product site and the package, all on this machine (the demo
# build names no other host). The services print what they serve and every install event they receive.
# The demo's home, data and temporary folders are under build/demo. Without a display it runs under a
# virtual X server.
#
# The disk starts empty: "Install" downloads the package from the demo package server through the built-in
# download engine, verifies it, runs the fake product's installer, shows the completed window and starts the
# product; the installer then ends by itself.
#
# KW_DEMO_AUTOCLICK=1: nobody at the keyboard. Presses "Install" from outside once it is enabled, then
# waits for the product to be started and the installer to end; exit status 0 when both happened.
# KW_DEMO_FAULTS: options for the demo services, such as a throttled or redirected package.
# Arguments to this script go to the installer (for example -type=1 or -duration=5000).
# KW_DEMO_NO_BUILD=1: use what is built already in KW_BUILD_DIR (default build/; the test suite runs the
# demo this way).
set -euo pipefail
cd "$(dirname "$0")/.."
# Without a display, the whole demo runs under a virtual X server, so that what it starts are its own
# children, each ended by its own process id.
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash scripts/run-demo.sh "$@"
fi
source scripts/end-on-exit.sh
[ "${KW_DEMO_NO_BUILD:-}" = 1 ] || bash scripts/build.sh

build=${KW_BUILD_DIR:-$PWD/build}
# The executables are named after the product key the build was configured with.
product_key=$(sed -n 's/^KW_PRODUCT_KEY:[A-Z]*=//p' "$build/CMakeCache.txt")
installer="$build/$product_key-demo"
root="$build/demo"
rm -rf "$root"
# The demo's own folders stand in for a user's home and temporary folder, which no one else may write to
# whatever the caller's umask (under umask 000 they would be open to all, and the installer rightly refuses
# them); the installer itself then runs under the caller's umask.
caller_umask=$(umask)
umask 022
mkdir -p "$root/home" "$root/data" "$root/tmp" "$root/runtime"
umask "$caller_umask"
chmod 700 "$root/runtime"
export HOME="$root/home" XDG_DATA_HOME="$root/data" TMPDIR="$root/tmp" XDG_RUNTIME_DIR="$root/runtime"
export XDG_CONFIG_HOME="$root/home/.config"
# The installer draws on the X display, where the user (or pressbutton and xdotool) finds its windows,
# whatever platform plug-in the caller's environment names (a test run may say offscreen).
export QT_QPA_PLATFORM=xcb

log="$root/services.log"
# KW_DEMO_FAULTS: package faults for the services to play (see demoservices --help), e.g. "--throttle 200000".
read -r -a faults <<< "${KW_DEMO_FAULTS:-}"
"$build/tests/demoservices" --ca "$root/ca.pem" "${faults[@]}" > "$log" 2>&1 &
services=$!
end_on_exit "$services"
until grep -qx ready "$log"; do
  if ! kill -0 "$services" 2>/dev/null; then cat "$log"; echo "demo services did not start" >&2; exit 1; fi
  sleep 0.1
done
tail -n +1 -f --pid="$services" "$log" &
end_on_exit $!

# The installer trusts the services' certificate authority (OpenSSL's standard variable; the installer's
# Qt network access reads it too).
export SSL_CERT_FILE="$root/ca.pem"

# As root, /opt is writable and would be the install folder: install into the demo folder instead, by
# standing up an earlier installation there (the product executable found on PATH gives the folder).
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 755 -p "$root/installed"
  product=$(sed -n 's/^configuration: .*"appName":"\([^"]*\)".*/\1/p' "$log")
  printf '#!/bin/sh\n' > "$root/installed/$product.exe"
  chmod 755 "$root/installed/$product.exe"
  export PATH="$root/installed:$PATH"
fi

# In the background, so that a signal to this script reaches its trap at once; `wait` gives its status.
if [ "${KW_DEMO_AUTOCLICK:-}" != 1 ]; then
  "$installer" "$@" &
else
  bash scripts/demo-autoclick.sh "$root" "$log" "$build" "$installer" "$@" &
fi
demo=$!
end_on_exit "$demo"
wait "$demo"
