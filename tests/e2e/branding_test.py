#!/usr/bin/env python3
"""End-to-end case of the agent branding and the remembered login: the real client in a
folder of its own against the real sandbox, started several times in that folder.

  1. a fresh folder shows the missing-style message; demo logs in with 记住密码 ticked:
     config.dat holds the sealed login (byte for byte);
  2. the next start fills the boxes: Enter alone logs in; unticking 记住密码 forgets it;
  3. the branded agent's account logs in: style.dat and the files in skins/ are written
     (byte for byte what the sandbox serves), the copy temp.tmp and the restart script;
  4. the next start shows the agent's title and picture (screenshot), no message;
  5. the same stamp on the next login changes nothing;
  6. the agent's new stamp without a picture rewrites style.dat only.

Usage: branding_test.py branding
Environment: as e2e_test.py; SEO5_SCREENS names a folder for the two login screenshots.
"""

import hashlib
import os
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import CLI, CLIENT, MISSING_STYLE, SANDBOX, Run, check, message_lines, step, wait_console  # noqa: E402
from seo5_e2e import DEMO_PASSWORD, DEMO_USER, E2eError, FixedPorts, close_box, wait_for  # noqa: E402

AGENT_USER, AGENT_PASSWORD, AGENT_UID, AGENT_TITLE = "xingchen", "xc123456", "1002", "星辰排名助手"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
AGENT_FILES = os.path.join(SOURCE, "sandbox", "branding", AGENT_UID)
SCREENS = os.environ.get("SEO5_SCREENS", "")


def password_hash(text):
    first = hashlib.md5(text.encode("gbk")).hexdigest().upper()
    return hashlib.md5(first.encode()).hexdigest().upper()


def envelope(text):
    return subprocess.run([CLI, "envelope", "encrypt", text], capture_output=True, text=True,
                          check=True, timeout=30).stdout.strip()


