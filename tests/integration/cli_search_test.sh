#!/usr/bin/env bash
# seo5-cli's search commands (rank, top, suggest, clicks) against the real seo5-sandbox
# program on free ports: what they print and their exit codes (0 looked, 3 could not look),
# controls from pages and suggestions escaped, empty arguments refused.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3 for JSON and the canned server.
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"

start_sandbox good
hosts=(--search-host "$search" --suggest-host "$suggest" --cache-host "$cache")
keyword="北京 旅游"

# ---------------------------------------------------------------- top
"$SEO5_CLI" top "${hosts[@]}" "$keyword" >"$work/top.txt" || fail "top exited $?"
[ "$(wc -l <"$work/top.txt")" -eq 100 ] || fail "top printed $(wc -l <"$work/top.txt") lines"
awk -F'\t' 'NF != 3 || $1 != NR || $2 == "" || index($3, "北京 旅游") == 0 { exit 1 }' \
  "$work/top.txt" || fail "top rows are not 'N<TAB>URL<TAB>title': $(head -3 "$work/top.txt")"
site37=$(awk -F'\t' '$1 == 37 { print $2 }' "$work/top.txt")

# A keyword without results lists nothing: no empty rows.
"$SEO5_CLI" top "${hosts[@]}" nores >"$work/empty.txt" || fail "top of a keyword without results"
[ ! -s "$work/empty.txt" ] || fail "top of 'nores' printed rows: $(head -3 "$work/empty.txt")"
[ "$("$SEO5_CLI" top --json "${hosts[@]}" nores)" = '{"keyword":"nores","complete":true,"rows":[]}' ] ||
  fail "top --json of 'nores'"

"$SEO5_CLI" top --json "${hosts[@]}" "$keyword" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d["complete"] is True and len(d["rows"]) == 100, d.keys()
assert d["rows"][36]["rank"] == 37 and d["rows"][36]["url"] == sys.argv[1]
' "$site37" || fail "top --json"

# ---------------------------------------------------------------- rank
out=$("$SEO5_CLI" rank "${hosts[@]}" "$keyword" "$site37") || fail "rank exited $?"
[ "$out" = "37" ] || fail "rank printed '$out' for the 37th result"
out=$("$SEO5_CLI" rank --paged "${hosts[@]}" "$keyword" "$site37") || fail "rank --paged exited $?"
[ "$out" = "37" ] || fail "rank --paged printed '$out'"
out=$("$SEO5_CLI" rank "${hosts[@]}" "$keyword" "www.absent.example/") || fail "not found is not a failure"
[ "$out" = "0" ] || fail "rank of an absent site printed '$out'"
"$SEO5_CLI" rank --json --paged "${hosts[@]}" "$keyword" "$site37" | python3 -c '
import json, sys
d = json.load(sys.stdin)
assert d == {"keyword": "北京 旅游", "site": sys.argv[1], "rank": 37, "outcome": "found",
             "pages_fetched": 1}, d
' "$site37" || fail "rank --json"

# A keyword can carry its own placement ("@SITE#RANKS[#hours]").
out=$("$SEO5_CLI" rank "${hosts[@]}" "旅游 @www.target.com/#120" www.target.com/)
[ "$out" = "120" ] || fail "rank of a placed site printed '$out'"
out=$("$SEO5_CLI" rank "${hosts[@]}" "旅游 @www.target.com/#12#hours" www.target.com/)
[ "$out" = "0" ] || fail "the full-date finder read an hour form: '$out'"
out=$("$SEO5_CLI" rank --paged "${hosts[@]}" "旅游 @www.target.com/#12#hours" www.target.com/)
[ "$out" = "12" ] || fail "the paged finder missed an hour form: '$out'"

set +e
out=$("$SEO5_CLI" rank --search-host 127.0.0.1:1 "$keyword" "$site37" 2>"$work/err")
code=$?
set -e
[ "$code" -eq 3 ] || fail "rank without a network exited $code"
# What could not be measured is never printed: a "0" would read as "not found".
[ -z "$out" ] || fail "rank without a network printed '$out'"
grep -q "could not look" "$work/err" || fail "no 'could not look' on stderr: $(cat "$work/err")"

start_sandbox blocked --search-fault verification
for paged in "" --paged; do
  set +e
  "$SEO5_CLI" rank $paged --search-host "$search" "$keyword" "$site37" >/dev/null 2>&1
  code=$?
  set -e
  [ "$code" -eq 3 ] || fail "rank $paged behind a verification page exited $code"
