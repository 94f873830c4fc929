#!/usr/bin/env python3
"""End-to-end cases of the three batch update commands: the real client against the real
sandbox (back-end and search engine in one process, with test hooks), the console page
pressing its batch buttons, the page's result lists and counters read back, and the
uploads that reached the sandbox read from its store.

Usage: batch_test.py CASE   (CASE: batches)
Environment: as e2e_test.py.
"""

import os
import re
import sys
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import CLI, PageCases, Run, check, demo_console, message_lines, run_case  # noqa: E402
from seo5_e2e import cli_json, close_box  # noqa: E402

# The seeded jobs: (row id, keyword or guide word, site or target words).
NATURAL_JOB_1 = [("101", "手机", "www.example.com"), ("102", "智能手机", "www.example.com"),
                 ("103", "手机报价", "shop.example.com")]
NATURAL_JOB_2 = [("111", "笔记本电脑", "www.example.net"), ("112", "二手车", "www.example.org")]
SUGGESTION_JOB = [("201", "手机推荐", "www.example.com"), ("202", "笔记本电脑推荐", "www.example.net")]
DROPDOWN_JOB = [("301", "手机", "手机壳|手机报价|手机大全"), ("302", "笔记本", "笔记本电脑|笔记本推荐")]

NOT_MEASURED = "未能查询"
DONE = "更新完成！"

BATCHES = {
    "natural": {"button": "btnGxZiRan", "counter": "ziranxggxovernum", "bar": "ziranxggxover",
                "list": "ziranklistobo", "panel": "ziranxgplgxjd", "upload": "UpZRKeyPM",
                "handler": "tmr2Timer"},
    "dropdown": {"button": "btnGxXg", "counter": "xggxovernum", "bar": "xggxover",
                 "list": "klistobo", "panel": "xgplgxjd", "upload": "UpXGKeyPM",
                 "handler": "tmr3Timer"},
    "suggestion": {"button": "btnGxSug", "counter": "sugziranxggxovernum",
                   "bar": "sugziranxggxover", "list": "sugziranklistobo",
                   "panel": "sugziranxgplgxjd", "upload": "UpSugZRKeyPM",
                   "handler": "tmrsugzrTimer"},
}


def expected_rank(keyword, site):
    """The rank the CLI measures on the same engine, or None when it could not look."""
    result = cli_json(CLI, "rank", keyword, site)
    return str(result["rank"]) if result is not None else None


def dropdown_position(guide, targets):
    words = cli_json(CLI, "suggest", guide)["words"]
    pieces = targets.split("|") if targets else []
    for i, word in enumerate(words):
        if any(t and t in word for t in pieces):
            return str(i + 1)
    return "0"


def list_rows(html):
    """(column 1, column 2, rank) of every row of a result list, top first."""
    cells = re.findall(r'<div title="([^":]*):([^"]*)" class="news_date"', html)
    rows = []
    for i in range(0, len(cells) - 2, 3):
        # Each row reads column 1, column 2, rank from left to right.
        rows.append((cells[i][1], cells[i + 1][1], cells[i + 2][1]))
    return rows


