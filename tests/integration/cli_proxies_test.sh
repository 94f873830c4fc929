#!/usr/bin/env bash
# seo5-cli with a proxy list against the real seo5-sandbox program on free ports: the
# searches go through the proxy (and only through it), a list with a bad line is a usage
# error that names the line and sends nothing, a proxy that fails makes "could not look",
# never a direct request; `proxies check` prints its table; a proxy's password appears in
# no output, --json included.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3.
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"

start_sandbox sb --test-hooks
hosts=(--search-host "$search" --suggest-host "$suggest" --cache-host "$cache")
keyword="北京 旅游"
secret="Top5ecret"
start_helper proxy forward_proxy.py "bob:$secret"
proxy_port=$helper_port

# A port that refuses connections: taken, then given back.
dead_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

# Every output of seo5-cli in this test lands in $work/out.*: none may hold the password.
no_secret() {
  ! grep -rl -- "$secret" "$work"/out.* >/dev/null || fail "the password was printed: $(grep -r -- "$secret" "$work"/out.*)"
}

# engine_requests_after COUNT: how many requests the engine's hosts (not the back-end's)
# saw after they had seen COUNT; engine_requests: that count now.
engine_requests() {
  python3 -c 'import json, sys, urllib.request
print(json.load(urllib.request.urlopen(sys.argv[1] + "test/engine", timeout=10))["requests"])' "$main"
}
engine_requests_after() {
  echo $(($(engine_requests) - $1))
}

# ---------------------------------------------------------------- through the proxy
printf '# test list\nhttp://bob:%s@127.0.0.1:%s\n' "$secret" "$proxy_port" >"$work/good.txt"
site37=$("$SEO5_CLI" top "${hosts[@]}" "$keyword" | awk -F'\t' '$1 == 37 { print $2 }')
seen=$(engine_requests)
forwarded=$(grep -c '^forwarded:' "$work/proxy.out" || true)
out=$("$SEO5_CLI" rank --proxies "$work/good.txt" "${hosts[@]}" "$keyword" "$site37" \
  2>"$work/out.rank.err") || fail "rank through the proxy exited $?: $(cat "$work/out.rank.err")"
[ "$out" = "37" ] || fail "rank through the proxy printed '$out'"
# Every request the engine saw came through the proxy.
through=$(($(grep -c '^forwarded:' "$work/proxy.out") - forwarded))
[ "$through" -gt 0 ] && [ "$(engine_requests_after "$seen")" = "$through" ] ||
  fail "the engine saw $(engine_requests_after "$seen") requests, the proxy forwarded $through"
grep -q "^forwarded: http://$search/s?" "$work/proxy.out" || fail "the proxy forwarded no result page"
SEO5_PROXIES="$work/good.txt" "$SEO5_CLI" suggest --json "${hosts[@]}" 手机 >"$work/out.suggest" \
  2>&1 || fail "suggest through the proxy: $(cat "$work/out.suggest")"
grep -q "^forwarded: http://$suggest/su?" "$work/proxy.out" || fail "suggest went around the proxy"

# ---------------------------------------------------------------- proxies check
printf 'http://bob:%s@127.0.0.1:%s\nhttp://bob:%s@127.0.0.1:%s\nhttp://eve:wrong@127.0.0.1:%s\n' \
  "$secret" "$proxy_port" "$secret" "$dead_port" "$proxy_port" >"$work/mixed.txt"
"$SEO5_CLI" proxies check --search-host "$search" "$work/mixed.txt" >"$work/out.check" \
  2>"$work/out.check.err" || fail "proxies check with one working proxy exited $?"
awk -F'\t' -v p="$proxy_port" -v d="$dead_port" '
  NR == 1 && $1 == "proxy" && $2 == "reachable" && $3 == "latency_ms" { head = 1 }
  NR == 2 && $1 == "http://bob:***@127.0.0.1:" p && $2 == "yes" && $3 ~ /^[0-9]+$/ && $4 == "no" { good = 1 }
  NR == 3 && $1 == "http://bob:***@127.0.0.1:" d && $2 == "no" && $3 == "-" { dead = 1 }
  NR == 4 && $2 == "no" { refused = 1 }
  END { exit !(head && good && dead && refused && NR == 4) }' "$work/out.check" ||
  fail "proxies check table: $(cat "$work/out.check")"
SEO5_PROXIES="$work/mixed.txt" "$SEO5_CLI" proxies check --json --search-host "$search" \
  >"$work/out.check.json" 2>/dev/null || fail "proxies check --json"
python3 - "$work/out.check.json" <<'PY' || fail "proxies check --json: $(cat "$work/out.check.json")"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1])]
assert [r["reachable"] for r in rows] == [True, False, False], rows
assert isinstance(rows[0]["latency_ms"], int) and rows[1]["latency_ms"] is None, rows
PY
printf 'socks5://bob:%s@127.0.0.1:%s\n' "$secret" "$dead_port" >"$work/dead.txt"
code=0
"$SEO5_CLI" proxies check --search-host "$search" "$work/dead.txt" >"$work/out.dead" 2>&1 || code=$?
[ "$code" -eq 3 ] || fail "proxies check without a working proxy exited $code"

