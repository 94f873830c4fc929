#!/usr/bin/env bash
# seo5-cli rerank against the real seo5-sandbox program on free ports: the uploads that
# reach the back-end (read back through its test hooks) are the cumulative lists of the
# console's account-wide job for the same keywords, each the lists so far and the last
# all of them; a keyword whose result pages fail is left out of the lists and reported;
# rows with an unusable id or too few fields are not searched or uploaded, and the run
# goes on past them; an upload the back-end refuses is told; the exit codes; Ctrl-C stops
# after the keyword in flight, whose rank is uploaded.
# Needs SEO5_CLI and SEO5_SANDBOX (set by ctest); python3.
set -euo pipefail
: "${SEO5_CLI:?path of seo5-cli}" "${SEO5_SANDBOX:?path of seo5-sandbox}"

source "$(dirname "$0")/../tools/script_common.sh"
sandbox_db="$work/sb.db"

# Starts the sandbox with its test hooks on the database $work/sb.db; sets $main and the
# host options $hosts.
start_demo_sandbox() {
  start_sandbox sb --test-hooks
  hosts=(--server "$main" --search-host "$search" --cache-host "$cache")
}


# A first start creates the demo database; a keyword whose result pages the engine fails
# is added to the demo account's type 2 keywords (after 601..603).
start_demo_sandbox
stop_sandbox
python3 - "$work/sb.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("INSERT INTO keywords(id, user_id, type, keyword, site) "
           "SELECT 610, id, 2, 'fail 手机', 'shop.example.com' FROM users WHERE name = 'demo'")
db.commit()
PY
start_demo_sandbox
python3 - "$main" <<'PY'
import sys, urllib.parse, urllib.request
query = urllib.parse.urlencode({"keyword": "fail 手机", "fault": "503"})
urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "test/engine?" + query, data=b""),
                       timeout=10)
PY
export SEO5_PASSWORD=demo123

# cumulative FROM FINAL...: the uploads after line FROM of the log are cumulative lists
# ending in FINAL (the last lines given, "UpKeyPM500V5 IDS RANKS TYPE"): each is FINAL's
# lists cut after some entry, in order, and the last is FINAL itself. The uploads go out
# at most every few seconds, so which cuts were sent depends on the run's pace.
cumulative() {
  local from=$1
  shift
  uploads | tail -n +$((from + 1)) | python3 -c '
import sys
finals = [f.split() for f in sys.argv[1:]]
got = [line.split() for line in sys.stdin.read().splitlines()]
for final in finals:
    op, ids, ranks, type_ = final
    ids, ranks = ids.split(","), ranks.split(",")
    cuts = [[op, ",".join(ids[:n]), ",".join(ranks[:n]), type_] for n in range(1, len(ids) + 1)]
    mine = [g for g in got if g in cuts]
    assert mine and mine[-1] == final, (final, got)
    assert all(cuts.index(a) < cuts.index(b) for a, b in zip(mine, mine[1:])), mine
assert all(any(g in [[f[0], ",".join(f[1].split(",")[:n]), ",".join(f[2].split(",")[:n]), f[3]]
                     for n in range(1, 100)] for f in finals) for g in got), got
' "$@"
}

# ---------------------------------------------------------------- all measured: exit 0
code=0
"$SEO5_CLI" rerank --user demo --type 1 "${hosts[@]}" >"$work/t1.txt" 2>"$work/t1.err" || code=$?
[ "$code" -eq 0 ] || fail "rerank --type 1 exited $code: $(cat "$work/t1.err")"
expected=$'501\t3\t手机\twww.example.com\tfound
502\t27\t智能手机\twww.example.com\tfound
503\t64\t笔记本电脑\twww.example.net\tfound
504\t0\t二手车\twww.example.org\tnot found
505\t142\t旅游攻略\ttravel.example.com\tfound'
[ "$(cat "$work/t1.txt")" = "$expected" ] || fail "rerank --type 1 printed: $(cat "$work/t1.txt")"
grep -q "5 of 5 keywords: 5 measured (4 found, 1 not found), 0 could not look" "$work/t1.err" ||
  fail "summary: $(cat "$work/t1.err")"
