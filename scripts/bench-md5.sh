#!/usr/bin/env bash
# Benchmark (not a test): the installer's package digest (build/tests/md5file: the package held open and
# hashed through its descriptor, as the installer checks it) against md5sum over one large file, several
# runs each, file already in the page cache. Prints
# each run, the median throughput of each, and the ratio to md5sum, for both ways the installer hashes
# (events handled between blocks, and not) and for Qt's own MD5 over the same blocks.
# Goal: ratio at least 0.95 on both installer paths.
# Environment: RUNS (default 5), SIZE_MIB (default 1024), KW_BUILD_DIR (default build), QT_QPA_PLATFORM
# (default offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
build=${KW_BUILD_DIR:-build}
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
program="$build/tests/md5file"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
file="$work/package.bin"
head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom > "$file"
bytes=$(stat -c %s "$file")
reference=$(md5sum "$file" | cut -d' ' -f1)
cat "$file" > /dev/null # into the page cache

source scripts/bench-median.sh
mibps() { awk -v b="$bytes" -v s="$1" 'BEGIN { printf "%.1f", b / 1048576 / s }'; }

declare -A runs
for ((i = 1; i <= RUNS; i++)); do
  start=$(date +%s.%N)
  md5sum "$file" > /dev/null
  end=$(date +%s.%N)
  runs[md5sum]+="$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') "
  for mode in plain events qt; do
    read -r digest seconds < <("$program" "$file" "$mode" 2>/dev/null)
    [ "$digest" = "$reference" ] || { echo "wrong digest from $mode: $digest (md5sum: $reference)" >&2; exit 1; }
    runs[$mode]+="$seconds "
  done
  echo "run $i: $(for m in md5sum plain events qt; do r=${runs[$m]% }; printf '%s %s s  ' "$m" "${r##* }"; done)" >&2
done

printf '%s MiB, %s runs, median throughput (MiB/s)\n' "$SIZE_MIB" "$RUNS"
base=$(echo "${runs[md5sum]}" | tr ' ' '\n' | grep . | median)
printf '%-34s %8s  %s\n' "md5sum" "$(mibps "$base")" "1.00"
for mode in plain events qt; do
  s=$(echo "${runs[$mode]}" | tr ' ' '\n' | grep . | median)
  case $mode in
    plain) label="held file, no events (plain path)" ;;
    events) label="held file, events between blocks" ;;
    qt) label="QCryptographicHash, 8 KiB blocks" ;;
  esac
  printf '%-34s %8s  %.2f\n' "$label" "$(mibps "$s")" "$(awk -v a="$base" -v b="$s" 'BEGIN { print a / b }')"
done
