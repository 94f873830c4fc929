#!/usr/bin/env python3
"""The demo of ./run for a machine without a display.

Runs the sandbox and the seo5 client under an Xvfb display of their own, logs in with the
demo account by typing into the login window, has the console run each single command
once (natural-rank list, dropdown, site rank, click estimate), then a batch and an update of
all keywords, saves screenshots, prints
what came back and where the pictures are, and stops everything it started. Beside it, the
command-line client reads a rank from a second sandbox whose engine serves today's result
markup, and reports a keyword whose pages no reader knows as could-not-look.

Usage: headless_demo.py BUILD_DIR
"""

import json
import os
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from seo5_e2e import (DEMO_PASSWORD, DEMO_USER, Client, E2eError, FixedPorts, Sandbox, X,  # noqa: E402
                      Xvfb, close_box, row_text, wait_for)
from branding_test import AGENT_PASSWORD as BRANDED_PASSWORD  # noqa: E402
from branding_test import AGENT_USER as BRANDED_USER  # noqa: E402
from branding_test import end_client, relaunch, type_login  # noqa: E402

KEYWORD = "手机"
SITE = "www.example.com"  # placed third for 手机 on the sandbox engine
INDEX_VALUE = "1200"


def say(text):
    print(text, flush=True)


def script(sandbox, actions, timeout=90):
    report = sandbox.run_script(actions, timeout)
    if not report["ok"]:
        failed = [r for r in report["results"] if not r["ok"]]
        raise E2eError("the console page could not run %r" % failed[:1])
    return report["state"]


def today_markup_demo(build, work):
    """seo5-cli against a sandbox engine in today's markup: one rank read from it, and one
    keyword served in a markup no reader knows, which must come out as could-not-look."""
    ports = {flag: 0 for flag in ("--main-port", "--backup-port", "--search-port",
                                  "--suggest-port", "--cache-port", "--update-port")}
    engine = Sandbox(os.path.join(build, "seo5-sandbox"), work, name="today-engine", ports=ports,
                     extra=["--markup", "today", "--test-hooks"])
    cli = os.path.join(build, "seo5-cli")

    def rank(keyword, site):
        hosts = []
        for role in ("search", "cache"):
            hosts += ["--%s-host" % role, engine.urls[role].split("//", 1)[1].rstrip("/")]
        return subprocess.run([cli, "rank", "--paged", "--json", keyword, site] + hosts,
                              capture_output=True, text=True, timeout=120)

    try:
        engine.start()
        done = rank(KEYWORD, SITE)
        if done.returncode != 0:
            raise E2eError("seo5-cli rank on today's markup exited %d: %s" %
                           (done.returncode, done.stderr.strip()))
        got = json.loads(done.stdout)
        say("rank of %s for %s read from today's markup: %s (%s, %s result page read)" %
            (SITE, KEYWORD, got["rank"], got["outcome"], got["pages_fetched"]))

        unread, unread_site = "手机壳", "shop.example.com"
        hook = urllib.request.Request(
            engine._hooks("engine") + "?" + urllib.parse.urlencode(
                {"keyword": unread, "markup": "unknown"}), data=b"", method="POST")
        urllib.request.urlopen(hook, timeout=10).close()
        done = rank(unread, unread_site)
        if done.returncode != 3 or done.stdout.strip():
            raise E2eError("seo5-cli rank on a page no reader knows exited %d, printed %r" %
                           (done.returncode, done.stdout))
        say("rank of %s for %s on a page in a markup no reader knows: could not look (exit 3)\n"
            "  %s" % (unread_site, unread, done.stderr.strip()))
    finally:
        engine.stop()


def branding_demo(build, screens, work, x, xvfb):
    """A branded agent's account in a folder of its own: the plain login window, the first
    login that caches the agent's branding, and the branded login window of the next start."""
    client = Client(os.path.join(build, "seo5"), work, xvfb, name="branded").start()
    try:
        close_box(x, "seo5")
        login = x.wait_window("TFLogin")
        time.sleep(0.5)
        x.screenshot(os.path.join(screens, "login-plain.png"), login)
        type_login(x, BRANDED_USER, BRANDED_PASSWORD)
        skins = os.path.join(client.folder, "skins")
        wait_for("the agent's branding files", 60, lambda: all(
            os.path.exists(os.path.join(skins, n)) for n in ("NLogin.jpg", "Icon.ico", "skins.skn")))
        # The first login restarts the program through its script: let that finish (the
        # client ends, the script starts the new one and deletes itself) before ending
        # what the folder runs, or the restarted client would outlive end_client.
        script = os.path.join(client.folder, "$$Delme$$.bat")
        wait_for("the restart", 60, lambda: client.proc.poll() is not None and
                 not os.path.exists(script))
        time.sleep(1)
        say("%s logged in: the agent's style and files are cached in %s" % (BRANDED_USER, skins))
        end_client(client)
        relaunch(client)
        login = x.wait_window("TFLogin")
        time.sleep(1)
        x.screenshot(os.path.join(screens, "login-branded.png"), login)
        say("the next start is branded: the login window is titled %s" % x.title(login))
    finally:
        end_client(client)