grep -q "; 5 ranks uploaded, 0 not$" "$work/t1.err" || fail "summary: $(cat "$work/t1.err")"
# The console job's cumulative lists: ids first, a rank per id.
cumulative 0 "UpKeyPM500V5 501,502,503,504,505 3,27,64,0,142 1" ||
  fail "uploads of --type 1: $(uploads)"

# ---------------------------------------------------------------- one keyword fails: exit 3
code=0
"$SEO5_CLI" rerank --json --user demo --type 2 "${hosts[@]}" >"$work/t2.json" 2>"$work/t2.err" ||
  code=$?
[ "$code" -eq 3 ] || fail "rerank with a failing keyword exited $code: $(cat "$work/t2.err")"
python3 - "$work/t2.json" <<'PY' || fail "rerank --json: $(cat "$work/t2.json")"
import json, sys
rows = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
got = [(r["id"], r["rank"], r["outcome"], r["listed"]) for r in rows]
assert got == [(601, 8, "found", True), (602, 51, "found", True), (603, 0, "not found", True),
               (610, None, "could not look", False)], got
assert rows[3]["keyword"] == "fail 手机" and isinstance(rows[0]["pages_fetched"], int), rows[3]
PY
grep -q "4 of 4 keywords: 3 measured (2 found, 1 not found), 1 could not look" "$work/t2.err" ||
  fail "summary: $(cat "$work/t2.err")"
grep -q "; 3 ranks uploaded, 1 not$" "$work/t2.err" || fail "summary: $(cat "$work/t2.err")"
cumulative 0 "UpKeyPM500V5 501,502,503,504,505 3,27,64,0,142 1" \
  "UpKeyPM500V5 601,602,603 8,51,0 2" || fail "uploads of --type 2: $(uploads)"
before=$(uploads | wc -l)

# ---------------------------------------------------------------- errors
code=0
SEO5_PASSWORD=wrong "$SEO5_CLI" rerank --user demo --type 1 "${hosts[@]}" 2>"$work/e.err" ||
  code=$?
[ "$code" -eq 1 ] && grep -q "wrong user name or password" "$work/e.err" ||
  fail "wrong password: exit $code, $(cat "$work/e.err")"
code=0
"$SEO5_CLI" rerank --user demo --type 1 --server http://127.0.0.1:1/ 2>"$work/e.err" || code=$?
[ "$code" -eq 1 ] || fail "unreachable service: exit $code, $(cat "$work/e.err")"
code=0
"$SEO5_CLI" rerank --type 1 "${hosts[@]}" 2>"$work/e.err" || code=$?
[ "$code" -eq 2 ] && grep -q "missing --user" "$work/e.err" || fail "no --user: exit $code"
code=0
"$SEO5_CLI" rerank --user demo --type 3 "${hosts[@]}" 2>"$work/e.err" || code=$?
[ "$code" -eq 2 ] && grep -q -- "--type must be 1 or 2" "$work/e.err" || fail "--type 3: $code"
code=0
env -u SEO5_PASSWORD setsid "$SEO5_CLI" rerank --user demo --type 1 "${hosts[@]}" \
  </dev/null 2>"$work/e.err" || code=$?
[ "$code" -eq 1 ] && grep -q "SEO5_PASSWORD" "$work/e.err" || fail "no password: exit $code"
# The password from a file (--password-file, or SEO5_PASSWORD_FILE), which wins over
# SEO5_PASSWORD; a file other users may read, or that is no regular file, is refused
# before anything is sent.
printf 'wrong\n' >"$work/pw.wrong"
printf 'demo123\n' >"$work/pw.open"
chmod 600 "$work/pw.wrong"
chmod 604 "$work/pw.open"
mkfifo "$work/pw.fifo"
while read -r how file want said; do
  # Windows has no mode bits and its build does not judge a file's access list, so the
  # file other users may read is a case of the POSIX builds alone.
  [ -n "${SEO5_CLI_EXE:-}" ] && [ "$file" = pw.open ] && continue
  code=0
  case $how in
    option) timeout 10 "$SEO5_CLI" rerank --user demo --type 1 "${hosts[@]}" \
              --password-file "$work/$file" 2>"$work/e.err" || code=$? ;;
    env) SEO5_PASSWORD_FILE="$work/$file" timeout 10 "$SEO5_CLI" rerank --user demo --type 1 \
           "${hosts[@]}" 2>"$work/e.err" || code=$? ;;
  esac
  [ "$code" -eq "$want" ] && grep -q "$said" "$work/e.err" ||
    fail "password file $file ($how): exit $code, $(cat "$work/e.err")"
