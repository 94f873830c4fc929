#!/usr/bin/env python3
"""End-to-end cases: the real client, copied into an empty folder, against the real
sandbox, on an Xvfb display of its own, typed into with xdotool and driven through the
console page's test hooks.

Usage: e2e_test.py CASE   (CASE: login_and_console, three_wrong_passwords, backup_server,
                          upgrade, upgrade_declined, upgrade_cut_short, upgrade_corrupt,
                          upgrade_unsigned, upgrade_badsig, upgrade_otherkey,
                          upgrade_downgrade, upgrade_cancel_at_login, proxies_file)
Environment: SEO5_CLIENT, SEO5_SANDBOX, SEO5_CLI (programs), SEO5_ARTIFACTS (a folder that
receives a screenshot and the logs when the case fails).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from seo5_e2e import (DEMO_PASSWORD, DEMO_USER, Client, E2eError, FixedPorts, Sandbox, X,  # noqa: E402
                      Xvfb, child_pids, cli_json, close_box, kill_pid, log_in, row_text,
                      wait_for)

CLIENT = os.environ.get("SEO5_CLIENT", "")
SANDBOX = os.environ.get("SEO5_SANDBOX", "")
CLI = os.environ.get("SEO5_CLI", "")
ARTIFACTS = os.environ.get("SEO5_ARTIFACTS", "")


MISSING_STYLE = "读取配置文件失败，请登陆软件即可自动修复。"
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread)Sanitizer|: runtime error: ")


def step(what):
    print("ok: " + what, flush=True)


def check(condition, what):
    if not condition:
        raise E2eError(what)


def message_lines(client, after=0):
    """(title, text) of every message window the client has shown, from log line `after`."""
    shown = []
    for line in client.log_lines()[after:]:
        m = re.match(r'^seo5: message ("(?:[^"\\]|\\.)*") ("(?:[^"\\]|\\.)*")$', line)
        if m:
            shown.append((json.loads(m.group(1)), json.loads(m.group(2))))
    return shown


class Run:
    """One case's processes and folder; on failure keeps a screenshot and the logs."""

    def __init__(self, case):
        self.case = case
        self.work = tempfile.mkdtemp(prefix="seo5-e2e-")
        self.xvfb = Xvfb()
        self.x = None
        self.sandboxes = []
        self.client = None

    def __enter__(self):
        self.xvfb.start()
        self.x = X(self.xvfb.env())
        return self

    def sandbox(self, **kw):
        box = Sandbox.fixed(SANDBOX, self.work, **kw)
        self.sandboxes.append(box)
        return box.start()

    def start_client(self):
        """Starts the client in an empty folder and closes the message about the missing
        style.dat that such a folder brings."""
        self.client = Client(CLIENT, self.work, self.xvfb).start()
        close_box(self.x, "seo5")
        check(message_lines(self.client) == [("seo5", MISSING_STYLE)],
              "first message: %r" % message_lines(self.client))
        return self.client

    def keep_artifacts(self):
        folder = os.path.join(ARTIFACTS or self.work, self.case)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, exist_ok=True)
        self.x.screenshot(os.path.join(folder, "failure.png"))
        for name in os.listdir(self.work):
            path = os.path.join(self.work, name)
            if os.path.isfile(path):
                shutil.copy(path, folder)
        return folder

    def sanitizer_reports(self):
        """The first line of each sanitizer report in the logs of the sandboxes and of every
        client the case started (each start of the program in a folder shares its client's
        log), the current one or not."""
        paths = [box.err_path for box in self.sandboxes]
        paths += sorted(os.path.join(self.work, name) for name in os.listdir(self.work)
                        if name.endswith(".log"))
        if self.client and self.client.log_path not in paths:
            paths.append(self.client.log_path)
        found = []
        for path in paths:
            try:
                with open(path, encoding="utf-8", errors="replace") as f:
                    found += [os.path.basename(path) + ": " + line.strip() for line in f
                              if SANITIZER_REPORT.search(line)]
            except OSError:
                pass
        return found

    def __exit__(self, kind, error, trace):
        found = None
        if kind is None:
            # A sanitizer's report from a process the case never waited for (a restarted
            # program, a sandbox) fails the case too.
            if self.client:
                self.client.stop()
            for box in self.sandboxes:
                box.stop()
            reports = self.sanitizer_reports()
            if reports:
                kind = E2eError
                error = found = E2eError("sanitizer reports: %r" % reports[:3])
        if kind is not None:
            folder = self.keep_artifacts()
            print("FAIL %s: %s" % (self.case, error), file=sys.stderr)
            print("screenshot and logs kept in %s" % folder, file=sys.stderr)
            if self.client:
                print("--- client log (last 40 lines)", file=sys.stderr)
                print("\n".join(self.client.log_lines()[-40:]), file=sys.stderr)
        if self.client:
            self.client.stop()
        for box in self.sandboxes:
            box.stop()
        self.xvfb.stop()
        shutil.rmtree(self.work, ignore_errors=True)
        if found:
            raise found
        return False