class BatchCases(PageCases):
    def run_all(self):
        self.run_cases((self.natural_two_jobs, self.suggestion_job, self.dropdown_job,
                     self.job_without_rows_after_a_job, self.empty_id,
                     self.engine_failing_for_one_keyword, self.single_command_during_a_batch))

    # -------------------------------------------------------------- helpers
    def uploads(self):
        status, body = self.box.get_json("uploads")
        check(status == 200, "GET /test/uploads answered %d" % status)
        return body["uploads"]

    def engine(self, **params):
        url = self.box._hooks("engine") + "?" + urllib.parse.urlencode(params)
        with urllib.request.urlopen(urllib.request.Request(url, data=b"", method="POST"),
                                    timeout=5) as r:
            check(r.status == 200, "POST /test/engine answered %d" % r.status)

    def batch(self, kind, ids, extra=()):
        """Runs batch `kind` for `ids` from the page's button; the page's state and the
        uploads that arrived meanwhile."""
        b = BATCHES[kind]
        before = len(self.uploads())
        report = self.script([{"do": "tab", "name": "batch"},
                              {"do": "set", "id": "Id", "value": ids},
                              {"do": "click", "id": b["button"]}] + list(extra) +
                             [{"do": "wait", "id": b["counter"], "prop": "html",
                               "contains": DONE, "timeout_ms": 180000}])
        state = report["state"]["elements"]
        return state, self.uploads()[before:]

    def check_run(self, kind, state, rows, results):
        """`rows` (id, col1, col2) in job order, `results` the rank each shows."""
        b = BATCHES[kind]
        n = len(rows)
        check(state[b["panel"]]["display"] == "block", "%s: progress panel hidden" % kind)
        # The page keeps the width as CSS does: "100.00%" reads back as "100%".
        width = state[b["bar"]]["width"]
        check(width.endswith("%") and float(width[:-1]) == (100.0 if n else 1.0),
              "%s: bar width %r" % (kind, width))
        counter = state[b["counter"]]["html"]
        want = ("当前更新：%d/%d" % (n, n) if n else "") + DONE
        check(counter == want, "%s: counter %r, expected %r" % (kind, counter, want))
        shown = list_rows(state[b["list"]]["html"])
        expected = [(c1, c2, r) for (_, c1, c2), r in zip(rows, results)][::-1]
        check(shown == expected, "%s: list %r, expected %r" % (kind, shown, expected))

    # -------------------------------------------------------------- cases
    def natural_two_jobs(self):
        rows = NATURAL_JOB_1 + NATURAL_JOB_2
        ranks = [expected_rank(k, s) for _, k, s in rows]
        check(all(ranks), "the engine could not be read by the CLI: %r" % ranks)
        # The sandbox lists the demo jobs' sites at its known ranks (known_ranks.h).
        check(ranks == ["3", "27", "51", "64", "0"], "demo ranks on the engine: %r" % ranks)
        state, uploads = self.batch("natural", " 1 , 2")
        self.check_run("natural", state, rows, ranks)
        got = [(u["operation"], u["row_ids"], u["ranks"]) for u in uploads]
        want = [("UpZRKeyPM", i, r) for (i, _, _), r in zip(rows, ranks)]
        check(got == want, "uploads %r, expected %r" % (got, want))
        check(all(u["received_at"] and u["received_ms"] > 0 for u in uploads),
              "uploads without their time: %r" % uploads)

    def suggestion_job(self):
        ranks = [expected_rank(k, s) for _, k, s in SUGGESTION_JOB]
        state, uploads = self.batch("suggestion", "3")
        self.check_run("suggestion", state, SUGGESTION_JOB, ranks)
        got = [(u["operation"], u["row_ids"], u["ranks"]) for u in uploads]
        want = [("UpSugZRKeyPM", i, r) for (i, _, _), r in zip(SUGGESTION_JOB, ranks)]
        check(got == want, "uploads %r, expected %r" % (got, want))

    def dropdown_job(self):
        positions = [dropdown_position(g, t) for _, g, t in DROPDOWN_JOB]
        check(any(p != "0" for p in positions), "no target word in the dropdowns: %r" % positions)
        state, uploads = self.batch("dropdown", "4")
        self.check_run("dropdown", state, DROPDOWN_JOB, positions)
        got = [(u["operation"], u["row_ids"], u["ranks"]) for u in uploads]
        want = [("UpXGKeyPM", i, p) for (i, _, _), p in zip(DROPDOWN_JOB, positions) if p != "0"]
        check(got == want, "uploads %r, expected %r (positions %r)" % (got, want, positions))

    def job_without_rows_after_a_job(self):
        # The second job has no rows: the back-end answers "0", which adds no rows and
        # takes none away, so the first job's keywords are updated as if it was not asked.
        ranks = [expected_rank(k, s) for _, k, s in NATURAL_JOB_1]
        state, uploads = self.batch("natural", "1,77")
        self.check_run("natural", state, NATURAL_JOB_1, ranks)
        got = [(u["row_ids"], u["ranks"]) for u in uploads]
        want = [(i, r) for (i, _, _), r in zip(NATURAL_JOB_1, ranks)]
        check(got == want, "uploads around a job without rows %r, expected %r" % (got, want))

    def empty_id(self):
        for ids in ("", " , ,", "x1"):
            state, uploads = self.batch("natural", ids)
            self.check_run("natural", state, [], [])
            check(uploads == [], "uploads for Id %r: %r" % (ids, uploads))

    def engine_failing_for_one_keyword(self):
        self.engine(keyword="智能手机", fault="500")
        try:
            ranks = [expected_rank(k, s) for _, k, s in NATURAL_JOB_1]
            check(ranks[1] is None, "the CLI measured the failing keyword: %r" % ranks)
            mark = len(self.client.log_lines())
            state, uploads = self.batch("natural", "1")
            self.check_run("natural", state, NATURAL_JOB_1,
                           [ranks[0], NOT_MEASURED, ranks[2]])
            got = [(u["row_ids"], u["ranks"]) for u in uploads]
            want = [("101", ranks[0]), ("103", ranks[2])]
            check(got == want, "uploads %r, expected %r" % (got, want))
            # The run's end counts the ranks uploaded and not, in one notice.
            close_box(self.run.x, "提示")
            shown = message_lines(self.client, mark)
            check(len(shown) == 1 and shown[0][1].startswith("已上传 2 个排名，1 个未上传：")
                  and "第 2 行“智能手机”未能查询" in shown[0][1], "messages: %r" % shown)
        finally:
            self.engine(keyword="智能手机", fault="none")

    def single_command_during_a_batch(self):
        # A slow engine keeps the batch waiting; a natural-rank query started in the page
        # meanwhile runs nested and fills its own panel, and the batch still ends whole.
        self.engine(latency_ms="150")
        try:
            mark = len(self.client.log_lines())
            rows = NATURAL_JOB_1 + NATURAL_JOB_2
            state, uploads = self.batch("natural", "1,2", extra=[
                {"do": "wait", "id": "ziranxggxovernum", "prop": "html", "contains": "1/5",
                 "timeout_ms": 60000},
                {"do": "set", "id": "sokey", "value": "手机"},
                {"do": "click", "id": "btnSb"},
                {"do": "wait", "id": "sb", "equals": "0"},
            ])
            check(len(uploads) == 5, "uploads of the batch: %r" % uploads)
            line = self.client.wait_log(r"^seo5 console: tmr1Timer: ", 120, mark)
            check("100 rows written" in line, "tmr1Timer during the batch: %s" % line)
            check(state["ziranxggxovernum"]["html"] == "当前更新：5/5" + DONE,
                  "counter %r" % state["ziranxggxovernum"]["html"])
            check(message_lines(self.client, mark) == [], "messages: %r" %
                  message_lines(self.client, mark))
        finally:
            self.engine(latency_ms="0")


def batches():
    with Run("batches") as run:
        BatchCases(run, demo_console(run)).run_all()


CASES = {f.__name__: f for f in (batches,)}


if __name__ == "__main__":
    sys.exit(run_case(CASES, "batch_test.py"))
