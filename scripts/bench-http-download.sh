#!/usr/bin/env bash
# Benchmark (not a test): downloads a large file from nginx on loopback through the HTTP layer's
# downloader (build/tests/httpdownload) and with curl, in turn, several times; prints each run, the
# median throughput of both, their ratio, and the layer's peak resident memory above its idle level.
# Goal: ratio at least 0.8, memory under 64 MiB above idle.
# Environment: RUNS (default 5), SIZE_MIB (default 1024), KW_BUILD_DIR (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
build=${KW_BUILD_DIR:-build}
program="$build/tests/httpdownload"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
command -v curl >/dev/null || { echo "curl is missing" >&2; exit 1; }

source scripts/bench-nginx.sh
work=$(mktemp -d)
trap 'bench_nginx_stop; rm -rf "$work"' EXIT
bench_nginx_start "$work"

layer_rates=()
curl_rates=()
extra_kib=()
for run in $(seq "$RUNS"); do
  rm -f "$work/out.bin"
  start=$(now)
  # The program prints its outcome first and its figures on the last line.
  line=$("$program" "$url" "$work/out.bin" | tail -n 1)
  end=$(now)
  [ "$(md5sum < "$work/out.bin")" = "$digest" ] || { echo "layer download differs from the served file" >&2; exit 1; }
  rate=$(echo "$bytes $start $end" | awk '{printf "%.1f", $1 / ($3 - $2) / 1048576}')
  idle=$(sed -E 's/.*idle_rss_kib=([0-9]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")
  layer_rates+=("$rate")
  extra_kib+=($((peak - idle)))

  rm -f "$work/out.bin"
  start=$(now)
  curl -s -o "$work/out.bin" "$url"
  end=$(now)
  [ "$(md5sum < "$work/out.bin")" = "$digest" ] || { echo "curl download differs from the served file" >&2; exit 1; }
  crate=$(echo "$bytes $start $end" | awk '{printf "%.1f", $1 / ($3 - $2) / 1048576}')
  curl_rates+=("$crate")
  printf 'run %d: layer %s MiB/s (idle %s KiB, peak %s KiB)   curl %s MiB/s\n' "$run" "$rate" "$idle" "$peak" "$crate"
done
rm -f "$work/out.bin"

layer_median=$(printf '%s\n' "${layer_rates[@]}" | median)
curl_median=$(printf '%s\n' "${curl_rates[@]}" | median)
extra_max=$(printf '%s\n' "${extra_kib[@]}" | sort -n | tail -1)
echo "file: $SIZE_MIB MiB, runs: $RUNS"
echo "median throughput: layer $layer_median MiB/s, curl $curl_median MiB/s, ratio $(awk "BEGIN {printf \"%.2f\", $layer_median / $curl_median}") (goal >= 0.80)"
echo "layer peak RSS above idle: $(awk "BEGIN {printf \"%.1f\", $extra_max / 1024}") MiB (largest of the runs; goal < 64 MiB)"
