# Sourced by the script tests that run seo5-sandbox: a work folder that goes at exit with
# every process whose pid was added to `pids`, fail(), and start_sandbox.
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

# start_sandbox NAME [FLAGS...]: a sandbox on free ports with the extra flags, its output in
# $work/NAME.out; sets $search, $suggest and $cache to its hosts (host:port).
start_sandbox() {
  local name=$1
  shift
  "$SEO5_SANDBOX" --db ":memory:" --main-port 0 --backup-port 0 --search-port 0 \
    --suggest-port 0 --cache-port 0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  local pid=$!
  pids+=("$pid")
  for _ in $(seq 100); do
    grep -q '^database: ' "$work/$name.out" && break
    kill -0 "$pid" 2>/dev/null || fail "sandbox exited: $(cat "$work/$name.err")"
    sleep 0.1
  done
  search=$(sed -n 's|^search: http://\(.*\)/$|\1|p' "$work/$name.out")
  suggest=$(sed -n 's|^suggest: http://\(.*\)/$|\1|p' "$work/$name.out")
  cache=$(sed -n 's|^cache: http://\(.*\)/$|\1|p' "$work/$name.out")
  [[ "$search" =~ ^127\.0\.0\.1:[0-9]+$ ]] || fail "no search host in: $(cat "$work/$name.out")"
}