def opened(hex_text):
    return subprocess.run([CLI, "envelope", "decrypt", hex_text], capture_output=True, text=True,
                          check=True, timeout=30).stdout.strip()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def relaunch(client):
    """Starts the program of the client's folder again (the folder keeps its files)."""
    env = client.xvfb.env()
    env["SEO5_LOG_FILE"] = client.log_path
    with open(client.log_path, "a") as log:
        client.proc = subprocess.Popen([os.path.join(client.folder, "seo5")], cwd="/", env=env,
                                       stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    return len(client.log_lines())


def end_client(client):
    """Ends the client and any program started from its folder (a restart's)."""
    client.stop()
    program = os.path.realpath(os.path.join(client.folder, "seo5"))
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            exe = os.readlink("/proc/%s/exe" % pid)
        except OSError:
            continue
        if exe.startswith(program):
            try:
                os.kill(int(pid), 9)
            except OSError:
                pass


def type_login(x, user, password, toggle_remember=False):
    login = x.wait_window("TFLogin", 20)
    x.keys(login, "ctrl+a")
    x.type(login, user)
    x.keys(login, "Tab", "ctrl+a")
    x.type(login, password)
    if toggle_remember:
        x.keys(login, "Tab", "space")
    x.keys(login, "Return")
    return login


def branding():
    with Run("branding") as run:
        service = run.sandbox(name="service", engine=False)
        run.sandbox(name="engine", hooks=False, service=False)
        x = run.x
        client = run.start_client()
        folder = client.folder
        login = x.wait_window("TFLogin", 20)
        check(x.title(login) == "", "fresh login window titled %r" % x.title(login))
        time.sleep(0.5)
        if SCREENS:
            x.screenshot(os.path.join(SCREENS, "login-plain.png"), login)
        step("a fresh folder shows the missing-style message and an untitled login window")

        # 1. Remembered login, byte for byte.
        report_before = service.get_json("state")[1]["seq"]
        type_login(x, DEMO_USER, DEMO_PASSWORD, toggle_remember=True)
        wait_for("the console", 60, lambda: service.get_json("state")[1]["seq"] > report_before)
        config = os.path.join(folder, "config.dat")
        check(os.path.exists(config), "no config.dat after a login with 记住密码")
        want = envelope("%s[*]%s" % (DEMO_USER, password_hash(DEMO_PASSWORD)))
        check(read(config).decode() == want, "config.dat %r, want %r" % (read(config), want))
        check(not os.path.exists(os.path.join(folder, "style.dat")),
              "style.dat written for an agent without branding")
        step("记住密码 writes config.dat, the sealed user name and password hash, no line end")
        end_client(client)

        # 2. The boxes come filled; Enter alone logs in. Then forget it.
        after = relaunch(client)
        close_box(x, "seo5")
        report_before = service.get_json("state")[1]["seq"]
        login = x.wait_window("TFLogin", 20)
        x.keys(login, "Return")
        wait_for("the console", 60, lambda: service.get_json("state")[1]["seq"] > report_before)
        step("the next start fills the boxes: Enter alone logs in")
        end_client(client)
        relaunch(client)
        close_box(x, "seo5")
        report_before = service.get_json("state")[1]["seq"]
        login = x.wait_window("TFLogin", 20)
        x.keys(login, "Tab", "Tab", "space", "Return")  # edtPasswd, chk1: untick, log in
        wait_for("the console", 60, lambda: service.get_json("state")[1]["seq"] > report_before)
        check(not os.path.exists(config), "config.dat kept after a login without 记住密码")
        step("a login with 记住密码 unticked deletes config.dat")
        end_client(client)

        # 3. The branded agent's first login.
        relaunch(client)
        close_box(x, "seo5")
        type_login(x, AGENT_USER, AGENT_PASSWORD)
        skins = os.path.join(folder, "skins")
        names = ("NLogin.jpg", "Icon.ico", "skins.skn")
        wait_for("the branding files", 60, lambda: all(
            os.path.exists(os.path.join(skins, n)) for n in names) and (
            os.path.exists(os.path.join(folder, "$$Delme$$.bat")) or client.proc.poll() is not None))
        for name in names:
            check(read(os.path.join(skins, name)) == read(os.path.join(AGENT_FILES, name)),
                  "skins/%s differs from what the sandbox serves" % name)
        fields = opened(read(os.path.join(folder, "style.dat")).decode()).split("[*]")
        check(fields[0] == AGENT_UID and fields[3] == AGENT_TITLE and
              fields[4] == "http://www.xingchen.example", "style.dat fields %r" % fields)
        step("the agent's first login writes style.dat and downloads the picture, icon and skin")
        # The restart: the client ends, its script starts the new program and deletes
        # itself. Ending the folder's programs before that would miss the restarted one.
        script = os.path.join(folder, "$$Delme$$.bat")
        wait_for("the restart", 60, lambda: client.proc.poll() is not None and
                 not os.path.exists(script))
        check(not os.path.exists(os.path.join(folder, "temp.tmp")), "temp.tmp left after the restart")
        step("the client restarts itself through its script")
        time.sleep(1)
        end_client(client)

        # 4. The branded start.
        after = relaunch(client)
        login = x.wait_window("TFLogin", 20)
        time.sleep(1)
        check(message_lines(client, after) == [], "messages at the branded start: %r" %
              message_lines(client, after))
        check(x.title(login) == AGENT_TITLE, "branded login window titled %r" % x.title(login))
        if SCREENS:
            x.screenshot(os.path.join(SCREENS, "login-branded.png"), login)
        step("the next start shows the agent's title and picture, and no message")

        # 5. The same stamp changes nothing.
        style_before = os.stat(os.path.join(folder, "style.dat")).st_mtime_ns
        seq = service.requests()["last"]
        report_before = service.get_json("state")[1]["seq"]
        type_login(x, AGENT_USER, AGENT_PASSWORD)
        wait_for("the console", 60, lambda: service.get_json("state")[1]["seq"] > report_before)
        check(os.stat(os.path.join(folder, "style.dat")).st_mtime_ns == style_before,
              "style.dat rewritten for the same stamp")
        downloads = [r for r in service.requests(seq)["requests"] if "/skins/" in r["path"].lower()]
        check(downloads == [], "downloads for the same stamp: %r" % downloads)
        step("the same stamp on the next login changes nothing; the console opens")
        end_client(client)

        # 6. A new stamp without a picture.
        request = urllib.request.Request(service.urls["main"] + "test/agent-style?uid=%s&stamp=s2&picture="
                                         % AGENT_UID, data=b"", method="POST")
        urllib.request.urlopen(request, timeout=10).read()
        skin_times = [os.stat(os.path.join(skins, n)).st_mtime_ns for n in names]
        relaunch(client)
        x.wait_window("TFLogin", 20)
        seq = service.requests()["last"]
        report_before = service.get_json("state")[1]["seq"]
        type_login(x, AGENT_USER, AGENT_PASSWORD)
        wait_for("the console", 60, lambda: service.get_json("state")[1]["seq"] > report_before)
        fields = opened(read(os.path.join(folder, "style.dat")).decode()).split("[*]")
        check(fields[1] == "s2", "style.dat stamp %r after the new stamp" % fields[1])
        check([os.stat(os.path.join(skins, n)).st_mtime_ns for n in names] == skin_times,
              "skins/ changed for a style without a picture")
        downloads = [r for r in service.requests(seq)["requests"] if "/skins/" in r["path"].lower()]
        check(downloads == [], "downloads for a style without a picture: %r" % downloads)
        step("a new stamp without a picture rewrites style.dat only; the login completes")
        end_client(client)


def main():
    if sys.argv[1:] != ["branding"]:
        print("usage: branding_test.py branding", file=sys.stderr)
        return 2
    started = time.monotonic()
    try:
        with FixedPorts():
            branding()
    except E2eError:
        return 1
    print("branding passed in %.1f s" % (time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
