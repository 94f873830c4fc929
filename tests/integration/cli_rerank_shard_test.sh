#!/usr/bin/env bash
# seo5-cli rerank --shard K/N against the real seo5-sandbox program on free ports: three
# shard processes run side by side over one account and together rank every keyword of
# it exactly once, with the ranks of one unsharded run, each uploading the cumulative
# lists of its own shard and nothing else; a shard with no keywords ends as a run over an
# account with nothing to do; a row of the list that cannot be read ends every shard where
# it ends an unsharded run; a spec that is not K/N with 1 <= K <= N <= 1000 is a usage
# error.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3.
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"
sandbox_db="$work/sb.db"
export SEO5_PASSWORD=demo123

# ---------------------------------------------------------------- bad specs: exit 2
# Refused before any login: an unreachable service would make a run that went on exit 1.
for spec in 0/3 4/3 3 a/b 1/0 -1/2 1/2/3 1/1001 1/4294967297 1/99999999999999999999 \
  " 1/3" 1/3/ 2/3x; do
  code=0
  "$SEO5_CLI" rerank --user demo --type 1 --shard "$spec" --server http://127.0.0.1:1/ \
    >"$work/bad.txt" 2>"$work/bad.err" || code=$?
  [ "$code" -eq 2 ] || fail "--shard '$spec' exited $code: $(cat "$work/bad.err")"
  grep -qxF "seo5-cli: --shard needs K/N, whole numbers with 1 <= K <= N <= 1000, not '$spec'" \
    "$work/bad.err" || fail "--shard '$spec' was not named: $(cat "$work/bad.err")"
  grep -q "^usage: " "$work/bad.err" || fail "--shard '$spec' printed no usage"
  [ ! -s "$work/bad.txt" ] || fail "--shard '$spec' printed: $(cat "$work/bad.txt")"
done
code=0
"$SEO5_CLI" rerank --user demo --type 1 --shard "" --server http://127.0.0.1:1/ \
  2>"$work/bad.err" || code=$?
[ "$code" -eq 2 ] && grep -q -- "--shard" "$work/bad.err" ||
  fail "an empty --shard: exit $code, $(cat "$work/bad.err")"

# ---------------------------------------------------------------- an account of 20 keywords
# A first start creates the demo database (five keywords of type 1, 501..505); fifteen
# more are added, each placing its own site where the engine shows it (two nowhere).
start_sandbox sb --test-hooks
stop_sandbox
python3 - "$sandbox_db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
for i in range(1, 16):
    site = "s%d.example.com" % i
    keyword = ("分片%d" % i) + ("" if i in (4, 11) else " @%s/#%d" % (site, (i * 13) % 97 + 1))
    db.execute("INSERT INTO keywords(id, user_id, type, keyword, site) "
               "SELECT ?, id, 1, ?, ? FROM users WHERE name = 'demo'", (700 + i, keyword, site))
db.commit()
PY
start_sandbox sb --test-hooks
hosts=(--server "$main" --search-host "$search" --cache-host "$cache")

# run_shards N NAME ARGS...: shards 1 to N of `rerank ARGS` side by side, shard K's output
# in $work/NAMEK.out and .err; fails unless every one exits 0.
run_shards() {
  local n=$1 name=$2 k code
  shift 2
  local started=()
  for k in $(seq "$n"); do
    "$SEO5_CLI" rerank --shard "$k/$n" "$@" "${hosts[@]}" >"$work/$name$k.out" \
      2>"$work/$name$k.err" &
    started+=($!)
    pids+=($!)
  done
  for k in $(seq "$n"); do
    code=0
    wait "${started[$((k - 1))]}" || code=$?
    forget_pid "${started[$((k - 1))]}"
    [ "$code" -eq 0 ] || fail "shard $k/$n of $*: exit $code: $(cat "$work/$name$k.err")"
  done
}

# ---------------------------------------------------------------- the unsharded run
code=0
"$SEO5_CLI" rerank --json --user demo --type 1 "${hosts[@]}" >"$work/all.json" \
  2>"$work/all.err" || code=$?
[ "$code" -eq 0 ] || fail "the unsharded run exited $code: $(cat "$work/all.err")"
grep -q "20 of 20 keywords: 20 measured" "$work/all.err" || fail "summary: $(cat "$work/all.err")"
before=$(uploads | wc -l)

# ---------------------------------------------------------------- three shards side by side
run_shards 3 s --json --user demo --type 1
uploads | tail -n +$((before + 1)) >"$work/shard_uploads.txt"
python3 - "$work" <<'PY' || fail "the shards"
import json, sys
work = sys.argv[1]
def rows(name):
    return [json.loads(line) for line in open(work + "/" + name, encoding="utf-8")]
everything = rows("all.json")
order = [r["id"] for r in everything]
ranks = {r["id"]: (r["rank"], r["outcome"]) for r in everything}
assert len(order) == 20 and len(set(order)) == 20, order
assert all(r["rank"] is not None and "shard" not in r for r in everything), everything