done <<'CASES'
option pw.wrong 1 wrong user name or password
env pw.wrong 1 wrong user name or password
option pw.open 2 may be read or changed by other users
env pw.open 2 may be read or changed by other users
option pw.fifo 2 cannot read the password file
option pw.missing 2 cannot read the password file
CASES
[ "$(uploads | wc -l)" -eq "$before" ] || fail "a failed run uploaded something: $(uploads)"

# ---------------------------------------------------------------- unusable rows: exit 1
# A back-end double serves what the sandbox's database cannot hold: an empty id, one
# with the lists' separator and a row of two fields beside a good row. Those three are
# not searched and never uploaded; the run goes on past them (the console's job skips
# such rows alike), says they were left out and exits 1, as for a refused upload.
seal() { "$SEO5_CLI" envelope encrypt "$1"; }
{
  echo "$(seal CheckUser) $(seal 'demo[*]1')"
  echo "$(seal GetAllKeyV5) $(seal '[*]手机[*]www.example.com[#]502[*]智能手机[#]501[*]手机[*]www.example.com[#]5,6[*]智能手机[*]www.example.com')"
  echo "$(seal UpKeyPM500V5) $(seal 1)"
} >"$work/answers"
: >"$work/double.log"
start_helper double gateway_double.py "$work/answers" "$work/double.log"
code=0
"$SEO5_CLI" rerank --user demo --type 1 --server "http://127.0.0.1:$helper_port/" \
  --search-host "${hosts[3]}" --cache-host "${hosts[5]}" >"$work/u.txt" 2>"$work/u.err" || code=$?
stop_helper
[ "$code" -eq 1 ] || fail "rerank with unusable ids exited $code: $(cat "$work/u.err")"
grep -q "4 of 4 keywords: 1 measured (1 found, 0 not found), 0 could not look, 3 left out" \
  "$work/u.err" || fail "summary with unusable ids: $(cat "$work/u.err")"
grep -qF "keyword 2 of the list has fewer than three fields; skipped" "$work/u.err" ||
  fail "the short row: $(cat "$work/u.err")"
[ "$(cut -f1,2 "$work/u.txt")" = $'\t?\n501\t3\n5,6\t?' ] || fail "printed: $(cat "$work/u.txt")"
upload_name=$(seal UpKeyPM500V5)
mapfile -t sent < <(awk -v n="$upload_name" '$1 == "/SetGrid.asp" && $2 == n { print $3 }' \
  "$work/double.log")
[ "${#sent[@]}" -eq 1 ] || fail "uploads for unusable ids: $(cat "$work/double.log")"
[ "$("$SEO5_CLI" envelope decrypt "${sent[0]}")" = "'501','3',1" ] ||
  fail "the upload: $("$SEO5_CLI" envelope decrypt "${sent[0]}")"

# ---------------------------------------------------------------- a refused upload: exit 1
# The back-end refuses every upload: the keyword's rank is sent (again at the end when an
# upload came before), and the run says it was not taken and exits 1.
{
  echo "$(seal CheckUser) $(seal 'demo[*]1')"
  echo "$(seal GetAllKeyV5) $(seal '501[*]手机[*]www.example.com')"
  echo "$(seal UpKeyPM500V5) $(seal 0)"
} >"$work/answers"
: >"$work/double.log"
start_helper double gateway_double.py "$work/answers" "$work/double.log"
code=0
"$SEO5_CLI" rerank --user demo --type 1 --server "http://127.0.0.1:$helper_port/" \
  --search-host "${hosts[3]}" --cache-host "${hosts[5]}" >"$work/r.txt" 2>"$work/r.err" || code=$?
stop_helper
[ "$code" -eq 1 ] || fail "rerank with a refused upload exited $code: $(cat "$work/r.err")"
grep -q "1 of 1 keywords: 1 measured (1 found, 0 not found), 0 could not look; 0 ranks uploaded, 1 not (1 measured but not taken: refused" \
  "$work/r.err" || fail "summary with a refused upload: $(cat "$work/r.err")"
