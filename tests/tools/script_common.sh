# Sourced by the script tests that run seo5-sandbox: a work folder that goes at exit with
# every process whose pid was added to `pids` (stop_pid ends one sooner), fail(),
# start_sandbox / stop_sandbox, uploads (what a sandbox with test hooks was sent), and
# start_helper / stop_helper (a loopback server of tests/tools).
# Needs SEO5_SANDBOX.

tools="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# forget_pid PID: takes a process of ours that has ended, and been waited for, off `pids`,
# so that the cleanup never signals a pid that may have been reused.
forget_pid() {
  local pid kept=()
  for pid in "${pids[@]}"; do
    [ "$pid" = "$1" ] || kept+=("$pid")
  done
  pids=("${kept[@]}")
}

# stop_pid PID: ends a process of ours now (when it still runs), waits for it and forgets
# it.
stop_pid() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  forget_pid "$1"
}

# start_sandbox NAME [FLAGS...]: a sandbox on free ports with the extra flags and the
# database $sandbox_db (default: one in memory), its output in $work/NAME.out; sets
# $sandbox_pid, $main and $backup to its service URLs, and $search, $suggest and $cache to
# its hosts (host:port).
start_sandbox() {
  local name=$1
  shift
  "$SEO5_SANDBOX" --db "${sandbox_db:-:memory:}" --main-port 0 --backup-port 0 \
    --search-port 0 --suggest-port 0 --cache-port 0 "$@" >"$work/$name.out" \
    2>"$work/$name.err" &
  sandbox_pid=$!
  pids+=("$sandbox_pid")
  for _ in $(seq 100); do
    grep -q '^database: ' "$work/$name.out" && break
    kill -0 "$sandbox_pid" 2>/dev/null || fail "sandbox exited: $(cat "$work/$name.err")"
    sleep 0.1
  done
  main=$(sed -n 's|^main: \(http://.*/\)$|\1|p' "$work/$name.out")
  backup=$(sed -n 's|^backup: \(http://.*/\)$|\1|p' "$work/$name.out")
  search=$(sed -n 's|^search: http://\(.*\)/$|\1|p' "$work/$name.out")
  suggest=$(sed -n 's|^suggest: http://\(.*\)/$|\1|p' "$work/$name.out")
  cache=$(sed -n 's|^cache: http://\(.*\)/$|\1|p' "$work/$name.out")
  [[ "$search" =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "no search host in: $(cat "$work/$name.out")"
}

# stop_sandbox: ends the sandbox that start_sandbox started last.
stop_sandbox() {
  [ -z "${sandbox_pid:-}" ] || stop_pid "$sandbox_pid"
  sandbox_pid=""
}

# uploads: the uploads that the sandbox at $main (started with --test-hooks) took, oldest
# first, one "OPERATION IDS RANKS TYPE" line each.
uploads() {
  python3 - "$main" <<'PY'
import json, sys, urllib.request
for u in json.load(urllib.request.urlopen(sys.argv[1] + "test/uploads", timeout=10))["uploads"]:
    assert isinstance(u["id"], int) and isinstance(u["type"], int), u
    print(u["operation"], u["row_ids"], u["ranks"], u["type"])
PY
}

# start_helper NAME SCRIPT [ARGS...]: starts the loopback server tests/tools/SCRIPT with
# ARGS (one at a time), its output in $work/NAME.out; sets $helper_port.
helper=""
start_helper() {
  local name=$1 script=$2
  shift 2
  python3 "$tools/$script" "$@" >"$work/$name.out" 2>&1 &
  helper=$!
  pids+=("$helper")
  for _ in $(seq 100); do
    grep -q '^port: ' "$work/$name.out" && break
    sleep 0.1
  done
  helper_port=$(sed -n 's/^port: //p' "$work/$name.out")
  [ -n "$helper_port" ] || fail "$script did not start: $(cat "$work/$name.out")"
}

# stop_helper: ends the server that start_helper started last.
stop_helper() {
  [ -z "$helper" ] || stop_pid "$helper"
  helper=""
}
