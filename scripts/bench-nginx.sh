# Sourced by the download benchmarks: a file of SIZE_MIB random MiB served by nginx on loopback.
# After `bench_nginx_start <work folder>`: $url is the file's URL, $bytes its size, $digest its md5sum
# line; `bench_nginx_stop` ends nginx (the caller removes the folder). Stops the script with a clear error
# when nginx does not answer.

source "$(dirname "${BASH_SOURCE[0]}")/bench-median.sh"

bench_nginx_start() {
  local work=$1
  mkdir -p "$work/www"
  head -c $((SIZE_MIB * 1024 * 1024)) /dev/urandom > "$work/www/big.bin"
  bytes=$(stat -c %s "$work/www/big.bin")
  digest=$(md5sum < "$work/www/big.bin")

  local port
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
  bench_nginx_pid=$!
  local answered=""
  for _ in $(seq 100); do
    if curl -s -o /dev/null "http://127.0.0.1:$port/"; then answered=1; break; fi
    kill -0 "$bench_nginx_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$answered" ]; then
    cat "$work/error.log" >&2 2>/dev/null || true
    bench_nginx_stop
    echo "nginx did not start on 127.0.0.1:$port (its error log is above)" >&2
    exit 1
  fi
  url="http://127.0.0.1:$port/big.bin"
}

bench_nginx_stop() {
  if [ -n "${bench_nginx_pid:-}" ]; then
    kill "$bench_nginx_pid" 2>/dev/null && wait "$bench_nginx_pid" 2>/dev/null || true
    bench_nginx_pid=""
  fi
}

now() { date +%s.%N; }
