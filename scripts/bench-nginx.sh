# Sourced by the download benchmarks: a file of SIZE_MIB random MiB served by nginx on loopback.
# After `bench_nginx_start <work folder>`: $url is the file's URL, $bytes its size, $digest its md5sum
# line; `bench_nginx_stop` ends nginx (the caller removes the folder).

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
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$port/" && break
    sleep 0.1
  done
  url="http://127.0.0.1:$port/big.bin"
}

bench_nginx_stop() {
  if [ -n "${bench_nginx_pid:-}" ]; then
    kill "$bench_nginx_pid" 2>/dev/null && wait "$bench_nginx_pid" 2>/dev/null || true
    bench_nginx_pid=""
  fi
}

now() { date +%s.%N; }
median() { sort -g | awk '{v[NR]=$1} END {print (NR%2) ? v[(NR+1)/2] : (v[NR/2]+v[NR/2+1])/2}'; }