done
for json in "" --json; do
  set +e
  "$SEO5_CLI" top $json --search-host "$search" "$keyword" >"$work/blocked.txt" 2>"$work/err"
  code=$?
  set -e
  [ "$code" -eq 3 ] || fail "top $json behind a verification page exited $code"
  # Empty rows would read as a list: nothing at all is printed.
  [ ! -s "$work/blocked.txt" ] || fail "top $json that could not look printed $(head -2 "$work/blocked.txt")"
  grep -q "could not look" "$work/err" || fail "top $json: $(cat "$work/err")"
done

# ---------------------------------------------------------------- suggest
"$SEO5_CLI" suggest "${hosts[@]}" 手机 >"$work/sug.txt" || fail "suggest exited $?"
[ "$(wc -l <"$work/sug.txt")" -eq 10 ] || fail "suggest printed $(wc -l <"$work/sug.txt") words"
grep -qv '^手机' "$work/sug.txt" && fail "a suggestion does not start with the keyword"
out=$("$SEO5_CLI" suggest "${hosts[@]}" nosuggestions) || fail "empty list is not a failure"
[ -z "$out" ] || fail "empty list printed '$out'"
[ "$("$SEO5_CLI" suggest --json "${hosts[@]}" nosug)" = '{"keyword":"nosug","words":[]}' ] ||
  fail "suggest --json"
[ "$("$SEO5_CLI" suggest "${hosts[@]}" sugcomma | tr '\n' ' ')" = "甲 乙 丙 " ] ||
  fail "a word holding the separator is not split in two"
if "$SEO5_CLI" suggest --suggest-host 127.0.0.1:1 手机 >/dev/null 2>"$work/err"; then
  fail "a failed suggestion request exited 0"
fi
[ -s "$work/err" ] || fail "a failed suggestion request said nothing"

# An unreadable reply is an error; only a list that is really empty is an empty answer.
set +e
"$SEO5_CLI" suggest "${hosts[@]}" sugbracket >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "suggest of an unreadable list exited $code"
[ ! -s "$work/out" ] || fail "suggest of an unreadable list printed $(cat "$work/out")"
grep -q "no readable word list" "$work/err" || fail "unreadable list: $(cat "$work/err")"
printf '<html><body>502 Bad Gateway</body></html>' >"$work/html"
python3 "$tools/canned_server.py" 200 "$work/html" >"$work/canned.out" 2>&1 &
pids+=("$!")
for _ in $(seq 100); do
  grep -q '^port: ' "$work/canned.out" && break
  sleep 0.05
done
canned_host="127.0.0.1:$(sed -n 's/^port: //p' "$work/canned.out")"
set +e
"$SEO5_CLI" suggest --suggest-host "$canned_host" 手机 >"$work/out" 2>"$work/err"
code=$?
set -e
[ "$code" -eq 1 ] || fail "suggest of an HTML page exited $code"
grep -q "no readable word list" "$work/err" || fail "HTML reply: $(cat "$work/err")"

# ---------------------------------------------------------------- readers and check-engine
# Starts canned_server.py with STATUS, FILE and an optional LOCATION; sets $canned_host.
start_canned() {
  local out="$work/canned.$RANDOM.out"
  python3 "$tools/canned_server.py" "$@" >"$out" 2>&1 &
  pids+=("$!")
  for _ in $(seq 100); do
    grep -q '^port: ' "$out" && break
    sleep 0.05
  done
  canned_host="127.0.0.1:$(sed -n 's/^port: //p' "$out")"
}
# Runs seo5-cli with the arguments; sets $code, stdout in $work/out, stderr in $work/err.
run_cli() {
  set +e
  "$SEO5_CLI" "$@" >"$work/out" 2>"$work/err"
  code=$?
  set -e
}

run_cli check-engine "${hosts[@]}" 手机
[ "$code" -eq 0 ] || fail "check-engine on the classic pages exited $code"
[ "$(cat "$work/out")" = "read by the classic reader: 50 result blocks" ] ||
  fail "check-engine said: $(cat "$work/out")"
run_cli check-engine --json "${hosts[@]}" nores
[ "$code" -eq 0 ] || fail "check-engine of a keyword without results exited $code"
[ "$(cat "$work/out")" = '{"keyword":"nores","page":"no results","reader":null,"blocks":0}' ] ||
  fail "check-engine --json said: $(cat "$work/out")"