seen, expected_uploads = [], []
for k in (1, 2, 3):
    shard = rows("s%d.out" % k)
    assert shard, "shard %d is empty: the account's ids should fill three" % k
    ids = [r["id"] for r in shard]
    for r in shard:
        assert (r["shard"], r["shards"]) == (k, 3), r
        assert (r["rank"], r["outcome"]) == ranks[r["id"]], (r, ranks[r["id"]])
        assert r["listed"] is True, r
    # In the order of the account's list.
    assert ids == [i for i in order if i in ids], (k, ids)
    err = open(work + "/s%d.err" % k, encoding="utf-8").read()
    assert "shard %d/3: %d of the account's 20 keywords" % (k, len(ids)) in err, err
    assert "shard %d/3: %d of %d keywords: %d measured" % (k, len(ids), len(ids), len(ids)) in err, err
    seen += ids
    # The shard's own cumulative lists: each upload the lists so far, the last all of them.
    expected_uploads.append(["UpKeyPM500V5 %s %s 1" % (
        ",".join(str(i) for i in ids[:n]), ",".join(str(ranks[i][0]) for i in ids[:n]))
        for n in range(1, len(ids) + 1)])
assert sorted(seen) == sorted(order), ("each keyword once", seen)
got = open(work + "/shard_uploads.txt", encoding="utf-8").read().splitlines()
for shard in expected_uploads:
    mine = [line for line in got if line in shard]
    assert mine and mine[-1] == shard[-1], (mine, shard)
assert all(any(line in shard for shard in expected_uploads) for line in got), got
PY

# ---------------------------------------------------------------- an empty shard
# Three keywords of type 2 (601..603) in four shards: at least one shard has none. It
# uploads nothing and ends as a run over an account with nothing to do, with exit 0.
before=$(uploads | wc -l)
run_shards 4 t --user demo --type 2
empty=0
for k in 1 2 3 4; do
  if [ ! -s "$work/t$k.out" ]; then
    empty=$((empty + 1))
    grep -qxF "seo5-cli: shard $k/4: 0 of the account's 3 keywords" "$work/t$k.err" &&
      grep -q "^seo5-cli: shard $k/4: 0 of 0 keywords: 0 measured" "$work/t$k.err" ||
      fail "the empty shard $k/4 said: $(cat "$work/t$k.err")"
  fi
done
[ "$empty" -ge 1 ] || fail "no shard of four was empty"
[ "$(cat "$work"/t?.out | cut -f1 | sort | tr '\n' ' ')" = "601 602 603 " ] ||
  fail "type 2 in four shards: $(cat "$work"/t?.out)"
# Each keyword uploaded by the shard that took it, at most one upload per keyword.
uploads | tail -n +$((before + 1)) >"$work/t_uploads.txt"
[ "$(wc -l <"$work/t_uploads.txt")" -le 3 ] &&
  [ "$(cut -d' ' -f2 "$work/t_uploads.txt" | tr ',' '\n' | sort -u | tr '\n' ' ')" = "601 602 603 " ] ||
  fail "uploads of type 2 in four shards: $(cat "$work/t_uploads.txt")"

# ---------------------------------------------------------------- a row that cannot be read
# A back-end double serves a list whose second row has two fields. Each shard skips it
# with a note and goes on, as an unsharded run does, and exits 1 for the row left out:
# 501 and 503 are ranked by their shard (both shard 2 of 2).
seal() { "$SEO5_CLI" envelope encrypt "$1"; }
{
  echo "$(seal CheckUser) $(seal 'demo[*]1')"
  echo "$(seal GetAllKeyV5) $(seal '501[*]手机[*]www.example.com[#]502[*]智能手机[#]503[*]笔记本电脑[*]www.example.net')"
  echo "$(seal UpKeyPM500V5) $(seal 1)"
} >"$work/answers"
: >"$work/double.log"
start_helper double gateway_double.py "$work/answers" "$work/double.log"
for k in 1 2; do
  code=0
  "$SEO5_CLI" rerank --shard "$k/2" --user demo --type 1 --server "http://127.0.0.1:$helper_port/" \
    --search-host "$search" --cache-host "$cache" >"$work/b$k.out" 2>"$work/b$k.err" || code=$?
  [ "$code" -eq 1 ] || fail "shard $k/2 over an unreadable row exited $code: $(cat "$work/b$k.err")"
  grep -qF "keyword 2 of the list has fewer than three fields; skipped" \
    "$work/b$k.err" || fail "shard $k/2 over an unreadable row: $(cat "$work/b$k.err")"
done
stop_helper
[ "$(cat "$work"/b?.out | cut -f1,2 | sort)" = $'501\t3\n503\t64' ] ||
  fail "shards over an unreadable row printed: $(cat "$work"/b?.out)"
echo "PASS"