def requests_of(sandbox, operation=None, path=None, after=0):
    rows = sandbox.requests(after)["requests"]
    return [r for r in rows if (operation is None or r.get("operation") == operation) and
            (path is None or r["path"].endswith(path))]


def wait_console(sandbox, timeout=60):
    """The page's own report once the console has loaded (script 0)."""
    return sandbox.wait_report(0, timeout)


def demo_console(run):
    """One sandbox, the client logged in as the demo account, its console loaded; the
    sandbox."""
    box = run.sandbox(name="sandbox")
    client = run.start_client()
    log_in(run.x, client, DEMO_USER, DEMO_PASSWORD)
    wait_console(box)
    return box


class PageCases:
    """Cases driven through the console page of one logged-in session."""

    def __init__(self, run, box):
        self.run = run
        self.box = box
        self.client = run.client

    def run_cases(self, cases):
        for case in cases:
            started = time.monotonic()
            case()
            step("%s (%.1f s)" % (case.__name__, time.monotonic() - started))
        self.client.check_alive()

    def script(self, actions, timeout=180):
        report = self.box.run_script(actions, timeout)
        failed = [r for r in report["results"] if not r["ok"]]
        check(report["ok"], "page script failed: %r" % failed[:1])
        return report


# ---------------------------------------------------------------- login cases
def login_and_console():
    with Run("login_and_console") as run:
        service = run.sandbox(name="service", engine=False)
        engine = run.sandbox(name="engine", hooks=False, service=False)
        client = run.start_client()
        x = run.x

        # A wrong password: the box titled "错误", closed by Enter; the window stays.
        log_in(x, client, DEMO_USER, "wrong")
        close_box(x, "错误")
        check(message_lines(client)[-1] == ("错误", "错误的用户名或密码，请重新输入!"),
              "wrong-password message: %r" % (message_lines(client)[-1:],))
        checks = requests_of(service, "CheckUser")
        check(len(checks) == 1 and checks[0]["server"] == "main",
              "one CheckUser on the main server expected: %r" % checks)
        x.wait_window("TFLogin", 5)
        step("wrong password: box titled 错误, closed by Enter, window still open")

        # Then the right one: the gate passes and the console loads and reports itself.
        log_in(x, client, DEMO_USER, DEMO_PASSWORD)
        report = wait_console(service)
        check(report["state"]["user"] == DEMO_USER, "console user %r" % report["state"]["user"])
        x.wait_no_window("TFLogin")
        pages = requests_of(service, path="index.asp")
        check(pages and all(r["status"] == 200 and r["server"] == "main" for r in pages),
              "console requests: %r" % pages)
        check(client.proc.poll() is None, "the client ended after the login")
        step("right password: console loaded and reported by the page")

        ConsoleCases(run, service, engine).run_all()


def three_wrong_passwords():
    with Run("three_wrong_passwords") as run:
        service = run.sandbox(name="service")
        client = run.start_client()
        x = run.x
        for attempt in (1, 2):
            log_in(x, client, DEMO_USER, "wrong%d" % attempt)
            close_box(x, "错误")
            check(message_lines(client)[-1][1] == "错误的用户名或密码，请重新输入!",
                  "attempt %d: %r" % (attempt, message_lines(client)[-1:]))
        log_in(x, client, DEMO_USER, "wrong3")
        close_box(x, "错误")
        check(message_lines(client)[-1][1] == "你已经尝试登录3次，请联系系统管理员。",
              "third attempt: %r" % (message_lines(client)[-1:],))
        status = client.wait_exit(20)
        check(status == 0, "exit status %d after the third wrong password" % status)
        check(len(requests_of(service, "CheckUser")) == 3, "three account checks expected")
        check(not requests_of(service, path="index.asp"), "the console was asked for")