# ---------------------------------------------------------------- nothing goes out directly
before=$(engine_requests)
code=0
SEO5_PROXIES="$work/dead.txt" "$SEO5_CLI" rank --json "${hosts[@]}" "$keyword" "$site37" \
  >"$work/out.deadrank" 2>&1 || code=$?
[ "$code" -eq 3 ] || fail "rank through a dead proxy exited $code: $(cat "$work/out.deadrank")"
grep -q "could not look" "$work/out.deadrank" || fail "no could-not-look: $(cat "$work/out.deadrank")"
export SEO5_PASSWORD=demo123
code=0
"$SEO5_CLI" rerank --json --user demo --type 2 --server "$main" --proxies "$work/dead.txt" \
  --search-host "$search" --cache-host "$cache" --tries 1 --pause 1 >"$work/out.rerank" \
  2>"$work/out.rerank.err" || code=$?
[ "$code" -eq 3 ] || fail "rerank through a dead proxy exited $code: $(cat "$work/out.rerank.err")"
grep -q '"rank":null' "$work/out.rerank" || fail "rerank --json: $(cat "$work/out.rerank")"
grep -q 'bob:\*\*\*@' "$work/out.rerank.err" || fail "rerank did not say which proxy failed"
[ "$(engine_requests_after "$before")" = 0 ] || fail "a request reached the engine without the proxy"

# ---------------------------------------------------------------- bad lists
printf 'http://127.0.0.1:%s\n\nnot a proxy\n' "$proxy_port" >"$work/bad.txt"
printf 'http://a:1\nhttp://a:1\n' >"$work/twice.txt"
: >"$work/empty.txt"
head -c 2000 /dev/urandom >"$work/binary.txt"
# A FIFO would hold the reader in its open for ever: refused at once (the bound of 10 s is
# five times the 2 s the user may be kept waiting).
mkfifo "$work/fifo.txt"
for list in bad:"line 3" twice:"line 2" empty:"names no proxy" binary:"not a text file" \
            missing:"cannot read" fifo:"not a regular file"; do
  name=${list%%:*} said=${list#*:}
  for command in rank top suggest check-engine; do
    case $command in
      rank) args=(手机 www.a.com) ;;
      top | suggest) args=(手机) ;;
      *) args=() ;;
    esac
    code=0
    timeout 10 "$SEO5_CLI" "$command" --proxies "$work/$name.txt" "${hosts[@]}" "${args[@]}" \
      >"$work/out.bad" 2>&1 || code=$?
    [ "$code" -eq 2 ] || fail "$command with the $name list exited $code: $(cat "$work/out.bad")"
    grep -q "$said" "$work/out.bad" || fail "$command with the $name list: $(cat "$work/out.bad")"
  done
done
[ "$(engine_requests_after "$before")" = 0 ] || fail "a command with a bad list sent a request"
code=0
"$SEO5_CLI" rank --proxies "" "${hosts[@]}" a b >"$work/out.emptyarg" 2>&1 || code=$?
[ "$code" -eq 2 ] || fail "--proxies '' exited $code"

# ---------------------------------------------------------------- a captive portal
# A proxy that answers every request itself with 200 and a page of its own: not working,
# and in a run set aside (the keywords read through the other proxy), never taken for
# unreadable result pages.
printf '<html><head><title>Welcome</title></head><body>Log in first</body></html>' \
  >"$work/portal.html"
start_helper portal canned_server.py 200 "$work/portal.html"
portal_port=$helper_port
printf 'http://127.0.0.1:%s\n' "$portal_port" >"$work/portal.txt"
code=0
"$SEO5_CLI" proxies check --search-host "$search" "$work/portal.txt" >"$work/out.portal" \
  2>&1 || code=$?
[ "$code" -eq 3 ] || fail "proxies check with a captive portal exited $code: $(cat "$work/out.portal")"
grep -q "not the engine's page" "$work/out.portal" || fail "proxies check: $(cat "$work/out.portal")"
printf 'http://127.0.0.1:%s\nhttp://bob:%s@127.0.0.1:%s\n' "$portal_port" "$secret" \
  "$proxy_port" >"$work/portal-and-good.txt"
code=0
"$SEO5_CLI" rerank --json --user demo --type 2 --server "$main" \
  --proxies "$work/portal-and-good.txt" --search-host "$search" --cache-host "$cache" \
  --tries 1 --pause 1 >"$work/out.portalrun" 2>"$work/out.portalrun.err" || code=$?
[ "$code" -eq 0 ] || fail "rerank with a captive portal among the proxies exited $code: $(cat "$work/out.portalrun.err")"
grep -q "127.0.0.1:$portal_port.*not the engine's page" "$work/out.portalrun.err" ||
  fail "the run did not say it set the portal aside: $(cat "$work/out.portalrun.err")"
! grep -q '"rank":null' "$work/out.portalrun" || fail "rerank left a keyword unmeasured: $(cat "$work/out.portalrun")"
stop_helper

no_secret
echo "cli_proxies_test: ok"
