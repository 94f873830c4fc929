#!/usr/bin/env bash
# seo5-cli's rank and top against seo5-sandbox programs serving the classic markup, today's,
# a mix of both and one no reader knows: the same ranks whatever the markup, over several
# pages and with both finders; rows of today's pages with addresses and titles; a page
# nobody can read exits 3 with nothing on stdout.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest).
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"

# Starts a sandbox serving markup $1; sets hosts_<markup> to its host options.
start_markup() {
  local markup=$1
  start_sandbox "$markup" --update-port 0 --markup "$markup"
  grep -q "^markup: $markup\$" "$work/$markup.out" || [ "$markup" = classic ] ||
    fail "the sandbox does not say it serves $markup: $(cat "$work/$markup.out")"
  eval "hosts_$markup=(--search-host $search --cache-host $cache)"
}

for markup in classic today mixed unknown; do start_markup "$markup"; done

# ---------------------------------------------------------------- rank: the same everywhere
# Keywords carry their own placement ("WORDS @SITE#R1,R2").
cases=(
  "手机|www.example.com|3"
  "旅游攻略|travel.example.com|142"
  "北京旅游 @www.target.com/#37,120|www.target.com/|37"
  "深圳 @shop.today.cn/path#51|shop.today.cn/path|51"
  "广州 @www.late.org/#199|www.late.org/|199"
  "上海 @www.far.net/#230|www.far.net/|0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r keyword site expected <<<"$c"
  for markup in classic today mixed; do
    hosts_var="hosts_${markup}[@]"
    for finder in "" --paged; do
      out=$("$SEO5_CLI" rank $finder "${!hosts_var}" "$keyword" "$site") ||
        fail "rank $finder '$keyword' on $markup exited $?"
      [ "$out" = "$expected" ] || fail "rank $finder '$keyword' $site on $markup: '$out', not $expected"
    done
  done
done

# ---------------------------------------------------------------- top: addresses and titles
for markup in today mixed; do
  hosts_var="hosts_${markup}[@]"
  "$SEO5_CLI" top "${!hosts_var}" 手机 >"$work/top-$markup.txt" || fail "top on $markup exited $?"
  [ "$(wc -l <"$work/top-$markup.txt")" -eq 100 ] || fail "top on $markup: $(wc -l <"$work/top-$markup.txt") lines"
  awk -F'\t' 'NF != 3 || $1 != NR || $2 !~ /^(http:\/\/)?[a-z0-9.-]+\.[a-z]+(\/|$)/ || index($3, "手机") == 0 ||
              $3 ~ /[<>]|&amp;/ { exit 1 }' "$work/top-$markup.txt" ||
    fail "top rows on $markup are not 'N<TAB>address<TAB>title': $(head -5 "$work/top-$markup.txt")"
done
# The same sites as the classic list, row by row (today's rows may show more of the path).
"$SEO5_CLI" top "${hosts_classic[@]}" 手机 >"$work/top-classic.txt"
host_of() { cut -f2 "$1" | sed -e 's|^http://||' -e 's|/.*||'; }
[ "$(host_of "$work/top-classic.txt")" = "$(host_of "$work/top-today.txt")" ] ||
  fail "today's list shows other sites than the classic one"

# ---------------------------------------------------------------- a markup nobody reads
code=0
"$SEO5_CLI" rank "${hosts_unknown[@]}" 手机 www.example.com >"$work/u.out" 2>"$work/u.err" || code=$?
[ "$code" -eq 3 ] || fail "rank on an unknown markup exited $code"
[ ! -s "$work/u.out" ] || fail "rank on an unknown markup printed: $(cat "$work/u.out")"
grep -qi "markup" "$work/u.err" || fail "the message does not tell of the markup: $(cat "$work/u.err")"
code=0
"$SEO5_CLI" top "${hosts_unknown[@]}" 手机 >"$work/u.out" 2>"$work/u.err" || code=$?
[ "$code" -eq 3 ] || fail "top on an unknown markup exited $code"
[ ! -s "$work/u.out" ] || fail "top on an unknown markup printed rows"
echo "ok"
