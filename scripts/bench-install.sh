#!/usr/bin/env bash
# Benchmark (not a test): the time from "Install" to the start of the package's installer, from an empty
# download folder, with a large package served by nginx on loopback, on both download paths (the built-in
# engine, and plain HTTP as with -type=1), next to the same work done by the reference tools: "aria2c download
# + md5sum" (aria2c with the engine's options for this download) and "curl download + md5sum". Runs
# alternate; prints each run and the medians, and each path's ratio to its reference.
# The installer side (build/tests/installbench) is timed inside the process from the click to the moment the
# package is started: probe, space check, download, MD5 and the installer-run thread's start are included.
# Goal: each ratio at most 1.10.
# Environment: RUNS (default 5), SIZE_MIB (default 512), KW_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-512}
build=${KW_BUILD_DIR:-build}
program="$build/tests/installbench"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
for tool in aria2c curl md5sum xvfb-run; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done

source scripts/bench-nginx.sh
work=$(mktemp -d)
# Downloads land in memory (tmpfs) when there is room, so that the disk's write-back of earlier runs does
# not weigh on later ones.
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d -p "$work")
trap 'bench_nginx_stop; rm -rf "$work" "$out"' EXIT
bench_nginx_start "$work"
md5=${digest%% *}

# The installer's folders: downloads under $out, the install folder from a product found on PATH (so that
# nothing lands in /opt), the marker and settings under $work.
mkdir -p "$work/installed" "$work/data" "$work/home"
printf '#!/bin/sh\n' > "$work/installed/Kestrowan.exe"
chmod 755 "$work/installed/Kestrowan.exe"

installer() {
  rm -rf "$out/tmp"
  mkdir -p "$out/tmp"
  env TMPDIR="$out/tmp" XDG_DATA_HOME="$work/data" HOME="$work/home" PATH="$work/installed:$PATH" \
    QT_LOGGING_RULES="*.debug=true" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "$program" "$url" "$md5" "$1" 2>/dev/null \
    | sed -n 's/^seconds=//p'
}

elapsed() { awk "BEGIN {printf \"%.3f\", $2 - $1}"; }

reference_aria2c() {
  rm -f "$out/ref.bin" "$out/ref.bin.aria2"
  local start end
  start=$(now)
  aria2c -q --no-conf=true --continue=true --min-split-size=1M --split=3 --max-connection-per-server=1 \
    --file-allocation=none --no-proxy=true -d "$out" -o ref.bin "$url"
  [ "$(md5sum < "$out/ref.bin")" = "$digest" ] || { echo "aria2c download differs" >&2; exit 1; }
  end=$(now)
  elapsed "$start" "$end"
}

reference_curl() {
  rm -f "$out/ref.bin"
  local start end
  start=$(now)
  curl -s -o "$out/ref.bin" "$url"
  [ "$(md5sum < "$out/ref.bin")" = "$digest" ] || { echo "curl download differs" >&2; exit 1; }
  end=$(now)
  elapsed "$start" "$end"
}

engine_times=() aria2c_times=() plain_times=() curl_times=()
for run in $(seq "$RUNS"); do
  e=$(installer engine); [ -n "$e" ] || { echo "the installer did not reach its installer start (engine)" >&2; exit 1; }
  a=$(reference_aria2c)
  p=$(installer plain); [ -n "$p" ] || { echo "the installer did not reach its installer start (plain)" >&2; exit 1; }
  c=$(reference_curl)
  rm -f "$out/ref.bin"
  engine_times+=("$e") aria2c_times+=("$a") plain_times+=("$p") curl_times+=("$c")
  printf 'run %d: engine path %s s, aria2c+md5sum %s s, plain path %s s, curl+md5sum %s s\n' "$run" "$e" "$a" "$p" "$c"
done

m() { printf '%s\n' "$@" | median; }
em=$(m "${engine_times[@]}") am=$(m "${aria2c_times[@]}") pm=$(m "${plain_times[@]}") cm=$(m "${curl_times[@]}")
echo "package: $SIZE_MIB MiB, runs: $RUNS each (medians, seconds from Install to the installer's start)"
printf '  engine path %s   aria2c + md5sum %s   ratio %s (goal <= 1.10)\n' "$em" "$am" "$(awk "BEGIN {printf \"%.2f\", $em / $am}")"
printf '  plain path  %s   curl + md5sum   %s   ratio %s (goal <= 1.10)\n' "$pm" "$cm" "$(awk "BEGIN {printf \"%.2f\", $pm / $cm}")"
