#!/usr/bin/env bash
# seo5-cli's service commands (envelope, passhash, query, update) against the real
# seo5-sandbox program on free ports with a database of its own, and against canned
# servers that answer with HTTP errors and odd replies; help and usage errors.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3 reads the database file and
# runs the canned servers (tests/tools/canned_server.py).
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"
cli() { "$SEO5_CLI" "$@"; }

# Starts a server that answers every request with STATUS and the bytes of FILE; sets
# $canned to its base URL.
start_canned() {
  # Emptied first: the server's own redirection may come after the first look below,
  # which would then read the previous server's port.
  : >"$work/canned.out"
  python3 "$tools/canned_server.py" "$1" "$2" >"$work/canned.out" 2>&1 &
  canned_pid=$!
  pids+=("$canned_pid")
  for _ in $(seq 100); do
    grep -q '^port: ' "$work/canned.out" && break
    kill -0 "$canned_pid" 2>/dev/null || fail "canned server exited: $(cat "$work/canned.out")"
    sleep 0.05
  done
  canned="http://127.0.0.1:$(sed -n 's/^port: //p' "$work/canned.out")/"
}
stop_canned() {
  stop_pid "$canned_pid"
  canned_pid=""
}

# Runs the CLI; sets $code, $out and $err (stderr).
run_cli() {
  set +e
  out=$("$SEO5_CLI" "$@" 2>"$work/err")
  code=$?
  set -e
  err=$(cat "$work/err")
}

# No raw control byte (other than the line breaks between lines) in a text.
no_controls() {
  ! printf '%s' "$1" | tr -d '\n' | LC_ALL=C grep -q '[[:cntrl:]]'
}

