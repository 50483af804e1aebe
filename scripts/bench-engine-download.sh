#!/usr/bin/env bash
# Benchmark (not a test): downloads a large file from nginx on loopback through the installer's
# in-process download engine, driven over JSON-RPC by Aria2Client (build/tests/enginedownload), and with
# the aria2c program given the same options as the installer's engine has for that download (split 3,
# min-split-size 1M, no file allocation, one connection per server); alternating, several times each.
# Prints each run, the median throughput of both, their ratio and the installer side's peak memory.
# Time is measured around each whole process (start-up and the installer's 500 ms status poll included).
# Goal: ratio at least 1.0 (below 0.95 is a defect).
# Environment: RUNS (default 5), SIZE_MIB (default 1024), BUILD (default build).
set -euo pipefail
cd "$(dirname "$0")/.."
RUNS=${RUNS:-5}
SIZE_MIB=${SIZE_MIB:-1024}
BUILD=${BUILD:-build}
program="$BUILD/tests/enginedownload"
[ -x "$program" ] || { echo "build first: $program is missing" >&2; exit 1; }
command -v aria2c >/dev/null || { echo "aria2c is missing (bash scripts/install-deps.sh)" >&2; exit 1; }

work=$(mktemp -d)
nginx_pid=""
cleanup() {
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/www" "$work/out"
head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
bytes=$(stat -c %s "$work/www/big.bin")
digest=$(md5sum < "$work/www/big.bin")

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/nginx.conf" <<CONF
daemon off;
master_process off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log warn;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path $work/client_body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  default_type application/octet-stream;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$port;
    root $work/www;
    location / { }
  }
}
CONF
/usr/sbin/nginx -p "$work" -c "$work/nginx.conf" -e "$work/error.log" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/" && break
  sleep 0.1
done
url="http://127.0.0.1:$port/big.bin"

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
rate() { echo "$bytes $1 $2" | awk '{printf "%.1f", $1 / ($3 - $2) / 1048576}'; }
check() { [ "$(md5sum < "$work/out/big.bin")" = "$digest" ] || { echo "$1 download differs from the served file" >&2; exit 1; }; }

engine_rates=()
aria2c_rates=()
peaks=()
for run in $(seq "$RUNS"); do
  rm -f "$work/out/big.bin" "$work/out/big.bin.aria2"
  sync
  start=$(now)
  line=$("$program" "$url" "$work/out" big.bin 2>/dev/null)
  end=$(now)
  check engine
  erate=$(rate "$start" "$end")
  idle=$(sed -E 's/.*idle_rss_kib=([0-9]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*peak_rss_kib=([0-9]+).*/\1/' <<<"$line")
  inner=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")
  engine_rates+=("$erate")
  peaks+=("$peak")

  rm -f "$work/out/big.bin" "$work/out/big.bin.aria2"
  sync
  start=$(now)
  aria2c -q --no-conf=true --continue=true --min-split-size=1M --split=3 --max-connection-per-server=1 \
    --file-allocation=none --no-proxy=true -d "$work/out" -o big.bin "$url"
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
