#!/usr/bin/env bash
# The demo without a user (run-demo.sh with KW_DEMO_AUTOCLICK=1), on the current X display: starts the demo
# installer, presses "Install" once it shows enabled, and waits for the product start and the installer's
# exit. Usage: demo-autoclick.sh <demo folder> <services log> <build folder> <demo installer> [installer arguments...]
set -euo pipefail
source "$(dirname "$0")/end-on-exit.sh"
root=$1 log=$2 build=$3 installer=$4
shift 4
colour=$(sed -n 's/^install button colour: //p' "$log")
limit=${KW_DEMO_TIMEOUT:-120}

"$installer" "$@" &
pid=$!
end_on_exit "$pid"
# The Install button: 320x40 in the enabled colour (it shows another one while disabled). On a busy
# machine a click can reach the window before it takes input; the installer records each click it takes
# (install_click_install reaches the event log), so a click that left no record is made again.
for attempt in 1 2 3; do
  "$build/tests/pressbutton" "$(basename "$installer")" "$colour" 200 24 "$limit" &
  press=$!
  end_on_exit "$press"
  wait "$press"
  echo "demo: Install pressed"
  clicked=
  for _ in $(seq 1 100); do
    if grep -q '^event: install_click_install' "$log"; then clicked=1; break; fi
    sleep 0.1
  done
  [ -n "$clicked" ] && break
  echo "demo: the press left no install_click_install after 10 s (attempt $attempt)"
done

# The product's executable records each start beside itself.
deadline=$((SECONDS + limit))
until starts=$(find "$root" -name product-starts.txt -print -quit) && [ -n "$starts" ]; do
  if [ "$SECONDS" -ge "$deadline" ]; then echo "demo: the product was not started" >&2; exit 1; fi
  sleep 0.5
done
echo "demo: product started ($(cat "$starts"))"
while kill -0 "$pid" 2>/dev/null; do
  if [ "$SECONDS" -ge "$deadline" ]; then echo "demo: the installer did not end" >&2; exit 1; fi
  sleep 0.5
done
status=0
wait "$pid" || status=$?
echo "demo: installer ended with status $status"
# The disk started empty: the package came from the package server. The client that got its last byte is
# the path that finished the download (the engine's requests carry its own User-Agent, aria2/...), whichever
# path the installer was told to take and whatever failed on the way.
sleep 0.5
if ! grep -q '^package server: last byte to ' "$log"; then
  echo "demo: the package was not downloaded" >&2
  exit 1
fi
case "$(sed -n 's/^package server: last byte to //p' "$log" | tail -n 1)" in
  aria2/*) echo "demo: package downloaded through the download engine" ;;
  *) echo "demo: package downloaded over plain HTTP" ;;
esac
exit "$status"