def demo(build, screens, work):
    xvfb = Xvfb().start()
    x = X(xvfb.env())
    sandbox = Sandbox.fixed(os.path.join(build, "seo5-sandbox"), work)
    client = Client(os.path.join(build, "seo5"), work, xvfb)
    try:
        sandbox.start()
        client.start()
        # A fresh folder has no cached branding: the client says so first.
        close_box(x, "seo5")

        login = x.wait_window("TFLogin")
        x.type(login, DEMO_USER)
        x.keys(login, "Tab")
        x.type(login, DEMO_PASSWORD)
        time.sleep(0.5)
        x.screenshot(os.path.join(screens, "login.png"), login)
        x.keys(login, "Return")
        sandbox.wait_report(0, 60)
        main = x.wait_main_window(30)
        say("logged in as %s; the console is loaded" % DEMO_USER)

        state = script(sandbox, [
            {"do": "set", "id": "sokey", "value": KEYWORD}, {"do": "click", "id": "btnSb"},
            {"do": "wait", "id": "stSb", "prop": "text", "contains": "客户端已返回结果", "timeout_ms": 60000}])
        say("natural-rank list of %s, first five of 100 rows:" % KEYWORD)
        for pm, url, title in state["rows"][:5]:
            say("  %3s  %-28s %s" % (pm, row_text(url), row_text(title)))

        state = script(sandbox, [
            {"do": "set", "id": "sugsokey", "value": KEYWORD},
            {"do": "set", "id": "sugurl", "value": SITE}, {"do": "click", "id": "btnSug"},
            {"do": "wait", "id": "FirstPM", "changes": True, "timeout_ms": 60000}])
        rank = state["fields"]["FirstPM"]
        say("rank of %s for %s: %s" % (SITE, KEYWORD, rank))

        state = script(sandbox, [
            {"do": "set", "id": "zhishu", "value": INDEX_VALUE}, {"do": "click", "id": "btnSzs"},
            {"do": "wait", "id": "DayNum", "changes": True, "timeout_ms": 30000}])
        say("daily clicks at rank %s for index value %s: %s" %
            (rank, INDEX_VALUE, state["fields"]["DayNum"]))

        script(sandbox, [{"do": "set", "id": "nxlkey", "value": KEYWORD},
                         {"do": "click", "id": "btnNxl"},
                         {"do": "wait", "id": "nxlsb", "equals": "0", "timeout_ms": 30000}])
        x.wait_window("MessageBox", 30)
        time.sleep(0.5)
        x.screenshot(os.path.join(screens, "dropdown.png"))
        say("dropdown of %s shown in a dialog" % KEYWORD)
        close_box(x, "seo5")

        time.sleep(1.0)  # the page's highlight of the new values fades
        x.screenshot(os.path.join(screens, "console.png"), main)

        state = script(sandbox, [
            {"do": "tab", "name": "batch"},
            {"do": "check", "id": "job1"}, {"do": "check", "id": "job2"},
            {"do": "click", "id": "btnGxZiRan"},
            {"do": "wait", "id": "ziranxggxovernum", "prop": "html", "contains": "更新完成",
             "timeout_ms": 120000}])
        say("natural-rank batch of jobs 1 and 2: %s" %
            row_text(state["elements"]["ziranxggxovernum"]["html"]))
        time.sleep(0.5)
        x.screenshot(os.path.join(screens, "batch.png"), main)

        state = script(sandbox, [
            {"do": "tab", "name": "keywords"},
            {"do": "call", "name": "selectGroup", "args": [1]},
            {"do": "click", "id": "btnUpAll"},
            {"do": "wait", "id": "bdzrStatus", "prop": "html", "contains": "更新完成",
             "timeout_ms": 180000}])
        calls = [c for c in state["progress"] if c["fn"] == "sProcessMessageMsgTxt"]
        if calls:
            total, done = calls[-1]["args"][0], calls[-1]["args"][1]
            say("all keywords of group 1 re-ranked and uploaded: %s of %s, in %d progress calls" %
                (done, total, len(calls)))
        # As the page suggests once the job has ended: "刷新" shows the ranks it uploaded.
        script(sandbox, [{"do": "click", "id": "btnReload"},
                         {"do": "wait", "id": "stBdzr", "prop": "text", "contains": "列表已刷新",
                          "timeout_ms": 30000}])
        time.sleep(0.5)
        x.screenshot(os.path.join(screens, "account-update.png"), main)
        client.stop()
        today_markup_demo(build, work)
        branding_demo(build, screens, work, x, xvfb)
    except BaseException:
        x.screenshot(os.path.join(screens, "failure.png"))
        say("client log:\n" + client.log() if client.proc else "")
        raise
    finally:
        client.stop()
        sandbox.stop()
        xvfb.stop()


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    screens = os.path.join(build, "screens")
    os.makedirs(screens, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="seo5-demo-") as work:
        try:
            with FixedPorts(timeout=60):
                demo(build, screens, work)
        except E2eError as e:
            print("seo5 demo failed: %s" % e, file=sys.stderr)
            return 1
    say("\nscreenshots:")
    for name in ("login.png", "console.png", "dropdown.png", "batch.png", "account-update.png",
                 "login-plain.png", "login-branded.png"):
        say("  " + os.path.join(screens, name))
    return 0


if __name__ == "__main__":
    sys.exit(main())
