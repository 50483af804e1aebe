#!/usr/bin/env bash
# Builds everything with ThreadSanitizer into build-tsan/ (or KW_BUILD_DIR) and runs the thread-heavy tests
# there. Tests that start the installer start build-tsan's executables, so those run instrumented too.
# A test fails only for its own checks; every report lands in <build>/tsan/report.<pid>, and the last lines
# count them and list the files that hold one.
# The suite uses fixed ports, /tmp and process names: run it in namespaces of its own, as root:
#   unshare -mnpf --mount-proc bash -c 'mount -t tmpfs tmpfs /tmp; ip link set lo up; bash scripts/tsan.sh'
# Extra arguments go to ctest (e.g. -R '^eventrecord$').
# Qt and libaria2 are not instrumented: the sanitizer cannot see their locks, so hand-overs inside Qt
# (posted events, QNetworkAccessManager's thread, the glib dispatcher) are reported as races there. Now and
# then a program forked from an instrumented process hangs before exec, inside the sanitizer's own runtime
# (a lock another thread held at the fork): the test then runs into ctest's limit, and a second run is clean.
set -euo pipefail
cd "$(dirname "$0")/.."
KW_BUILD_DIR="${KW_BUILD_DIR:-build-tsan}"
cmake -S . -B "$KW_BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKW_SANITIZE_THREAD=ON
cmake --build "$KW_BUILD_DIR" -j"$(nproc)"

reports="$(cd "$KW_BUILD_DIR" && pwd)/tsan"
rm -rf "$reports"
mkdir -p "$reports"
tests='^(eventrecord|eventrecordabandon|eventrecordstop|enginestart|aria2client|installrun|wholeinstall|emptydiskinstall)$'
# Instrumented code runs several times slower: the per-function limit is raised, the checks stay the same.
status=0
(cd "$KW_BUILD_DIR" &&
    CI=true QTEST_FUNCTION_TIMEOUT=900000 \
    TSAN_OPTIONS="halt_on_error=0 exitcode=0 second_deadlock_stack=1 history_size=4 log_path=$reports/report" \
    xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j4 -R "$tests" "$@") || status=$?
echo "ThreadSanitizer reports: $(cat "$reports"/report.* 2>/dev/null | grep -c '^WARNING: ThreadSanitizer' || true)"
grep -l '^WARNING: ThreadSanitizer' "$reports"/report.* 2>/dev/null || true
exit "$status"