[ "$(cut -f1,2 "$work/r.txt")" = $'501\t3' ] || fail "printed: $(cat "$work/r.txt")"
grep -q "^/SetGrid.asp $upload_name " "$work/double.log" ||
  fail "no upload was tried: $(cat "$work/double.log")"

# ---------------------------------------------------------------- Ctrl-C
# The second keyword's result page is held by an engine in front of the sandbox's until
# the signal has been sent, so the signal lands while that keyword is in flight, every
# time: it is finished and uploaded, and the run stops there.
stop_sandbox
start_demo_sandbox
before=$(uploads | wc -l)
mkdir "$work/hold"
start_helper hold holding_engine.py "${hosts[3]}" "智能手机" "$work/hold"
"$SEO5_CLI" rerank --user demo --type 1 --server "$main" --search-host "127.0.0.1:$helper_port" \
  --cache-host "${hosts[5]}" >"$work/c.txt" 2>"$work/c.err" &
cli=$!
pids+=("$cli")
for _ in $(seq 300); do
  [ -s "$work/hold/seen" ] && break
  sleep 0.05
done
[ -s "$work/hold/seen" ] || fail "the second keyword's search never came: $(cat "$work/c.err")"
kill -INT "$cli"
sleep 0.2  # the signal is taken before the page comes
touch "$work/hold/release"
code=0
wait "$cli" || code=$?
forget_pid "$cli"
stop_helper
[ "$code" -eq 130 ] || fail "Ctrl-C: exit $code: $(cat "$work/c.err")"
expected=$'501\t3\t手机\twww.example.com\tfound
502\t27\t智能手机\twww.example.com\tfound'
[ "$(cat "$work/c.txt")" = "$expected" ] || fail "keywords after Ctrl-C: $(cat "$work/c.txt")"
grep -q "stopped: 2 of 5 keywords" "$work/c.err" || fail "how far: $(cat "$work/c.err")"
# The keyword in flight has its upload, and nothing comes after it.
cumulative "$before" "UpKeyPM500V5 501,502 3,27 1" || fail "uploads after Ctrl-C: $(uploads)"

# ---------------------------------------------------------------- unreadable pages
# Result pages of keywords 2 to 4 in a markup no reader knows: each is could-not-look, and
# after the third in a row the run stops: 旅游攻略 is neither ranked nor uploaded.
stop_sandbox
start_demo_sandbox
python3 - "$main" <<'PY'
import sys, urllib.parse, urllib.request
for keyword in ("智能手机", "笔记本电脑", "二手车"):
    query = urllib.parse.urlencode({"keyword": keyword, "markup": "unknown"})
    urllib.request.urlopen(urllib.request.Request(sys.argv[1] + "test/engine?" + query, data=b""),
                           timeout=10)
PY
before=$(uploads | wc -l)
code=0
"$SEO5_CLI" rerank --user demo --type 1 "${hosts[@]}" >"$work/u.txt" 2>"$work/u.err" || code=$?
[ "$code" -eq 3 ] || fail "rerank over unreadable pages exited $code: $(cat "$work/u.err")"
expected=$'501\t3\t手机\twww.example.com\tfound
502\t?\t智能手机\twww.example.com\tcould not look
503\t?\t笔记本电脑\twww.example.net\tcould not look
504\t?\t二手车\twww.example.org\tcould not look'
[ "$(cat "$work/u.txt")" = "$expected" ] || fail "rerank over unreadable pages: $(cat "$work/u.txt")"
grep -q "stopped early: the engine's result pages of 3 keywords in a row could not be read" \
  "$work/u.err" || fail "no reason told: $(cat "$work/u.err")"
grep -q "4 of 5 keywords: 1 measured (1 found, 0 not found), 3 could not look" "$work/u.err" ||
  fail "summary: $(cat "$work/u.err")"
[ "$(uploads | tail -n +$((before + 1)))" = "UpKeyPM500V5 501 3 1" ] ||
  fail "uploads over unreadable pages: $(uploads | tail -n +$((before + 1)))"
echo "PASS"
