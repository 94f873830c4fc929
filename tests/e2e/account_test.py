#!/usr/bin/env python3
"""End-to-end cases of the account-wide update: the real client against the real sandbox,
the console page ticking rows of its keyword table and pressing its two update buttons
per group (which set "ExeType" to 1 to 4), the calls of the page's two progress functions
as the page logged them, and the uploads that reached the sandbox. The demo keywords
stand on the sandbox engine at known ranks (sandbox/known_ranks.h).

Usage: account_test.py CASE   (CASE: account)
Environment: as e2e_test.py.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import PageCases, Run, check, demo_console, run_case  # noqa: E402

FETCHING = "正在获取所有关键词..."
# (id, keyword, site, known rank) of the demo keywords, by type.
TYPE1 = [("501", "手机", "www.example.com", "3"), ("502", "智能手机", "www.example.com", "27"),
         ("503", "笔记本电脑", "www.example.net", "64"), ("504", "二手车", "www.example.org", "0"),
         ("505", "旅游攻略", "travel.example.com", "142")]
TYPE2 = [("601", "手机壳", "shop.example.com", "8"), ("602", "手机报价", "shop.example.com", "51"),
         ("603", "笔记本推荐", "www.example.net", "0")]


def expected_calls(rows, start_text):
    calls = [("sProcessMessage", [start_text])]
    n = len(rows)
    for i, (_, k, s, _) in enumerate(rows):
        calls.append(("sProcessMessageMsgTxt", [n, i, k, s, 0]))
    calls.append(("sProcessMessageMsgTxt", [n, n, rows[-1][1], rows[-1][2], 1]))
    return calls


def cumulative(ups, rows, type_number):
    """Whether `ups` are the job's cumulative lists of `rows`: each the lists so far, in
    order, the last all of them. They go out at most every few seconds, so which of the
    cuts were sent depends on the job's pace."""
    cuts = []
    for i in range(len(rows)):
        ids = ",".join(r[0] for r in rows[:i + 1])
        ranks = ",".join(r[3] for r in rows[:i + 1])
        cuts.append(("UpKeyPM500V5", ids, ranks, type_number))
    return (bool(ups) and ups[-1] == cuts[-1] and all(u in cuts for u in ups) and
            all(cuts.index(a) < cuts.index(b) for a, b in zip(ups, ups[1:])))


class AccountCases(PageCases):
    def run_all(self):
        self.run_cases((self.ticked_rows_of_group_1, self.all_of_group_1, self.ticked_rows_of_group_2,
                     self.all_of_group_2, self.modes_that_run_no_job))

    def uploads(self):
        status, body = self.box.get_json("uploads")
        check(status == 200, "GET /test/uploads answered %d" % status)
        return [(u["operation"], u["row_ids"], u["ranks"], u["type"]) for u in body["uploads"]]

    def job(self, actions):
        """Runs `actions` that start a job and waits for its final call: the page calls and
        the uploads that came meanwhile."""
        # The panel of the previous job says "done" too: put a text of ours in its place.
        calls_before = len(self.script([{"do": "call", "name": "sProcessMessage",
                                         "args": ["e2e"]}])["state"]["progress"])
        uploads_before = len(self.uploads())
        report = self.script([{"do": "tab", "name": "keywords"}] + actions +
                             [{"do": "wait", "id": "bdzrStatus", "prop": "html",
                               "contains": "更新完成", "timeout_ms": 180000}])
        calls = [(c["fn"], c["args"]) for c in report["state"]["progress"][calls_before:]]
        return calls, self.uploads()[uploads_before:]

    def ticked(self, group, ids):
        actions = [{"do": "call", "name": "selectGroup", "args": [group]}]
        actions += [{"do": "check", "id": "kw" + i, "checked": True} for i in ids]
        return actions + [{"do": "click", "id": "btnUpChecked"}]

    def ticked_rows_of_group_1(self):
        rows = [TYPE1[0], TYPE1[2]]
        calls, ups = self.job(self.ticked(1, [r[0] for r in rows]))
        check(calls == expected_calls(rows, ""), "mode 1 calls: %r" % calls)
        check(cumulative(ups, rows, 1), "mode 1 uploads: %r" % ups)

    def all_of_group_1(self):
        calls, ups = self.job([{"do": "call", "name": "selectGroup", "args": [1]},
                               {"do": "click", "id": "btnUpAll"}])
        check(calls == expected_calls(TYPE1, FETCHING), "mode 2 calls: %r" % calls)
        check(cumulative(ups, TYPE1, 1), "mode 2 uploads: %r" % ups)

    def ticked_rows_of_group_2(self):
        rows = [TYPE2[0], TYPE2[2]]
        calls, ups = self.job(self.ticked(2, [r[0] for r in rows]))
        check(calls == expected_calls(rows, ""), "mode 3 calls: %r" % calls)
        check(cumulative(ups, rows, 2), "mode 3 uploads: %r" % ups)

    def all_of_group_2(self):
        calls, ups = self.job([{"do": "call", "name": "selectGroup", "args": [2]},
                               {"do": "click", "id": "btnUpAll"}])
        check(calls == expected_calls(TYPE2, FETCHING), "mode 4 calls: %r" % calls)
        check(cumulative(ups, TYPE2, 2), "mode 4 uploads: %r" % ups)

    def modes_that_run_no_job(self):
        for mode in ("7", "abc"):
            calls_before = len(self.script([])["state"]["progress"])
            uploads_before = len(self.uploads())
            report = self.script([{"do": "set", "id": "ExeType", "value": mode},
                                  {"do": "wait", "id": "ExeType", "equals": "0",
                                   "timeout_ms": 30000},
                                  {"do": "sleep", "ms": 500}])
            calls = report["state"]["progress"][calls_before:]
            check(calls == [], "mode %s called the page: %r" % (mode, calls))
            check(self.uploads()[uploads_before:] == [], "mode %s uploaded" % mode)


def account():
    with Run("account") as run:
        AccountCases(run, demo_console(run)).run_all()


CASES = {f.__name__: f for f in (account,)}


if __name__ == "__main__":
    sys.exit(run_case(CASES, "account_test.py"))