run_cli check-engine --search-host "$search"  # the sandbox that answers with verification
[ "$code" -eq 3 ] || fail "check-engine behind a verification page exited $code"
grep -q "verification page" "$work/out" || fail "check-engine: $(cat "$work/out")"
run_cli check-engine --search-host 127.0.0.1:1
[ "$code" -eq 3 ] || fail "check-engine without a network exited $code"
grep -q "could not be fetched" "$work/out" || fail "check-engine without a network: $(cat "$work/out")"
# The engine's verification answer as it really comes: a redirect to its captcha page.
: >"$work/empty.html"
start_canned 302 "$work/empty.html" \
  "https://wappass.baidu.com/static/captcha/tuxing.html?&ak=c27bbc89&backurl=https%3A%2F%2Fwww.baidu.com%2Fs%3Fwd%3Dx&logid=1"
run_cli check-engine --search-host "$canned_host"
[ "$code" -eq 3 ] || fail "check-engine redirected to the captcha exited $code"
grep -q "verification page" "$work/out" || fail "check-engine redirected to the captcha: $(cat "$work/out")"

# check-engine --file: what each reader takes from a saved page.
cat >"$work/saved.html" <<'HTML'
<html><head><title>kw_百度搜索</title></head><body>
<div id="content_right"><div class="result-op xpath-log" id="1" mu="https://top.baidu.com/board"><h3>百度热搜</h3></div></div>
<div id="content_left">
<div class="result-op c-container" id="1" mu="http://nourl.ubs.baidu.com/50352"><p class="title_2e25d"><a href="http://www.baidu.com/link?url=N">荷兰<em>阿根廷</em></a></p></div>
<div class="result c-container" id="2" mu="https://mcp.wiki/"><h3><a href="http://www.baidu.com/link?url=M">MCP &#xe613;</a></h3><span class="cosc-source-text">mcp.wiki/</span></div>
<div class="result-op c-container" id="3" mu="http://28608.recommend_list.baidu.com"><a href="/s?wd=x">其他人还在搜</a></div>
</div></body></html>
HTML
run_cli check-engine --file "$work/saved.html"
[ "$code" -eq 0 ] || fail "check-engine --file exited $code: $(cat "$work/err")"
printf '%s\n' "read by the today reader: 3 result blocks" \
  "classic per-result pattern (rank --paged, top, rerank): 0 blocks" \
  "classic wide pattern (rank, batch rows): 0 blocks" "today reader: 3 blocks" \
  "  1	(behind the redirect link)	荷兰阿根廷	(its mu is the engine's placeholder)" \
  "  2	mcp.wiki/	MCP" \
  "  3	(the engine's own card: no target)		(its mu is the engine's placeholder)" \
  "  skipped 1: outside the left column" >"$work/want"
diff "$work/want" "$work/out" || fail "check-engine --file printed the above"
run_cli check-engine --json --file "$work/saved.html"
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["page"] == "read" and d["reader"] == "today" and d["pn"] == 0, d
assert [b["number"] for b in d["today"]] == [1, 2, 3], d["today"]
assert d["today"][0]["behind_redirect"] and d["today"][0]["placeholder"], d["today"][0]
assert d["today"][1]["address"] == "mcp.wiki/" and not d["today"][1]["behind_redirect"]
assert d["skipped"] == [{"number": 1, "why": "outside the left column"}], d["skipped"]
' "$work/out" || fail "check-engine --json --file: $(cat "$work/out")"
# Read as the second page, its numbers are the first page's: the engine's end of results.
run_cli check-engine --file "$work/saved.html" --pn 50
[ "$code" -eq 0 ] && grep -q "end of results" "$work/out" || fail "--pn 50: $code $(cat "$work/out")"
# Bad input: a page number that is no page's, a file that is not one, --pn alone.
mkfifo "$work/fifo.html"
for args in "--file $work/saved.html --pn 7" "--pn 50" "--file $work/saved.html kw"; do
  run_cli check-engine $args
  [ "$code" -eq 2 ] || fail "check-engine $args exited $code"
done
for file in "$work/absent.html" "$work/fifo.html" "$work"; do
  run_cli check-engine --file "$file"
  [ "$code" -eq 1 ] && grep -q "not a readable file" "$work/err" || fail "--file $file: $code"
