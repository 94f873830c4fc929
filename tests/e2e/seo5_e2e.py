"""Drives the real seo5 client against the real sandbox, as a person would.

Everything here starts processes and stops them again by their pid: an Xvfb display of
its own, one or two seo5-sandbox processes, and the client, copied into an empty folder
and started from there. Every wait has an end; a wait that runs out raises E2eError.

The client's service and search endpoints are compiled in and point at fixed loopback
ports, so the sandbox that serves them must listen there. FixedPorts is an exclusive lock
(flock on a file in the temporary folder) that every user of those ports takes first:
two tests, or a test and the demo of ./run, never share them.

Used by the end-to-end tests (tests/e2e/e2e_test.py), the demo without a display (./run)
and the measurements (bench/gui_measure.py).
"""

import fcntl
import html
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

MAIN_PORT = 18080
BACKUP_PORT = 18081
SEARCH_PORT = 18090
SUGGEST_PORT = 18091
CACHE_PORT = 18092
UPDATE_PORT = 18093
DEMO_USER = "demo"
DEMO_PASSWORD = "demo123"


class E2eError(Exception):
    pass


def wait_for(what, timeout, check, interval=0.05):
    """Calls check() until it returns something truthy; returns that. Raises E2eError
    naming `what` when `timeout` seconds pass first."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise E2eError("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def stop_process(proc, grace=5.0):
    """Ends a Popen'd process: SIGTERM, then SIGKILL after `grace` seconds; reaps it."""
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


def child_pids(pid):
    """The pids of the direct children of `pid` (WebKit's helper processes)."""
    pids = []
    task_dir = "/proc/%d/task" % pid
    try:
        tasks = os.listdir(task_dir)
    except OSError:
        return pids
    for task in tasks:
        try:
            with open(os.path.join(task_dir, task, "children")) as f:
                pids += [int(p) for p in f.read().split()]
        except OSError:
            pass
    return pids


def kill_pid(pid):
    try:
        os.kill(pid, signal.SIGKILL)
    except ProcessLookupError:
        pass


class FixedPorts:
    """The exclusive right to the sandbox's fixed ports, across processes."""

    PATH = os.path.join(tempfile.gettempdir(), "seo5-fixed-ports.lock")

    def __init__(self, timeout=240):
        self.timeout = timeout
        self.file = None

    def __enter__(self):
        self.file = open(self.PATH, "a+")
        try:
            wait_for("the lock on the sandbox's fixed ports (%s)" % self.PATH, self.timeout,
                     self._try_lock, interval=0.2)
        except E2eError:
            self.file.close()
            raise
        return self

    def _try_lock(self):
        try:
            fcntl.flock(self.file, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def __exit__(self, *exc):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()


class Xvfb:
    """An X display of its own, on a number that Xvfb picks among the free ones."""

    def __init__(self, size="1280x800x24"):
        self.size = size
        self.proc = None
        self.display = None

    def start(self):
        read_end, write_end = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", self.size, "-nolisten", "tcp",
             # Not reset when its last client leaves: a test that ends a client and starts
             # it again must not meet a display in the middle of its reset.
             "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        os.set_blocking(read_end, False)
        got = b""

        def number():
            nonlocal got
            try:
                got += os.read(read_end, 64)
            except BlockingIOError:
                pass
            if self.proc.poll() is not None:
                raise E2eError("Xvfb ended at start (status %d)" % self.proc.returncode)
            return got.endswith(b"\n") and got.strip()

        try:
            self.display = ":" + wait_for("Xvfb to name its display", 20, number).decode()
        finally:
            os.close(read_end)
        return self

    def env(self):
        env = dict(os.environ)
        env["DISPLAY"] = self.display
        env["NO_AT_BRIDGE"] = "1"  # no accessibility bus to wait for
        env.pop("WAYLAND_DISPLAY", None)
        return env

    def stop(self):
        stop_process(self.proc)


class X:
    """xdotool and friends on one display."""

    def __init__(self, env):
        self.env = env

    def run(self, *args, timeout=10):
        done = subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              timeout=timeout)
        return done.stdout if done.returncode == 0 else None

    def windows(self, classname):
        out = self.run("xdotool", "search", "--onlyvisible", "--classname", "^%s$" % classname)
        return [int(w) for w in out.split()] if out else []

    def wait_window(self, classname, timeout=20):
        return wait_for("a visible %s window" % classname, timeout,
                        lambda: (self.windows(classname) or [None])[-1])

    def wait_no_window(self, classname, timeout=10):
        wait_for("the %s window to close" % classname, timeout,
                 lambda: not self.windows(classname))

    def wait_main_window(self, timeout=20):
        """TFmain; by the program's own instance name where the window has no name of
        its own."""
        return wait_for("the main window", timeout,
                        lambda: (self.windows("TFmain") or self.windows("seo5") or [None])[-1])

    def title(self, window):
        out = self.run("xdotool", "getwindowname", str(window))
        return None if out is None else out.rstrip("\n")

    def geometry(self, window):
        """(x, y, width, height) of the window's client area on the screen."""
        out = self.run("xwininfo", "-id", str(window)) or ""
        values = {}
        for key, name in (("Absolute upper-left X", "x"), ("Absolute upper-left Y", "y"),
                          ("Width", "w"), ("Height", "h")):
            m = re.search(r"%s:\s*(-?\d+)" % re.escape(key), out)
            values[name] = int(m.group(1)) if m else None
        return values["x"], values["y"], values["w"], values["h"]

    def focus(self, window):
        # The input focus itself: there is no window manager to ask for activation.
        if self.run("xdotool", "windowfocus", "--sync", str(window)) is None:
            raise E2eError("could not focus window %d" % window)

    def keys(self, window, *keys):
        self.focus(window)
        if self.run("xdotool", "key", "--delay", "60", *keys) is None:
            raise E2eError("xdotool could not press %s" % " ".join(keys))

    def type(self, window, text):
        self.focus(window)
        if self.run("xdotool", "type", "--delay", "40", text) is None:
            raise E2eError("xdotool could not type into window %d" % window)

    def screenshot(self, path, window="root"):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        return self.run("import", "-window", str(window), path, timeout=30) is not None