def backup_server():
    with Run("backup_server") as run:
        service = run.sandbox(name="service")
        run.start_client()
        log_in(run.x, run.client, DEMO_USER, DEMO_PASSWORD, server=1)
        wait_console(service)
        checks = requests_of(service, "CheckUser")
        check(len(checks) == 1 and checks[0]["server"] == "backup",
              "the account check went to %r" % [c["server"] for c in checks])
        pages = requests_of(service, path="index.asp")
        check(pages and all(r["server"] == "backup" for r in pages),
              "the console came from %r" % [r["server"] for r in pages])


def offered_upgrade(run):
    """Starts the client in an empty folder and closes its start-up message; returns the
    client and the window asking whether to upgrade."""
    x = run.x
    # The question may come while the start-up message is still open, or right after.
    client = run.client = Client(CLIENT, run.work, run.xvfb).start()
    first = x.wait_window("MessageBox", 20)
    check(x.title(first) == "seo5", "first message titled %r" % x.title(first))
    x.keys(first, "Return")

    def question():
        return next((w for w in x.windows("MessageBox") if x.title(w) == "升级"), None)

    box = wait_for("the upgrade question", 60, question)
    asked = message_lines(client)[-1][1]
    check("5.19" in asked and "5.18" in asked, "question: %r" % asked)
    return client, box


def left_as_it_was(client):
    """The folder holds the program it was given and nothing else."""
    with open(os.path.join(client.folder, "seo5"), "rb") as a, open(CLIENT, "rb") as b:
        check(a.read() == b.read(), "the program in the folder changed")
    left = sorted(os.listdir(client.folder))
    check(left == ["seo5"], "left in the folder: %r" % left)


def logs_in_after(run, service):
    """The login window still works: the demo account reaches the console."""
    client = run.client
    log_in(run.x, client, DEMO_USER, DEMO_PASSWORD)
    wait_console(service)
    client.check_alive()


def upgrade():
    """The update host offers seo5-next (version 5.19): the client asks, downloads it,
    ends, and its restart script puts the new version in place and starts it."""
    with Run("upgrade") as run:
        run.sandbox(name="service", extra=["--update-newer"])
        x = run.x
        client, box = offered_upgrade(run)
        x.keys(box, "Return")  # 是, the default button
        step("newer version offered with its notes and accepted")
        status = client.wait_exit(120)
        check(status == 0, "exit status %d before the restart" % status)
        # The restarted program is no child of ours: it is found through the log it shares.
        started = re.compile(r"seo5: version 5\.19 \(process (\d+)\)")
        line = wait_for("the new version's start in the log", 120,
                        lambda: next((l for l in client.log_lines() if started.search(l)), None))
        new_pid = int(started.search(line).group(1))
        try:
            program = os.path.join(client.folder, "seo5")
            next_build = os.path.join(os.path.dirname(CLIENT), "seo5-next")
            with open(program, "rb") as a, open(next_build, "rb") as b:
                check(a.read() == b.read(), "the installed program is not seo5-next")
            left = sorted(os.listdir(client.folder))
            check(left == ["seo5"], "left in the folder: %r" % left)
            step("restarted as 5.19 from the same folder; only the new program remains")
            # The new version finds nothing newer: it shows only the start-up message.
            after = len(client.log_lines())
            close_box(x, "seo5", 60)
            time.sleep(3)
            later = [m for m in message_lines(client, after) if m[0] == "升级"]
            check(not later, "the new version was offered an upgrade again: %r" % later)
            step("the new version is not offered an upgrade")
        finally:
            for pid in [new_pid] + child_pids(new_pid):
                kill_pid(pid)


def upgrade_declined():
    """The user says no: up.exe is never fetched, the program stays, the login works."""
    with Run("upgrade_declined") as run:
        service = run.sandbox(name="service", extra=["--update-newer"])
        x = run.x
        client, box = offered_upgrade(run)
        x.keys(box, "alt+n")  # 否
        x.wait_no_window("MessageBox")
        step("newer version offered and declined")
        logs_in_after(run, service)
        step("the login window stays usable: the demo account reaches the console")
        fetched = [r["path"] for r in requests_of(service) if r["server"] == "update"]
        check(fetched == ["/5/up.txt", "/5/up.txt.minisig"],
              "the update host was asked for %r" % fetched)
        check(not x.windows("Upgrade"), "a download's progress window is open")
        left_as_it_was(client)
        check(not [m for m in message_lines(client) if m[0] == "错误"],
              "an error shown: %r" % message_lines(client))
        step("nothing downloaded; the program in the folder is unchanged")


