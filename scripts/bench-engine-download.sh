#!/usr/bin/env bash
# Benchmark (not a test): downloads a large file from nginx on loopback through the installer's
# in-process download engine, driven over JSON-RPC by Aria2Client (build/tests/enginedownload), and with
# the aria2c program given the same options as the installer's engine has for that download (split 3,
# min-split-size 1M, no file allocation, one connection per server); alternating, several times each.
# Prints each run, the median throughput of both, their ratio and the installer side's peak memory.
# Time is measured around each whole process (start-up and the installer's 500 ms status poll included).
# Goal: ratio at least 1.0 (below 0.95 is a defect).
# Environment: RUNS (default 5), SIZE_MIB (default 1024), KW_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
build=${KW_BUILD_DIR:-build}
program="$build/tests/enginedownload"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
command -v aria2c >/dev/null || { echo "aria2c is missing (bash scripts/install-deps.sh)" >&2; exit 1; }

source scripts/bench-nginx.sh
work=$(mktemp -d)
# Downloads land in memory (tmpfs) when there is room, so that the disk's write-back of earlier runs
# does not weigh on later ones.
out=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d -p "$work")
trap 'bench_nginx_stop; rm -rf "$work" "$out"' EXIT
bench_nginx_start "$work"

rate() { echo "$bytes $1 $2" | awk '{printf "%.1f", $1 / ($3 - $2) / 1048576}'; }
check() { [ "$(md5sum < "$out/big.bin")" = "$digest" ] || { echo "$1 download differs from the served file" >&2; exit 1; }; }

engine_rates=()
aria2c_rates=()
peaks=()
for run in $(seq "$RUNS"); do
  rm -f "$out/big.bin" "$out/big.bin.aria2"
  start=$(now)
  line=$("$program" "$url" "$out" big.bin 2>/dev/null)
  end=$(now)
  check engine
  erate=$(rate "$start" "$end")
  idle=$(sed -E 's/.*idle_rss_kib=([0-9]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")
  inner=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")
  engine_rates+=("$erate")
  peaks+=("$peak")

  rm -f "$out/big.bin" "$out/big.bin.aria2"
  start=$(now)
  aria2c -q --no-conf=true --continue=true --min-split-size=1M --split=3 --max-connection-per-server=1 \
    --file-allocation=none --no-proxy=true -d "$out" -o big.bin "$url"
  end=$(now)
  check aria2c
  arate=$(rate "$start" "$end")
  aria2c_rates+=("$arate")
  printf 'run %d: in-process engine %s MiB/s (%s s from request to "complete" report; idle %s KiB, peak %s KiB)   aria2c %s MiB/s\n' \
    "$run" "$erate" "$inner" "$idle" "$peak" "$arate"
done

engine_median=$(printf '%s\n' "${engine_rates[@]}" | median)
aria2c_median=$(printf '%s\n' "${aria2c_rates[@]}" | median)
peak_max=$(printf '%s\n' "${peaks[@]}" | sort -n | tail -1)
echo "file: $SIZE_MIB MiB, runs: $RUNS each"
echo "median throughput: in-process engine $engine_median MiB/s, aria2c $aria2c_median MiB/s," \
  "ratio $(awk "BEGIN {printf \"%.2f\", $engine_median / $aria2c_median}") (goal >= 1.00)"
echo "installer side peak RSS: $(awk "BEGIN {printf \"%.1f\", $peak_max / 1024}") MiB (largest of the runs)"