done
# A real page of 2022 when the saved pages are beside the project.
real="$(dirname "$0")/../../../shared/realpages/set2-2020-2025/wc2022-web.html"
if [ -f "$real" ]; then
  run_cli check-engine --file "$real"
  [ "$code" -eq 0 ] || fail "check-engine --file on the 2022 page exited $code"
  grep -qF "$(printf '  1\t(behind the redirect link)\t荷兰阿根廷场上爆发冲突')" "$work/out" ||
    fail "the 2022 page's first result: $(sed -n 5p "$work/out")"
  grep -q "skipped 2: outside the left column" "$work/out" || fail "the 2022 page's right column"
else
  echo "check-engine on a real page: skipped, the saved pages are absent ($real)"
fi

# Today's markup: an address shown, a source name behind the redirector, the engine's own.
cat >"$work/today.html" <<'HTML'
<html><head><title>python_百度搜索</title></head><body><div id="content_left">
<div class="result-op c-container" srcid="51" id="1" mu="https://baike.baidu.com/item/Python"><h3><a href="http://www.baidu.com/link?url=A">Python <em>百科</em></a></h3></div>
<div class="result c-container" id="2" tpl="se_com_default"><h3 class="t"><a href="http://www.baidu.com/link?url=B">Welcome to Python.org</a></h3><a class="c-showurl c-color-gray" href="http://www.baidu.com/link?url=B">www.python.org/</a></div>
<div data-tools='{"title":"x","url":"http://www.baidu.com/link?url=C"}' class="result c-container" id="3"><h3><a href="http://www.baidu.com/link?url=C">Python 教程</a></h3><span class="c-showurl">知乎</span></div>
</div></body></html>
HTML
start_canned 200 "$work/today.html"
run_cli check-engine --search-host "$canned_host" python
[ "$code" -eq 0 ] || fail "check-engine on today's markup exited $code"
[ "$(cat "$work/out")" = "read by the today reader: 3 result blocks" ] ||
  fail "check-engine on today's markup said: $(cat "$work/out")"
for paged in "" --paged; do
  run_cli rank $paged --search-host "$canned_host" python www.python.org
  [ "$code" -eq 0 ] && [ "$(cat "$work/out")" = "2" ] ||
    fail "rank $paged on today's markup: $code '$(cat "$work/out")' $(cat "$work/err")"
done
# The redirector (the canned server) names no target: the list cannot show row 3.
run_cli top --search-host "$canned_host" python
[ "$code" -eq 3 ] && [ ! -s "$work/out" ] || fail "top with an unresolvable row: $code"

# A markup no reader knows: could not look, nothing on stdout, the reason on stderr.
printf '<html><body><div class="c-result" id="1">new markup</div></body></html>' >"$work/unknown.html"
start_canned 200 "$work/unknown.html"
for args in "rank python www.python.org" "rank --paged python www.python.org" "top python" \
            "top --json python"; do
  # shellcheck disable=SC2086
  run_cli $args --search-host "$canned_host"
  [ "$code" -eq 3 ] || fail "$args on an unreadable page exited $code"
  [ ! -s "$work/out" ] || fail "$args on an unreadable page printed $(head -2 "$work/out")"
  grep -q "result page could not be read; its markup may have changed" "$work/err" ||
    fail "$args on an unreadable page: $(cat "$work/err")"
done
run_cli check-engine --search-host "$canned_host"
[ "$code" -eq 3 ] || fail "check-engine on an unreadable page exited $code"
grep -q "could not be read" "$work/out" || fail "check-engine: $(cat "$work/out")"

# ---------------------------------------------------------------- controls from pages
# The engine writes the keyword raw into titles and suggestions: a keyword full of
# terminal controls brings them back in the page, and they must not reach the terminal.
# Line breaks and the tabs between columns are the tool's own; any other control is not.
raw_controls() { tr -d '\n\t' <"$1" | LC_ALL=C grep -q '[[:cntrl:]]'; }
hostile=$'x\e[2J\e]0;pwn\a\ty'
"$SEO5_CLI" top "${hosts[@]}" "$hostile" >"$work/top.txt" ||
  fail "top of a hostile keyword exited $?"
if raw_controls "$work/top.txt"; then fail "top passed a control character"; fi
[ "$(wc -l <"$work/top.txt")" -eq 100 ] || fail "a tab in a title broke the rows"
awk -F'\t' 'NF != 3 { exit 1 }' "$work/top.txt" || fail "top rows with a tab in the title"
grep -qF 'x\x1b[2J\x1b]0;pwn\x07\x09y' "$work/top.txt" ||
  fail "no escaped title in: $(head -2 "$work/top.txt")"
