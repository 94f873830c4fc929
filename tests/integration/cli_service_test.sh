#!/usr/bin/env bash
# seo5-cli's service commands (envelope, passhash, query, update) against the real
# seo5-sandbox program on free ports with a database of its own.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3 reads the database file.
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

work=$(mktemp -d)
sandbox_pid=""
cleanup() {
  if [ -n "$sandbox_pid" ] && kill -0 "$sandbox_pid" 2>/dev/null; then
    kill "$sandbox_pid" 2>/dev/null || true
    wait "$sandbox_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
cli() { "$SEO5_CLI" "$@"; }

# ---------------------------------------------------------------- start the sandbox
db="$work/沙盒.db"
"$SEO5_SANDBOX" --db "$db" --main-port 0 --backup-port 0 --search-port 0 \
  --suggest-port 0 --cache-port 0 >"$work/sandbox.out" 2>"$work/sandbox.err" &
sandbox_pid=$!
for _ in $(seq 100); do
  grep -q '^backup: ' "$work/sandbox.out" && break
  kill -0 "$sandbox_pid" 2>/dev/null || fail "sandbox exited: $(cat "$work/sandbox.err")"
  sleep 0.1
done
main_url=$(sed -n 's/^main: //p' "$work/sandbox.out")
backup_url=$(sed -n 's/^backup: //p' "$work/sandbox.out")
[[ "$main_url" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "no main URL in: $(cat "$work/sandbox.out")"
[[ "$backup_url" =~ ^http://127\.0\.0\.1:[0-9]+/$ ]] || fail "no backup URL"

hash=$(cli passhash demo123)
demo="'demo','$hash','V5'"
answered=""
for _ in $(seq 50); do
  if reply=$(cli query --server "$main_url" CheckUser "$demo" 2>/dev/null); then
    answered=yes
    break
  fi
  sleep 0.1
done
[ -n "$answered" ] || fail "the sandbox does not answer at $main_url"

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
reply=$(cli query --server "$main_url" CheckUser "$demo")
IFS='|' read -r -a fields <<<"${reply//\[\*\]/|}"
[ "${#fields[@]}" -ge 2 ] || fail "CheckUser reply '$reply' has fewer than 2 fields"
[ "${fields[1]}" = "demo" ] || fail "CheckUser reply '$reply'"

# The backup port answers too, and a URL without the final slash is completed.
reply=$(cli query --server "${backup_url%/}" CheckUser "$demo")
[[ "$reply" == *"[*]demo[*]"* ]] || fail "backup CheckUser reply '$reply'"

[ "$(cli query --server "$main_url" CheckUser "'demo','$(cli passhash wrong)','V5'")" = "0" ] ||
  fail "wrong password was not refused"
[ "$(cli query --server "$main_url" CheckUser "'demo'','$hash','V5'")" = "0" ] ||
  fail "a stray quote was not refused"

reply=$(cli query --server "$main_url" GetZIRANKeyByIdV5 "$demo,'1'")
[[ "$reply" == "101[*]手机[*]www.example.com[#]"* ]] || fail "job 1 reply '$reply'"
reply=$(cli query --server "$main_url" GetAgentStyle_SoftV5 "'demo'")
[[ "$reply" == *"[*]百度排名优化助手 V5[*]www.example.com[*]"* ]] || fail "style reply '$reply'"

# ---------------------------------------------------------------- updates
[ "$(cli update --server "$main_url" UpZRKeyPM "'102',9")" = "true" ] || fail "upload refused"
[ "$(cli update --server "$main_url" UpKeyPM500V5 "'501,502','4,0',1")" = "true" ] ||
  fail "list upload refused"
out=$(cli update --server "$main_url" UpZRKeyPM "'9999',9") || fail "a refused update must not be an error"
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
[ "$(echo "$stored" | grep -c '|')" -eq 2 ] || fail "expected two logged uploads"
echo "$stored" | grep -Eq '^UpZRKeyPM\|102\|9\|0\|[0-9]{4}-[0-9]{2}-[0-9]{2} ' || fail "upload of row 102 not logged"
echo "$stored" | grep -q '^UpKeyPM500V5|501,502|4,0|1|' || fail "list upload not logged"
echo "$stored" | grep -q '^rank 102 = 9$' || fail "rank of row 102 not stored"
echo "$stored" | grep -q '^rank 501 = 4$' || fail "rank of keyword 501 not stored"

# ---------------------------------------------------------------- a second sandbox on a taken port
main_port=${main_url#http://127.0.0.1:}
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

# ---------------------------------------------------------------- clean stop
kill -TERM "$sandbox_pid"
status=0
wait "$sandbox_pid" || status=$?
sandbox_pid=""
[ "$status" -eq 0 ] || fail "sandbox exited with $status on SIGTERM"
grep -q "stopping" "$work/sandbox.out" || fail "no stop message"
echo "cli service test: ok"
