# Sourced by the demo scripts. What a script starts in the background and names with end_on_exit is ended
# on every way out of the script: its end, a failure under `set -e`, Ctrl-C, or the TERM of a time-out.
# No installer or service is then left behind holding the demo's ports, single-instance channel and folders.
kw_started=()

# end_on_exit PID...: ends PID when the script ends.
end_on_exit() {
  kw_started+=("$@")
}

kw_end_started() {
  local pid tries running ending=()
  # Only what is still a job of this script: the id of one that was waited for may be another's by now.
  running=" $(jobs -p | tr '\n' ' ') "
  for pid in "${kw_started[@]}"; do
    case "$running" in *" $pid "*) ending+=("$pid") ;; esac
  done
  for pid in "${ending[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${ending[@]}"; do
    tries=50
    while kill -0 "$pid" 2>/dev/null && [ "$tries" -gt 0 ]; do
      sleep 0.1
      tries=$((tries - 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
  done
}

trap kw_end_started EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