# A "]" would end the suggestion list early, so the suggestions get controls without one.
hostile=$'x\e[2J\e[31m\a\ty'
"$SEO5_CLI" suggest "${hosts[@]}" "$hostile" >"$work/sug.txt" || fail "hostile suggest exited $?"
if raw_controls "$work/sug.txt"; then fail "suggest passed a control character"; fi
[ "$(wc -l <"$work/sug.txt")" -eq 10 ] || fail "hostile suggest printed $(wc -l <"$work/sug.txt")"
grep -qF 'x\x1b[2J\x1b[31m\x07\x09y' "$work/sug.txt" || fail "suggest words: $(head -2 "$work/sug.txt")"
"$SEO5_CLI" suggest --json "${hosts[@]}" "$hostile" >"$work/sug.json"
if raw_controls "$work/sug.json"; then fail "suggest --json passed a control character"; fi
python3 -c '
import json, sys
d = json.load(open(sys.argv[1]))
assert d["keyword"] == sys.argv[2] and len(d["words"]) == 10, d
assert all(w.startswith(sys.argv[2]) for w in d["words"]), d
' "$work/sug.json" "$hostile" || fail "suggest --json does not carry the keyword exactly"

# ---------------------------------------------------------------- empty arguments
# A required argument given as "" is a usage error (exit 2) that names it.
expect_empty_rejected() {
  local what=$1
  shift
  set +e
  "$SEO5_CLI" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  set -e
  [ "$code" -eq 2 ] || fail "'$*' with an empty $what exited $code"
  grep -qF -- "$what must not be empty" "$work/err" || fail "'$*': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$*' printed $(cat "$work/out")"
}
expect_empty_rejected KEYWORD rank "${hosts[@]}" "" www.a.com/
expect_empty_rejected SITE rank "${hosts[@]}" "$keyword" ""
expect_empty_rejected SITE rank --paged "${hosts[@]}" "$keyword" ""
expect_empty_rejected KEYWORD top "${hosts[@]}" ""
expect_empty_rejected KEYWORD suggest "${hosts[@]}" ""
expect_empty_rejected VALUE clicks "" 3
expect_empty_rejected RANK clicks 1000 ""
expect_empty_rejected --search-host rank --search-host "" "$keyword" www.a.com/
expect_empty_rejected --suggest-host suggest --suggest-host "" 手机

# A missing argument is named; one too many is shown.
expect_named() {
  local message=$1
  shift
  set +e
  "$SEO5_CLI" "$@" >"$work/out" 2>"$work/err"
  local code=$?
  set -e
  [ "$code" -eq 2 ] || fail "'$*' exited $code"
  grep -qF -- "$message" "$work/err" || fail "'$*' did not say '$message': $(cat "$work/err")"
  [ ! -s "$work/out" ] || fail "'$*' printed $(cat "$work/out")"
}
expect_named "missing KEYWORD" rank "${hosts[@]}"
expect_named "missing SITE" rank "${hosts[@]}" "$keyword"
expect_named "missing KEYWORD" top
expect_named "missing RANK" clicks 1000
expect_named "unexpected argument 'x'" suggest "${hosts[@]}" 手机 x
expect_named "missing TEXT" passhash
expect_named "missing TEXT" envelope encrypt
expect_named "missing HEX" envelope decrypt
expect_named "missing PARAMS" query CheckUser
expect_named "missing --user" rerank --type 1

# ---------------------------------------------------------------- clicks
[ "$("$SEO5_CLI" clicks --json 1000 1)" = '{"value":1000,"rank":1,"clicks":333}' ] ||
  fail "clicks --json: $("$SEO5_CLI" clicks --json 1000 1)"
[ "$("$SEO5_CLI" clicks 1000 1)" = "333" ] || fail "clicks 1000 1"
[ "$("$SEO5_CLI" clicks 0 50)" = "50" ] || fail "clicks 0 50"
if "$SEO5_CLI" clicks abc 1 >/dev/null 2>"$work/err"; then fail "clicks abc exited 0"; fi
grep -q "'abc' is not a valid integer value" "$work/err" || fail "clicks abc: $(cat "$work/err")"
if "$SEO5_CLI" clicks 10 x >/dev/null 2>&1; then fail "clicks with rank x exited 0"; fi

echo "cli search commands: ok"