# A spoiled download (the update host's --update-fault) and what the user is told.
BROKEN_DOWNLOADS = {
    "upgrade_cut_short": ("short", "下载新版本失败，请检查网络通讯是否正常。程序未升级。"),
    "upgrade_corrupt": ("corrupt", "下载的新版本不完整或已损坏，程序未升级。"),
}


def broken_download(case):
    fault, told = BROKEN_DOWNLOADS[case]
    with Run(case) as run:
        service = run.sandbox(name="service", extra=["--update-newer", "--update-fault", fault])
        x = run.x
        client, box = offered_upgrade(run)
        mark = len(client.log_lines())
        x.keys(box, "Return")  # 是
        step("newer version offered and accepted; the host spoils the download (%s)" % fault)
        close_box(x, "错误", 120)
        shown = message_lines(client, mark)
        check(shown == [("错误", told)], "after the spoiled download: %r" % shown)
        fetched = [r["path"] for r in requests_of(service) if r["server"] == "update"]
        check("/5/up.exe" in fetched, "up.exe never asked for: %r" % fetched)
        x.wait_no_window("Upgrade")
        client.check_alive()
        left_as_it_was(client)
        step("the user is told; the program is left as it was, nothing else in the folder")
        logs_in_after(run, service)
        step("the login window stays usable: the demo account reaches the console")


def upgrade_cut_short():
    broken_download("upgrade_cut_short")


def upgrade_corrupt():
    broken_download("upgrade_corrupt")


# An offer that the publisher did not sign (the update host's --update-fault), and the
# line of the client's log that says why nothing is asked.
UNSIGNED_OFFERS = {
    "upgrade_unsigned": ("unsigned", r"no signature of the information file"),
    "upgrade_badsig": ("badsig", r"is refused: the signature does not match the file"),
    "upgrade_otherkey": ("otherkey", r"is refused: signed with another key"),
    "upgrade_downgrade": ("downgrade", r"the offered version 5\.17 is not newer than 5\.18"),
}


def unsigned_offer(case):
    fault, logged = UNSIGNED_OFFERS[case]
    with Run(case) as run:
        service = run.sandbox(name="service", extra=["--update-newer", "--update-fault", fault])
        run.start_client()
        run.client.wait_log(r"seo5: upgrade: .*" + logged, 60)
        step("the offer is refused (%s) and logged" % fault)
        fetched = [r["path"] for r in requests_of(service) if r["server"] == "update"]
        check(fetched == ["/5/up.txt", "/5/up.txt.minisig"],
              "the update host was asked for %r" % fetched)
        logs_in_after(run, service)
        shown = message_lines(run.client)
        check(shown == [("seo5", MISSING_STYLE)], "messages shown: %r" % shown)
        check(not run.x.windows("Upgrade"), "a download's progress window is open")
        left_as_it_was(run.client)
        step("nothing asked, nothing fetched beyond up.txt and its signature, the program "
             "unchanged; the login works")


def upgrade_unsigned():
    unsigned_offer("upgrade_unsigned")


def upgrade_badsig():
    unsigned_offer("upgrade_badsig")


def upgrade_otherkey():
    unsigned_offer("upgrade_otherkey")


def upgrade_downgrade():
    unsigned_offer("upgrade_downgrade")


def upgrade_cancel_at_login():
    """The offer comes while the login window (modal) is open; 取消 in the progress window
    of a slow download ends it at once, and nothing is installed."""
    with Run("upgrade_cancel_at_login") as run:
        service = run.sandbox(name="service",
                              extra=["--update-newer", "--update-delay-ms", "150"])
        x = run.x
        client, box = offered_upgrade(run)
        x.keys(box, "Return")  # 是
        progress = x.wait_window("Upgrade", 20)
        wait_for("up.exe on its way", 20, lambda: any(
            r["path"] == "/5/up.exe" for r in requests_of(service) if r["server"] == "update"))
        check(x.windows("TFLogin"), "the login window is not open")
        step("accepted; the download runs slowly with the login window open")
        # Tab puts the focus on the window's one button, 取消; Return presses it.
        x.keys(progress, "Tab", "Return")
        x.wait_no_window("Upgrade", 15)
        step("取消 closes the progress window")
        time.sleep(3)
        client.check_alive()
        check(not [m for m in message_lines(client) if m[0] == "错误"],
              "an error shown: %r" % message_lines(client))
        left_as_it_was(client)
        step("the program stays as it was, nothing else in the folder, nothing told")
        logs_in_after(run, service)
        step("the login window stays usable: the demo account reaches the console")