# ---------------------------------------------------------------- start the sandbox
db="$work/沙盒.db"
sandbox_db=$db
start_sandbox sandbox
[[ "$main" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "no main URL in: $(cat "$work/sandbox.out")"
[[ "$backup" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "no backup URL"

hash=$(cli passhash demo123)
demo="'demo','$hash','V5'"
answered=""
for _ in $(seq 50); do
  if reply=$(cli query --server "$main" CheckUser "$demo" 2>/dev/null); then
    answered=yes
    break
  fi
  sleep 0.1
done
[ -n "$answered" ] || fail "the sandbox does not answer at $main"

# ---------------------------------------------------------------- passhash and envelope
[[ "$hash" =~ ^[0-9A-F]{32}$ ]] || fail "passhash gave '$hash'"
expected_hash=$(python3 -c 'import hashlib,sys
h=lambda b: hashlib.md5(b).hexdigest().upper().encode()
print(h(h(b"demo123")).decode())')
[ "$hash" = "$expected_hash" ] || fail "passhash $hash, double MD5 is $expected_hash"
# The hash is taken over the GBK bytes of a Chinese password.
expected_hash=$(python3 -c 'import hashlib
h=lambda b: hashlib.md5(b).hexdigest().upper().encode()
print(h(h("密码".encode("gbk"))).decode())')
[ "$(cli passhash 密码)" = "$expected_hash" ] || fail "passhash of a Chinese text"

for text in "你好，世界" "abc" "SEO排名 V5 [*] 'quoted'"; do
  hex=$(cli envelope encrypt "$text")
  [[ "$hex" =~ ^[0-9A-F]+$ ]] && [ $(( ${#hex} % 32 )) -eq 0 ] || fail "envelope of '$text': $hex"
  [ "$(cli envelope decrypt "$hex")" = "$text" ] || fail "round trip of '$text'"
  [ "$(cli envelope decrypt "${hex,,}")" = "$text" ] || fail "lower-case round trip of '$text'"
done
# 10 GBK bytes pad to 16: 64 hex digits.
[ "$(cli envelope encrypt "你好，世界" | tr -d '\n' | wc -c)" -eq 64 ] || fail "envelope length"

if cli envelope decrypt "12XY34" >"$work/out" 2>"$work/err"; then fail "bad hex accepted"; fi
grep -q "Error: not a Hex String" "$work/err" || fail "bad hex message: $(cat "$work/err")"
if cli envelope shout x >/dev/null 2>&1; then fail "unknown envelope verb accepted"; fi

# ---------------------------------------------------------------- queries
reply=$(cli query --server "$main" CheckUser "$demo")
IFS='|' read -r -a fields <<<"${reply//\[\*\]/|}"
[ "${#fields[@]}" -ge 2 ] || fail "CheckUser reply '$reply' has fewer than 2 fields"
[ "${fields[1]}" = "demo" ] || fail "CheckUser reply '$reply'"

# The backup port answers too, and a URL without the final slash is completed.
reply=$(cli query --server "${backup%/}" CheckUser "$demo")
[[ "$reply" == *"[*]demo[*]"* ]] || fail "backup CheckUser reply '$reply'"

[ "$(cli query --server "$main" CheckUser "'demo','$(cli passhash wrong)','V5'")" = "0" ] ||
  fail "wrong password was not refused"
[ "$(cli query --server "$main" CheckUser "'demo'','$hash','V5'")" = "0" ] ||
  fail "a stray quote was not refused"

reply=$(cli query --server "$main" GetZIRANKeyByIdV5 "$demo,'1'")
[[ "$reply" == "101[*]手机[*]www.example.com[#]"* ]] || fail "job 1 reply '$reply'"
reply=$(cli query --server "$main" GetAgentStyle_SoftV5 "'demo'")
[[ "$reply" == *"[*]百度排名优化助手 V5[*]www.example.com[*]"* ]] || fail "style reply '$reply'"

# ---------------------------------------------------------------- updates
[ "$(cli update --server "$main" UpZRKeyPM "'102',9")" = "true" ] || fail "upload refused"
[ "$(cli update --server "$main" UpKeyPM500V5 "'501,502','4,0',1")" = "true" ] ||
  fail "list upload refused"
out=$(cli update --server "$main" UpZRKeyPM "'9999',9") || fail "a refused update must not be an error"
[ "$out" = "false" ] || fail "upload of an unknown row gave '$out'"

stored=$(python3 - "$db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for row in db.execute("SELECT operation, row_ids, ranks, type, received_at FROM uploads ORDER BY id"):
    print("|".join(str(v) for v in row))
print("rank 102 =", db.execute("SELECT rank FROM job_rows WHERE id = 102").fetchone()[0])
print("rank 501 =", db.execute("SELECT rank FROM keywords WHERE id = 501").fetchone()[0])
PY
)
echo "$stored"
[ "$(grep -c '|' <<<"$stored")" -eq 2 ] || fail "expected two logged uploads"
grep -Eq '^UpZRKeyPM\|102\|9\|0\|[0-9]{4}-[0-9]{2}-[0-9]{2} ' <<<"$stored" || fail "upload of row 102 not logged"
grep -q '^UpKeyPM500V5|501,502|4,0|1|' <<<"$stored" || fail "list upload not logged"
grep -q '^rank 102 = 9$' <<<"$stored" || fail "rank of row 102 not stored"
grep -q '^rank 501 = 4$' <<<"$stored" || fail "rank of keyword 501 not stored"

# ---------------------------------------------------------------- update: errors are not refusals
# Only the service's own refusal ("0") is false with exit 0; everything else that is not
# an acceptance ("1") is an error with a message on stderr and exit 1.
for reply in 1 0 -1 2; do printf '%s' "$(cli envelope encrypt "$reply")" >"$work/sealed$reply"; done
printf '<html>error</html>' >"$work/html"
printf 'not here' >"$work/text"
update_cases=(
  # status body exit stdout stderr-pattern
  "200 sealed1 0 true -"
  "200 sealed0 0 false -"
  "200 sealed-1 1 - answered -1"
  "200 sealed2 1 - neither 1 (accepted) nor 0"
  "200 html 1 - cannot be read"
  "404 text 1 - answered HTTP 404"
  "413 text 1 - answered HTTP 413"
  "500 sealed1 1 - answered HTTP 500"
  "302 sealed1 1 - answered HTTP 302"
)
for row in "${update_cases[@]}"; do
  read -r status body want_code want_out want_err <<<"$row"
  start_canned "$status" "$work/$body"
  run_cli update --server "$canned" UpZRKeyPM "'102',9"
  stop_canned
  [ "$code" -eq "$want_code" ] || fail "update against $row: exit $code ($err)"
  if [ "$want_out" = "-" ]; then
    [ -z "$out" ] || fail "update against $row printed '$out'"
    [[ "$err" == *"$want_err"* ]] || fail "update against $row: stderr '$err'"
  else
    [ "$out" = "$want_out" ] || fail "update against $row printed '$out'"
  fi
done

# ---------------------------------------------------------------- control characters from outside
# A reply, an opened envelope and an echoed argument reach the terminal with their
# controls escaped, never raw.
hostile=$'a\e[31mb\ac\rd\x7fe'
printf '%s' "$(cli envelope encrypt "$hostile")" >"$work/hostile"
start_canned 200 "$work/hostile"
run_cli query --server "$canned" AnyQuery "'p'"
stop_canned
[ "$code" -eq 0 ] || fail "query of a hostile reply exited $code: $err"
[ "$out" = 'a\x1b[31mb\x07c\x0dd\x7fe' ] || fail "query printed '$out'"
no_controls "$out" || fail "query passed a control character"
out=$(cli envelope decrypt "$(cat "$work/hostile")")
[ "$out" = 'a\x1b[31mb\x07c\x0dd\x7fe' ] || fail "envelope decrypt printed '$out'"
run_cli $'\e]0;title\a\u009b\u202e'
[ "$code" -eq 2 ] || fail "an unknown command exited $code"
[[ "$err" == *'\x1b]0;title\x07\u009b\u202e'* ]] || fail "unknown command echoed: $err"
no_controls "$err" || fail "an echoed argument passed a control character"

# ---------------------------------------------------------------- help and usage errors
for cmd in "" envelope passhash query update rank top suggest clicks; do
  run_cli $cmd --help
  [ "$code" -eq 0 ] || fail "'$cmd --help' exited $code"
  [[ "$out" == "usage: seo5-cli "* ]] || fail "'$cmd --help' printed '$out'"
  [ -z "$err" ] || fail "'$cmd --help' wrote to stderr: $err"
done
for help in -h help; do
  run_cli $help
  [ "$code" -eq 0 ] && [[ "$out" == *"seo5-cli update "* ]] || fail "'$help' exited $code"
done
run_cli
[ "$code" -eq 2 ] && [[ "$err" == "usage: "* ]] || fail "no command: exit $code, '$err'"

# An empty required argument is a usage error: exit 2, named, and nothing is sent.
expect_empty_rejected() {
  local what=$1
  shift
  run_cli "$@"
  [ "$code" -eq 2 ] || fail "'$*' with an empty $what exited $code"
  [[ "$err" == *"$what must not be empty"* ]] || fail "'$*': stderr '$err'"
  [ -z "$out" ] || fail "'$*' printed '$out'"
}
expect_empty_rejected NAME update --server "$main" "" "'102',9"
expect_empty_rejected PARAMS update --server "$main" UpZRKeyPM ""
expect_empty_rejected --server update --server "" UpZRKeyPM "'102',9"
expect_empty_rejected NAME query --server "$main" "" "$demo"
expect_empty_rejected PARAMS query --server "$main" CheckUser ""
expect_empty_rejected TEXT envelope encrypt ""
expect_empty_rejected HEX envelope decrypt ""
expect_empty_rejected TEXT passhash ""
count=$(python3 -c 'import sqlite3, sys
print(sqlite3.connect(sys.argv[1]).execute("SELECT COUNT(*) FROM uploads").fetchone()[0])' "$db")
[ "$count" -eq 2 ] || fail "$count uploads logged; the refused commands sent something"

# ---------------------------------------------------------------- a second sandbox on a taken port
main_port=${main#http://127.0.0.1:}
main_port=${main_port%/}
if "$SEO5_SANDBOX" --db "$work/second.db" --main-port "$main_port" --backup-port 0 \
  --search-port 0 --suggest-port 0 --cache-port 0 >/dev/null 2>"$work/err"; then
  fail "a second sandbox started on the taken port $main_port"
fi
grep -q "$main_port" "$work/err" || fail "taken-port message: $(cat "$work/err")"
if "$SEO5_SANDBOX" --main-port 70000 >/dev/null 2>&1; then fail "port 70000 accepted"; fi

# ---------------------------------------------------------------- an unreachable service
dead_port=$(python3 -c 'import socket
s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')
dead="http://127.0.0.1:$dead_port/"
if cli query --server "$dead" CheckUser "$demo" >/dev/null 2>"$work/err"; then
  fail "query to a dead server succeeded"
fi
grep -q "cannot reach the service at $dead" "$work/err" || fail "query message: $(cat "$work/err")"
if cli update --server "$dead" UpZRKeyPM "'102',9" >/dev/null 2>"$work/err"; then
  fail "update to a dead server succeeded"
fi
grep -q "cannot reach the service" "$work/err" || fail "update message: $(cat "$work/err")"

# ---------------------------------------------------------------- a slow service
# A server that connects and then says nothing, and one that drips its header lines: both
# answered, so neither may be reported as unreachable. Each ends at --timeout.
start_slow() {  # MODE: sets $slow to the base URL of a tests/tools/slow_server.py
  : >"$work/slow.out"
  python3 "$tools/slow_server.py" "$1" >"$work/slow.out" 2>&1 &
  slow_pid=$!
  pids+=("$slow_pid")
  for _ in $(seq 50); do
    grep -q '^port: ' "$work/slow.out" && break
    kill -0 "$slow_pid" 2>/dev/null || fail "slow server exited: $(cat "$work/slow.out")"
    sleep 0.1
  done
  slow="http://127.0.0.1:$(sed -n 's/^port: //p' "$work/slow.out")/"
}
for mode in silent drip; do
  start_slow "$mode"
  for command in query update; do
    started=$SECONDS
    if cli "$command" --server "$slow" --timeout 2 UpZRKeyPM "'102',9" >/dev/null 2>"$work/err"; then
      fail "$command to a $mode server succeeded"
    fi
    grep -q "answered too slowly" "$work/err" || fail "$command, $mode server: $(cat "$work/err")"
    if grep -q "cannot reach" "$work/err"; then fail "$command: a $mode server called unreachable"; fi
    [ $((SECONDS - started)) -lt 30 ] || fail "$command to a $mode server took $((SECONDS - started)) s"
  done
  stop_pid "$slow_pid"
done
for timeout in 0 -1 x 1.5 86401 ""; do
  status=0
  cli query --server "$main" --timeout "$timeout" CheckUser "$demo" >/dev/null 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--timeout '$timeout' gave exit $status, not a usage error"
done
[ "$(cli query --server "$main" --timeout 30 CheckUser "'demo','$(cli passhash wrong)','V5'")" = "0" ] ||
  fail "a query with --timeout"

# ---------------------------------------------------------------- clean stop
kill -TERM "$sandbox_pid"
status=0
wait "$sandbox_pid" || status=$?
forget_pid "$sandbox_pid"
sandbox_pid=""
[ "$status" -eq 0 ] || fail "sandbox exited with $status on SIGTERM"
grep -q "stopping" "$work/sandbox.out" || fail "no stop message"
echo "cli service test: ok"