class Sandbox:
    """One seo5-sandbox process. `ports` maps its port flags to numbers (0: any free)."""

    def __init__(self, binary, workdir, name="sandbox", ports=None, extra=()):
        self.binary = binary
        self.name = name
        self.out_path = os.path.join(workdir, name + ".out")
        self.err_path = os.path.join(workdir, name + ".err")
        self.ports = dict(ports or {})
        self.extra = list(extra)
        self.proc = None
        self.urls = {}

    @staticmethod
    def fixed(binary, workdir, name="sandbox", hooks=True, engine=True, service=True,
              extra=()):
        """A sandbox on the client's fixed ports: the service ports, the engine's, or both
        (a part left out listens on free ports nobody uses)."""
        ports = {
            "--main-port": MAIN_PORT if service else 0,
            "--backup-port": BACKUP_PORT if service else 0,
            "--search-port": SEARCH_PORT if engine else 0,
            "--suggest-port": SUGGEST_PORT if engine else 0,
            "--cache-port": CACHE_PORT if engine else 0,
            "--update-port": UPDATE_PORT if service else 0,
        }
        flags = (["--test-hooks"] if hooks else []) + list(extra)
        return Sandbox(binary, workdir, name, ports, flags)

    def start(self, db=":memory:", timeout=20):
        args = [self.binary, "--db", db]
        for flag, port in self.ports.items():
            args += [flag, str(port)]
        args += self.extra
        with open(self.out_path, "w") as out, open(self.err_path, "w") as err:
            self.proc = subprocess.Popen(args, stdout=out, stderr=err, stdin=subprocess.DEVNULL)

        def listening():
            if self.proc.poll() is not None:
                with open(self.err_path) as f:
                    why = f.read().strip()
                raise E2eError("%s ended at start: %s%s" % (
                    self.name, why,
                    " (are the fixed ports taken, e.g. by ./run?)" if "bind" in why else ""))
            with open(self.out_path) as f:
                text = f.read()
            return "database:" in text and text

        text = wait_for("%s to listen" % self.name, timeout, listening)
        for line in text.splitlines():
            m = re.match(r"^(main|backup|search|suggest|cache|test hooks): (\S+)$", line)
            if m:
                self.urls[m.group(1)] = m.group(2)
        return self

    def stop(self):
        stop_process(self.proc)

    # ---------------------------------------------------------------- test hooks
    def _hooks(self, path):
        if "test hooks" not in self.urls:
            raise E2eError("%s runs without --test-hooks" % self.name)
        return self.urls["test hooks"] + path

    def get_json(self, path, timeout=5):
        """(status, parsed body or None) of GET on the hooks."""
        try:
            with urllib.request.urlopen(self._hooks(path), timeout=timeout) as r:
                body = r.read()
                return r.status, (json.loads(body) if body else None)
        except urllib.error.HTTPError as e:
            return e.code, None

    def run_script(self, actions, timeout=60):
        """Queues a script for the console page and returns its final report."""
        request = urllib.request.Request(
            self._hooks("script"), data=json.dumps(actions).encode(), method="POST",
            headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(request, timeout=5) as r:
            script = json.loads(r.read())["script"]
        return self.wait_report(script, timeout)

    def wait_report(self, script, timeout=60):
        def report():
            status, body = self.get_json("state?script=%d" % script)
            return body["report"] if status == 200 else None

        return wait_for("the page's report of script %d" % script, timeout, report, 0.1)

    def requests(self, after=0):
        status, body = self.get_json("requests?after=%d" % after)
        if status != 200:
            raise E2eError("GET /test/requests answered %d" % status)
        return body


class Client:
    """The seo5 client, copied into an empty folder and started from there."""

    def __init__(self, binary, workdir, xvfb, name="client"):
        self.folder = os.path.join(workdir, name)
        self.log_path = os.path.join(workdir, name + ".log")
        self.binary = binary
        self.xvfb = xvfb
        self.proc = None
        self.started = None

    def start(self, files=(), fifos=()):
        """Copies the program into its folder, and beside it each (name, source) of
        `files` (a name may hold a folder, "skins/Icon.ico"); each name of `fifos` is made a
        FIFO there, which no one ever writes."""
        os.makedirs(self.folder)
        program = os.path.join(self.folder, "seo5")
        shutil.copy2(self.binary, program)
        for name, source in files:
            target = os.path.join(self.folder, name)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            shutil.copy(source, target)
        for name in fifos:
            os.mkfifo(os.path.join(self.folder, name))
        # The client's diagnostic log is off unless SEO5_LOG_FILE names a file; its output
        # goes to the same file, opened for appending on both sides so no line overwrites
        # another.
        open(self.log_path, "w").close()
        env = self.xvfb.env()
        env["SEO5_LOG_FILE"] = self.log_path
        with open(self.log_path, "a") as log:
            self.started = time.monotonic()
            # Started from "/" so that nothing can depend on the working directory.
            self.proc = subprocess.Popen([program], cwd="/", env=env,
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        return self

    def log(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def log_lines(self):
        return self.log().splitlines()

    def wait_log(self, pattern, timeout=20, after=0):
        """The first log line from line `after` on that matches the regex `pattern`."""
        regex = re.compile(pattern)

        def find():
            for line in self.log_lines()[after:]:
                if regex.search(line):
                    return line
            self.check_alive()
            return None

        return wait_for("a log line matching %r" % pattern, timeout, find)

    def check_alive(self):
        if self.proc.poll() is not None:
            raise E2eError("the client ended (status %d)" % self.proc.returncode)

    def wait_exit(self, timeout=20):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise E2eError("the client did not end within %d s" % timeout)

    def pids(self):
        """The client and its WebKit helper processes."""
        if self.proc is None or self.proc.poll() is not None:
            return []
        return [self.proc.pid] + child_pids(self.proc.pid)

    def stop(self):
        if self.proc is None:
            return
        helpers = child_pids(self.proc.pid) if self.proc.poll() is None else []
        stop_process(self.proc)
        for pid in helpers:
            kill_pid(pid)


def log_in(x, client, user, password, server=0, timeout=20):
    """Types the account into the login window and presses Enter. `server` is the index
    of the item to choose in the server list first (0 main, 1 backup)."""
    login = x.wait_window("TFLogin", timeout)
    x.keys(login, "ctrl+a")
    x.type(login, user)
    x.keys(login, "Tab", "ctrl+a")
    x.type(login, password)
    if server:
        # edtPasswd -> chk1 -> cbb1; Down moves the choice without opening the list.
        x.keys(login, "Tab", "Tab", *(["Down"] * server))
    x.keys(login, "Return")
    return login


def close_box(x, title, timeout=20):
    """Waits for a message window, checks its title and closes it with Enter."""
    box = x.wait_window("MessageBox", timeout)
    got = x.title(box)
    if got != title:
        raise E2eError("message window titled %r, expected %r" % (got, title))
    x.keys(box, "Return")
    x.wait_no_window("MessageBox")
    return box


def row_text(cell_html):
    """What a person reads in a result cell written as inner HTML."""
    return html.unescape(cell_html or "")


def cli_json(cli, *args, timeout=60):
    """seo5-cli COMMAND --json ARGS... (the client's own endpoints), parsed; None when the
    CLI could not look (exit 3), since it then prints nothing that could pass for a result."""
    done = subprocess.run([cli, args[0], "--json", *args[1:]], capture_output=True, text=True,
                          timeout=timeout)
    if done.returncode == 3:
        if done.stdout.strip():
            raise E2eError("seo5-cli %s could not look but printed %r" % (" ".join(args),
                                                                       done.stdout[:200]))
        return None
    if done.returncode != 0:
        raise E2eError("seo5-cli %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return json.loads(done.stdout)