# ---------------------------------------------------------------- proxies
FORWARD_PROXY = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                             "forward_proxy.py")
PROXY_SECRET = "Top5ecret"


def start_forward_proxy():
    """The loopback forward proxy of the script tests, wanting bob's password; (process,
    port)."""
    proxy = subprocess.Popen([sys.executable, FORWARD_PROXY, "bob:" + PROXY_SECRET],
                             stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
    first = proxy.stdout.readline()
    if not first.startswith("port: "):
        proxy.kill()
        raise E2eError("the forward proxy did not start: %r" % first)
    return proxy, int(first.split()[1])


def forwarded_by(proxy):
    """Stops the proxy; the addresses it forwarded."""
    proxy.kill()
    out, _ = proxy.communicate(timeout=10)
    return [line[len("forwarded: "):] for line in out.splitlines()
            if line.startswith("forwarded: ")]


def engine_requests(sandbox):
    """How many requests the sandbox's engine has seen so far."""
    status, body = sandbox.get_json("engine")
    if status != 200:
        raise E2eError("GET /test/engine answered %d" % status)
    return body["requests"]


def proxies_file():
    """proxies.txt beside the client: a console command's engine requests all go through
    its proxy, the login does not, and the password shows nowhere; a list with a bad line
    is told at start and the client ends before any request."""
    with Run("proxies_file") as run:
        service = run.sandbox(name="sandbox")
        bad = os.path.join(run.work, "bad-proxies.txt")
        with open(bad, "w") as f:
            f.write("# one good line, then a bad one\nhttp://127.0.0.1:9\nnot a proxy\n")
        before = service.requests()["last"]
        client = Client(CLIENT, run.work, run.xvfb, name="bad-list").start(
            files=[("proxies.txt", bad)])
        box = run.x.wait_window("MessageBox", 20)
        run.x.keys(box, "Return")
        status = client.wait_exit(20)
        shown = message_lines(client)
        check(len(shown) == 1 and "proxies.txt" in shown[0][1] and "line 3" in shown[0][1],
              "the message about the bad list: %r" % shown)
        check(status != 0, "the client went on with a bad proxy list")
        check(not service.requests(before)["requests"], "a request was sent with a bad proxy list")
        step("a bad line: told (naming the line), the client ends, nothing sent")

        # A FIFO named proxies.txt: told at once (the box within 2 s; 10 s allowed), not a
        # client held before any window by an open that waits for a writer.
        client = Client(CLIENT, run.work, run.xvfb, name="fifo-list").start(
            fifos=["proxies.txt"])
        box = run.x.wait_window("MessageBox", 10)
        run.x.keys(box, "Return")
        status = client.wait_exit(20)
        shown = message_lines(client)
        check(len(shown) == 1 and "not a regular file" in shown[0][1],
              "the message about the FIFO: %r" % shown)
        check(status != 0, "the client went on with a FIFO for its proxy list")
        step("a FIFO for proxies.txt: told at once, the client ends")

        proxy, port = start_forward_proxy()
        try:
            good = os.path.join(run.work, "proxies.txt")
            with open(good, "w") as f:
                f.write("http://bob:%s@127.0.0.1:%d\n" % (PROXY_SECRET, port))
            client = run.client = Client(CLIENT, run.work, run.xvfb).start(
                files=[("proxies.txt", good)])
            close_box(run.x, "seo5")
            log_in(run.x, client, DEMO_USER, DEMO_PASSWORD)
            wait_console(service)
            mark = engine_requests(service)
            report = service.run_script([{"do": "set", "id": "sokey", "value": "手机"},
                                         {"do": "click", "id": "btnSb"},
                                         {"do": "wait", "id": "sb", "equals": "0"},
                                         {"do": "wait", "id": "stSb", "prop": "text",
                                          "equals": "客户端已返回结果，见下方。",
                                          "timeout_ms": 60000}], 90)
            check(report["ok"], "the listing through the proxy failed: %r" %
                  [r for r in report["results"] if not r["ok"]][:1])
            check(len(report["state"]["rows"]) == 100,
                  "%d rows listed through the proxy" % len(report["state"]["rows"]))
            seen = engine_requests(service) - mark
        finally:
            forwarded = forwarded_by(proxy)
        check(seen >= 2 and len(forwarded) == seen,
              "the engine saw %d requests, the proxy forwarded %d" % (seen, len(forwarded)))
        check(all("/s?" in url for url in forwarded), "the proxy forwarded %r" % forwarded[:3])
        check(service.requests()["requests"] and
              not [u for u in forwarded if "GetGrid" in u or "index.asp" in u],
              "a service call went through the proxy")
        check(PROXY_SECRET not in client.log(), "the proxy's password is in the client's log")
        step("a listing of 100 rows, every engine request through the proxy, none direct")


# ---------------------------------------------------------------- console cases
class ConsoleCases:
    """The single commands, driven by the console page in one logged-in session."""

    def __init__(self, run, service, engine):
        self.run = run
        self.x = run.x
        self.client = run.client
        self.service = service
        self.engine = engine

    def run_all(self):
        for case in (self.natural_rank_list, self.empty_keyword, self.dropdown,
                     self.site_rank_found_and_not_found, self.engine_failing,
                     self.click_estimate, self.conversion_error, self.keyword_list_refresh):
            started = time.monotonic()
            case()
            step("%s (%.1f s)" % (case.__name__, time.monotonic() - started))

    def script(self, actions, timeout=60):
        report = self.service.run_script(actions, timeout)
        failed = [r for r in report["results"] if not r["ok"]]
        check(report["ok"], "page script failed: %r" % failed[:1])
        return report

    def state(self):
        return self.script([])["state"]

    def mark(self):
        return len(self.client.log_lines())

    def command_line(self, handler, after, timeout=60):
        line = self.client.wait_log(r"^seo5 console: %s: " % handler, timeout, after)
        return line.split(": ", 2)[2]

    def natural_rank_list(self):
        keyword = "手机"
        expected = cli_json(os.environ["SEO5_CLI"], "top", keyword)
        check(expected is not None, "seo5-cli could not look for %r" % keyword)
        check(expected["complete"] and len(expected["rows"]) == 100,
              "the lister did not give 100 rows: %r" % expected["rows"][:2])
        mark = self.mark()
        self.script([{"do": "set", "id": "sokey", "value": keyword},
                     {"do": "click", "id": "btnSb"},
                     {"do": "wait", "id": "sb", "equals": "0"},
                     # The page learns that the command ended, and that it wrote rows.
                     {"do": "wait", "id": "stSb", "prop": "text",
                      "equals": "客户端已返回结果，见下方。", "timeout_ms": 60000}])
        outcome = self.command_line("tmr1Timer", mark)
        check(outcome == "listed, 100 rows written", "tmr1Timer: %s" % outcome)
        state = self.state()
        check(state["elements"]["ziran20pm"]["display"] == "block", "result panel not shown")
        rows = state["rows"]
        check(len(rows) == 100, "%d rows on the page" % len(rows))
        for want, got in zip(expected["rows"], rows):
            r = want["rank"]
            check(got[0] == str(r), "row %d numbered %r" % (r, got[0]))
            check(row_text(got[1]) == want["url"], "row %d address %r, lister %r" %
                  (r, got[1], want["url"]))
            check(row_text(got[2]) == want["title"], "row %d title %r, lister %r" %
                  (r, got[2], want["title"]))

    def empty_keyword(self):
        """The user typed nothing: the message, and the listing before it stays in view."""
        before = self.state()["rows"]
        mark = self.mark()
        self.script([{"do": "set", "id": "sokey", "value": "  \t "},
                     {"do": "click", "id": "btnSb"},
                     {"do": "wait", "id": "sb", "equals": "0"}])
        close_box(self.x, "错误")
        check(message_lines(self.client, mark) == [("错误", "请输入关键词!")],
              "empty keyword: %r" % message_lines(self.client, mark))
        outcome = self.command_line("tmr1Timer", mark)
        check(outcome == "no keyword, the panel left as it was", "tmr1Timer: %s" % outcome)
        # Once the box is closed the page learns that the command ended, having written
        # nothing, and says so instead of "processing" for good.
        self.script([{"do": "wait", "id": "stSb", "prop": "text",
                      "equals": "未查询：请先输入关键词。"}])
        state = self.state()
        check(state["rows"] == before, "the previous listing changed after an empty keyword")
        check(state["fields"]["sb"] == "0", "sb is %r" % state["fields"]["sb"])

    def dropdown(self):
        keyword = "手机"
        words = cli_json(os.environ["SEO5_CLI"], "suggest", keyword)["words"]
        check(words, "the sandbox offers no dropdown words for %s" % keyword)
        mark = self.mark()
        self.script([{"do": "set", "id": "nxlkey", "value": keyword},
                     {"do": "click", "id": "btnNxl"},
                     {"do": "wait", "id": "nxlsb", "equals": "0"}])
        close_box(self.x, "seo5")
        want = '"%s" 百度实时下拉\r\n' % keyword + "".join("\r\n" + w for w in words)
        check(message_lines(self.client, mark) == [("seo5", want)],
              "dropdown dialog: %r, want %r" % (message_lines(self.client, mark), want))
        outcome = self.command_line("tmrNXLTimer", mark)
        check(outcome == "%d dropdown words shown" % len(words), "tmrNXLTimer: %s" % outcome)

    def site_rank(self, keyword, site):
        """Runs the suggestion-site rank command; returns (FirstPM before, after, log)."""
        before = self.state()["fields"]["FirstPM"]
        mark = self.mark()
        self.script([{"do": "set", "id": "sugsokey", "value": keyword},
                     {"do": "set", "id": "sugurl", "value": site},
                     {"do": "click", "id": "btnSug"},
                     {"do": "wait", "id": "sugsb", "equals": "0"},
                     # Also when the rank is the one the field held already (0 -> 0).
                     {"do": "wait", "id": "stSug", "prop": "text", "contains": "查询完成"}])
        outcome = self.command_line("tmr5Timer", mark)
        return before, self.state()["fields"]["FirstPM"], outcome, mark

    def site_rank_found_and_not_found(self):
        cases = [
            # keyword (a placement the sandbox engine honours), site as typed
            ("北京旅游 @www.e2e-found.com/#37", "www.e2e-found.com/ "),
            ("北京旅游", "www.e2e-nowhere.com/"),
            ("北京旅游", "www.e2e-nowhere.com/"),  # 0 again: the page must still learn it
        ]
        for keyword, site in cases:
            want = cli_json(os.environ["SEO5_CLI"], "rank", keyword, site)
            check(want is not None and want["outcome"] in ("found", "not found"),
                  "seo5-cli could not look: %r" % want)
            _, after, outcome, mark = self.site_rank(keyword, site)
            check(after == str(want["rank"]), "FirstPM %r for %r, lister says %r" %
                  (after, site, want["rank"]))
            check(outcome.startswith("rank %s" % want["rank"]), "tmr5Timer: %s" % outcome)
            check(not message_lines(self.client, mark), "a message came: %r" %
                  message_lines(self.client, mark))
        check(self.state()["fields"]["FirstPM"] == "0", "not found must write 0")

    def engine_failing(self):
        """The site rank that could not look, and a dropdown whose request failed."""
        # The engine now breaks every connection after the headers.
        self.engine.stop()
        faulty = self.run.sandbox(name="engine-faulty", hooks=False, service=False,
                                  extra=["--search-fault", "drop"])
        try:
            self.script([{"do": "set", "id": "FirstPM", "value": "12"}])
            keyword, site = "北京旅游 @www.e2e-found.com/#3", "www.e2e-found.com/"
            mark = self.mark()
            self.script([{"do": "set", "id": "sugsokey", "value": keyword},
                         {"do": "set", "id": "sugurl", "value": site},
                         {"do": "click", "id": "btnSug"},
                         {"do": "wait", "id": "sugsb", "equals": "0"}])
            close_box(self.x, "错误", timeout=60)
            shown = message_lines(self.client, mark)
            check(len(shown) == 1 and shown[0][0] == "错误" and shown[0][1],
                  "could-not-look message: %r" % shown)
            self.script([{"do": "wait", "id": "stSug", "prop": "text",
                          "equals": "未取得排名，原因见客户端的提示。"}])
            outcome = self.command_line("tmr5Timer", mark)
            check("could not look" in outcome, "tmr5Timer: %s" % outcome)
            first_pm = self.state()["fields"]["FirstPM"]
            check(first_pm == "12", "FirstPM became %r although nothing could be looked at" %
                  first_pm)

            # The dropdown's worker fails too: the wait ends and the dialog says so.
            mark = self.mark()
            self.script([{"do": "set", "id": "nxlkey", "value": "手机"},
                         {"do": "click", "id": "btnNxl"},
                         {"do": "wait", "id": "nxlsb", "equals": "0"}])
            close_box(self.x, "seo5", timeout=60)
            shown = message_lines(self.client, mark)
            headline = '"手机" 百度实时下拉\r\n'
            check(len(shown) == 1 and shown[0][1].startswith(headline) and
                  "失败" in shown[0][1], "failed dropdown dialog: %r" % shown)
            outcome = self.command_line("tmrNXLTimer", mark)
            check("failed" in outcome, "tmrNXLTimer: %s" % outcome)
        finally:
            faulty.stop()

    def statistics(self, rank, value):
        self.script([{"do": "set", "id": "DayNum", "value": "keep"}])
        mark = self.mark()
        self.script([{"do": "set", "id": "FirstPM", "value": rank},
                     {"do": "set", "id": "zhishu", "value": value},
                     {"do": "click", "id": "btnSzs"},
                     {"do": "wait", "id": "szs", "equals": "0"}])
        return mark

    def click_estimate(self):
        for rank, value in (("1", "1000"), ("3", "0"), ("57", "123456")):
            want = cli_json(os.environ["SEO5_CLI"], "clicks", value, rank)["clicks"]
            mark = self.statistics(rank, value)
            outcome = self.command_line("tmr4Timer", mark)
            check(outcome == "daily clicks %d" % want, "tmr4Timer: %s" % outcome)
            day_num = self.state()["fields"]["DayNum"]
            check(day_num == str(want), "DayNum %r for rank %s, value %s; want %d" %
                  (day_num, rank, value, want))

    def conversion_error(self):
        mark = self.statistics("", "1000")
        close_box(self.x, "错误")
        check(message_lines(self.client, mark) == [("错误", "'' is not a valid integer value")],
              "conversion error: %r" % message_lines(self.client, mark))
        check(self.state()["fields"]["DayNum"] == "keep", "DayNum changed on a failed request")
        self.client.check_alive()

    def keyword_list_refresh(self):
        """"刷新" fetches the keyword list again and leaves what was typed elsewhere; a
        reload of the page would also end the page script that clicked it."""
        typed = "还在这里"
        report = self.script([{"do": "set", "id": "sokey", "value": typed},
                              {"do": "tab", "name": "keywords"},
                              {"do": "click", "id": "btnReload"},
                              {"do": "wait", "id": "stBdzr", "prop": "text",
                               "equals": "列表已刷新。"},
                              {"do": "tab", "name": "single"}])
        check(report["state"]["fields"]["sokey"] == typed,
              "sokey after 刷新: %r" % report["state"]["fields"]["sokey"])


CASES = {f.__name__: f for f in (login_and_console, three_wrong_passwords, backup_server,
                                 upgrade, upgrade_declined, upgrade_cut_short, upgrade_corrupt,
                                 upgrade_unsigned, upgrade_badsig, upgrade_otherkey,
                                 upgrade_downgrade, upgrade_cancel_at_login, proxies_file)}


def run_case(cases, script):
    """The command line of an e2e script, `SCRIPT CASE`: 0 passed, 1 failed, 2 usage."""
    if len(sys.argv) != 2 or sys.argv[1] not in cases:
        print("usage: %s %s" % (script, "|".join(cases)), file=sys.stderr)
        return 2
    for name, value in (("SEO5_CLIENT", CLIENT), ("SEO5_SANDBOX", SANDBOX), ("SEO5_CLI", CLI)):
        if not value or not os.access(value, os.X_OK):
            print("%s must name the program" % name, file=sys.stderr)
            return 2
    started = time.monotonic()
    try:
        with FixedPorts():
            cases[sys.argv[1]]()
    except E2eError:
        return 1
    print("%s passed in %.1f s" % (sys.argv[1], time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(run_case(CASES, "e2e_test.py"))
