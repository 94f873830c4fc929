#!/usr/bin/env python3
"""What the seo5 client costs a person's machine, measured on the real program.

Starts the sandbox and the client (copied into an empty folder, with a cached agent
branding beside it, so that the login window comes straight away without the message about
a missing style.dat) under an Xvfb display of its own, and reports:
  - start-up: from starting the program to the login window shown, and from the login
    press (Enter) to the console loaded (the page's first report to the sandbox);
  - latency: from a request flag set by the page to the command taking it, as the page
    sees it: the time to the write that sets the flag back to "0" (the page watches the
    writes to the field for this), median and max against the targets 10 ms and 50 ms;
  - idle CPU of the client and its WebKit processes over a window (30 s by default) with
    the console loaded and the eight pollers ticking, in a session whose sandbox runs
    without test hooks, so that the page runs no timer of its own; against MiniBrowser's
    on the same page (target: at most 1.2 times);
  - resident memory (RSS and PSS) of the same processes with the console loaded.
The reference, measured in the same run where one exists: MiniBrowser (the plain WebKitGTK
browser that ships with the library) showing the same console page, idle for the same
window.

Usage: gui_measure.py [--build DIR] [--seconds N] [--samples N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from seo5_e2e import (DEMO_PASSWORD, DEMO_USER, Client, E2eError, FixedPorts, Sandbox, X,  # noqa: E402
                      Xvfb, child_pids, stop_process, wait_for)

MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


# ---------------------------------------------------------------- /proc readings
def cpu_ns(pid):
    """{thread id: CPU time in ns} of every thread of `pid`, or None when it has gone
    (schedstat: an idle process uses a few clock ticks a minute, too few for
    /proc/PID/stat to tell two apart)."""
    threads = {}
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
    except OSError:
        return None
    for task in tasks:
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                threads[task] = int(f.read().split()[0])
        except (OSError, IndexError, ValueError):
            pass  # a thread that ended meanwhile
    return threads


def ns_between(before, after):
    """CPU ns between two readings of cpu_ns; a thread that started in between counts
    from zero, one that ended is left out."""
    return sum(ns - before.get(tid, 0) for tid, ns in after.items())


def name_of(pid):
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return "?"


def memory_kib(pid):
    """(RSS, PSS) in KiB."""
    rss = pss = 0
    try:
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Rss:"):
                    rss = int(line.split()[1])
                elif line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return rss, pss


def tree(pid):
    return [pid] + child_pids(pid)


def idle_cpu(pid, seconds):
    """CPU per process of `pid` and its children over `seconds`, in % of one core."""
    pids = tree(pid)
    before = {p: cpu_ns(p) for p in pids}
    start = time.monotonic()
    time.sleep(seconds)
    elapsed = time.monotonic() - start
    use = {}
    for p in pids:
        after = cpu_ns(p)
        if before[p] is not None and after is not None:
            use[p] = 100.0 * ns_between(before[p], after) / 1e9 / elapsed
    return use


def memory(pid):
    """{pid: (name, RSS KiB, PSS KiB)} of `pid` and its children."""
    return {p: (name_of(p),) + memory_kib(p) for p in tree(pid)}


def describe(use, mem):
    return ", ".join("%s %.2f%% RSS %d MiB" % (mem[p][0], use.get(p, 0.0), mem[p][1] // 1024)
                     for p in sorted(mem))


def totals(mem):
    """(RSS, PSS) in MiB."""
    return sum(m[1] for m in mem.values()) / 1024, sum(m[2] for m in mem.values()) / 1024


# ---------------------------------------------------------------- the sessions
# A whole cached branding (the login tests' fixtures): with no style.dat, or one whose
# picture or icon is missing, a message box comes before the login window. Its stamp is not
# the demo agent's (which has none), so the login does not download a branding.
BRANDING = os.path.join(HERE, "..", "tests", "fixtures", "branding")
BRANDING_FILES = [("style.dat", os.path.join(BRANDING, "style.dat")),
                  ("skins/Icon.ico", os.path.join(BRANDING, "one.ico")),
                  ("skins/NLogin.jpg", os.path.join(BRANDING, "login.jpg"))]

# SEO5_BENCH_SHORT=1: the short run of ./test, which only shows that the bench still runs
# through; its figures mean nothing.
SHORT = os.environ.get("SEO5_BENCH_SHORT", "0") not in ("", "0")
SETTLE_SECONDS = 1 if SHORT else 5


def start_client(build, work, xvfb, name):
    return Client(os.path.join(build, "seo5"), work, xvfb, name).start(BRANDING_FILES)


def log_in(x, client, sandbox_with_hooks=None):
    """Types the demo account; returns (start->login window s, Enter->console loaded s)."""
    login = wait_for("the login window", 60, lambda: (x.windows("TFLogin") or [None])[-1],
                     interval=0.02)
    shown = time.monotonic() - client.started
    x.type(login, DEMO_USER)
    x.keys(login, "Tab")
    x.type(login, DEMO_PASSWORD)
    x.focus(login)
    pressed = time.monotonic()
    x.run("xdotool", "key", "Return")
    if sandbox_with_hooks is not None:
        wait_for("the console's first report", 60,
                 lambda: sandbox_with_hooks.get_json("state?script=0")[0] == 200, 0.02)
        loaded = time.monotonic() - pressed
    else:
        x.wait_main_window(60)
        loaded = None
    return shown, loaded


def latency_samples(sandbox, samples):
    """ms from the page raising "szs" to the page seeing it taken, per sample."""
    out = []
    for _ in range(samples):
        report = sandbox.run_script([
            {"do": "set", "id": "FirstPM", "value": "1"},
            {"do": "set", "id": "zhishu", "value": "1000"},
            {"do": "raise", "id": "szs"},
            {"do": "wait", "id": "szs", "equals": "0", "timeout_ms": 5000, "writes": True},
            {"do": "sleep", "ms": 137},  # the next raise falls elsewhere in the timers' second
        ], timeout=30)
        if not report["ok"]:
            raise E2eError("latency script failed: %r" % report["results"])
        out.append(report["results"][3]["ms"])
    return out


def console_url(build, sandbox):
    """The console address as the client builds it for the demo account."""
    cli = os.path.join(build, "seo5-cli")

    def run(*args):
        return subprocess.run([cli, *args], capture_output=True, text=True, check=True,
                              timeout=30).stdout.strip()

    pass_hash = run("passhash", DEMO_PASSWORD)
    seal = lambda text: run("envelope", "encrypt", text)  # noqa: E731
    token = "%d%05d" % (time.time() * 1000, 12345)
    return "%sindex.asp?UserName=%s&PassWord=%s&UserType=%s&T=%s" % (
        sandbox.urls["main"], seal(DEMO_USER), seal(pass_hash), seal("V5"), token)


def measure(build, seconds, samples, work):
    results = {}
    xvfb = Xvfb().start()
    x = X(xvfb.env())
    stoppers = [xvfb.stop]
    try:
        # Session 1: start-up and latency, with the page's test hooks.
        hooked = Sandbox.fixed(os.path.join(build, "seo5-sandbox"), work, "hooked").start()
        stoppers.insert(0, hooked.stop)
        client = start_client(build, work, xvfb, "client1")
        stoppers.insert(0, client.stop)
        results["login_shown"], results["console_loaded"] = log_in(x, client, hooked)
        hooked.run_script([], timeout=30)  # the page polls for scripts: warm it up
        results["latency"] = latency_samples(hooked, samples)
        client.stop()
        hooked.stop()

        # Session 2: idle, without test hooks.
        plain = Sandbox.fixed(os.path.join(build, "seo5-sandbox"), work, "plain",
                              hooks=False).start()
        stoppers.insert(0, plain.stop)
        client = start_client(build, work, xvfb, "client2")
        stoppers.insert(0, client.stop)
        log_in(x, client)
        time.sleep(SETTLE_SECONDS)  # the page loads and settles
        results["seo5_cpu"] = idle_cpu(client.proc.pid, seconds)
        results["seo5_mem"] = memory(client.proc.pid)
        screens = os.path.join(build, "screens")
        x.screenshot(os.path.join(screens, "bench-idle-console.png"))
        failures = [line for line in client.log_lines() if "failed" in line]
        if failures:
            raise E2eError("the client reported: %s" % failures[0])
        client.stop()

        # Reference: MiniBrowser on the same page, same display, same window.
        if os.access(MINIBROWSER, os.X_OK):
            url = console_url(build, plain)
            log = open(os.path.join(work, "minibrowser.log"), "w")
            browser = subprocess.Popen([MINIBROWSER, "--geometry=1041x619", url],
                                       env=xvfb.env(), stdout=log, stderr=log,
                                       stdin=subprocess.DEVNULL)
            log.close()
            helpers = []
            stoppers.insert(0, lambda: [stop_process(browser)] + [os.kill(p, 9) for p in helpers
                                                                  if os.path.exists("/proc/%d" % p)])
            wait_for("MiniBrowser's web process", 30, lambda: len(child_pids(browser.pid)) >= 2)
            time.sleep(SETTLE_SECONDS + 3)  # loads the page and settles
            helpers += child_pids(browser.pid)
            results["ref_cpu"] = idle_cpu(browser.pid, seconds)
            results["ref_mem"] = memory(browser.pid)
            x.screenshot(os.path.join(screens, "bench-reference.png"))
        plain.stop()
    finally:
        for stop in stoppers:
            try:
                stop()
            except Exception:  # noqa: BLE001  everything else must still stop
                pass
    return results


def report(results, seconds):
    print("seo5 client, measured under Xvfb (%d CPU cores, load %.1f)" %
          (os.cpu_count(), os.getloadavg()[0]))
    print("  start to login window shown        %7.0f ms" % (1000 * results["login_shown"]))
    print("  login press to console loaded      %7.0f ms" % (1000 * results["console_loaded"]))
    lat = sorted(results["latency"])
    print("  page flag to command taken         median %.1f ms, 90%% %.1f ms, max %.1f ms "
          "(%d samples; targets: median <= 10 ms, max <= 50 ms)" %
          (statistics.median(lat), lat[int(0.9 * (len(lat) - 1))], lat[-1], len(lat)))
    cpu = results["seo5_cpu"]
    mem = results["seo5_mem"]
    total_cpu = sum(cpu.values())
    rss, pss = totals(mem)
    print("  idle CPU over %d s, console loaded  %6.2f %% of one core" % (seconds, total_cpu))
    print("      %s" % describe(cpu, mem))
    print("  memory with the console loaded     RSS %.0f MiB, PSS %.0f MiB" % (rss, pss))
    if "ref_cpu" in results:
        ref_cpu = sum(results["ref_cpu"].values())
        ref_mem = results["ref_mem"]
        print("reference: MiniBrowser showing the same console page")
        print("  idle CPU over %d s                  %6.2f %% of one core" % (seconds, ref_cpu))
        print("      %s" % describe(results["ref_cpu"], ref_mem))
        print("  memory                             RSS %.0f MiB, PSS %.0f MiB" % totals(ref_mem))
        ratio = "%.2f x" % (total_cpu / ref_cpu) if ref_cpu > 0 else "n/a (reference used none)"
        print("side by side: idle CPU seo5 %.2f %% against MiniBrowser %.2f %%: %s "
              "(target <= 1.2 x); PSS %.0f MiB against %.0f MiB" %
              (total_cpu, ref_cpu, ratio, pss, totals(ref_mem)[1]))
    else:
        print("reference: MiniBrowser is not installed (%s)" % MINIBROWSER)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(HERE, "..", "build"))
    parser.add_argument("--seconds", type=int, default=30)
    parser.add_argument("--samples", type=int, default=20)
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    for program in ("seo5", "seo5-sandbox", "seo5-cli"):
        if not os.access(os.path.join(build, program), os.X_OK):
            print("no %s in %s: build first (./run or cmake --build --preset default)" %
                  (program, build), file=sys.stderr)
            return 2
    with tempfile.TemporaryDirectory(prefix="seo5-bench-") as work:
        try:
            with FixedPorts(timeout=120):
                results = measure(build, args.seconds, args.samples, work)
        except E2eError as e:
            print("gui_measure: %s" % e, file=sys.stderr)
            return 1
    report(results, args.seconds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
