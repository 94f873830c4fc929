#!/usr/bin/env python3
"""End-to-end case of the agent branding and the remembered login: the real client in a
folder of its own against the real sandbox, started several times in that folder.

  1. a fresh folder shows the missing-style message; demo logs in with 记住密码 ticked:
     config.dat holds the sealed login (byte for byte);
  2. the next start fills the boxes: Enter alone logs in; unticking 记住密码 forgets it;
  3. the branded agent's account logs in: style.dat and the files in skins/ are written
     (byte for byte what the sandbox serves), the copy temp.tmp and the restart script;
     the restarted client (no child of ours: found through the log it shares) shows the
     agent's title, picture, notice and window icon, and its executable carries the
     agent's icon;
  4. the next start shows the agent's title and picture (screenshot), no message;
  5. the same stamp on the next login changes nothing;
  6. the agent's new stamp without a picture rewrites style.dat only.

branding_repair: the branded agent's first logins in a fresh folder meet a broken download
each (the sandbox's /test/branding-fault); nothing of the branding is written, the login
goes on and the next start checks for an upgrade; the next login repairs the branding.

Usage: branding_test.py branding|branding_repair
Environment: as e2e_test.py; SEO5_SCREENS names a folder for the login screenshots.
"""

import hashlib
import json
import os
import re
import struct
import subprocess
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from e2e_test import (ARTIFACTS, CLI, MISSING_STYLE, Run, check, message_lines,  # noqa: E402
                      run_case, step)
from seo5_e2e import (DEMO_PASSWORD, DEMO_USER, child_pids,  # noqa: E402
                      close_box, kill_pid, wait_for)

AGENT_USER, AGENT_PASSWORD, AGENT_UID, AGENT_TITLE = "xingchen", "xc123456", "1002", "星辰排名助手"
AGENT_NOTICE = "星辰网络：专注百度排名优化，客服QQ 800000002。"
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


# ---------------------------------------------------------------- pictures and icons
# Read here by readers of their own (Python, ImageMagick, xprop), not by the client's code.

def ico_images(data):
    """[(width, height, directory entry (16 bytes), image data)] of an ICO file."""
    reserved, kind, count = struct.unpack("<HHH", data[:6])
    check(reserved == 0 and kind == 1 and count > 0, "not an icon file")
    images = []
    for i in range(count):
        entry = data[6 + 16 * i:22 + 16 * i]
        w, h, _, _, _, _, size, offset = struct.unpack("<BBBBHHII", entry)
        images.append((w or 256, h or 256, entry, data[offset:offset + size]))
    return images


def dib_pixels(width, height, dib):
    """The 32-bit ARGB values (straight alpha), top row first, of an icon's 32-bit DIB."""
    size, w, h2, _, bits = struct.unpack("<IiiHH", dib[:16])
    check(dib[:4] != b"\x89PNG" and bits == 32 and w == width and h2 == 2 * height,
          "icon image %dx%d is not the 32-bit picture this reader knows" % (width, height))
    rows = []
    for y in range(height):
        row = dib[size + 4 * width * y:size + 4 * width * (y + 1)]
        rows.append([b | g << 8 | r << 16 | a << 24 for b, g, r, a in struct.iter_unpack("4B", row)])
    return [p for row in reversed(rows) for p in row]


def net_wm_icons(x, window):
    """{(width, height): ARGB values} of the window's _NET_WM_ICON."""
    out = x.run("xprop", "-id", str(window), "-notype", "32c", "_NET_WM_ICON") or ""
    values = [int(v) for v in re.findall(r"\d+", out.partition("=")[2])]
    icons = {}
    while len(values) >= 2:
        w, h = values[0], values[1]
        icons[(w, h)] = values[2:2 + w * h]
        values = values[2 + w * h:]
    return icons


def same_icon_pixels(want, got):
    """Straight ARGB on both sides (gdk-pixbuf keeps the alpha unmultiplied, and so does
    _NET_WM_ICON): alpha must agree exactly; colours only where a pixel is not fully
    transparent, since a transparent pixel's colour is not shown and may be dropped."""
    if len(want) != len(got):
        return False
    for a, b in zip(want, got):
        if a >> 24 != b >> 24:
            return False
        if a >> 24 and (a & 0xFFFFFF) != (b & 0xFFFFFF):
            return False
    return True


def window_pid(x, window):
    out = x.run("xprop", "-id", str(window), "-notype", "_NET_WM_PID") or ""
    m = re.search(r"=\s*(\d+)", out)
    return int(m.group(1)) if m else None


def exe_resources(path):
    """{(type, id, language): data} of the resource table at the end of the program."""
    data = read(path)
    check(data[-8:] == b"SEO5RES\0", "%s carries no resource table" % path)
    directory, count, size, version = struct.unpack("<IIII", data[-24:-8])
    check(version == 1, "resource table version %d" % version)
    table = data[len(data) - size:]
    found = {}
    for i in range(count):
        kind, ident, lang, _, offset, length = struct.unpack(
            "<HHHHII", table[directory + 16 * i:directory + 16 * (i + 1)])
        found[(kind, ident, lang)] = table[offset:offset + length]
    return found


def rgb(path, width, height, crop=None):
    """The picture at `path` (or a crop (x, y, w, h) of it) as raw RGB bytes, decoded by
    ImageMagick; checks its size first."""
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True,
                          text=True, timeout=30).stdout.split()
    check(size == [str(width), str(height)], "%s is %r, want %dx%d" % (path, size, width, height))
    args = ["convert", path]
    if crop:
        args += ["-crop", "%dx%d+%d+%d" % (crop[2], crop[3], crop[0], crop[1]), "+repage"]
    return subprocess.run(args + ["-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=30).stdout


def share_alike(a, b, tolerance=24):
    """The share of pixels whose three channels differ by at most `tolerance`."""
    check(len(a) == len(b) and a, "pictures of different sizes")
    alike = sum(1 for i in range(0, len(a), 3)
                if all(abs(a[i + k] - b[i + k]) <= tolerance for k in range(3)))
    return alike / (len(a) // 3)


def login_window_lines(client, after=0):
    """(title, notice, picture or None) of what each login window showed, from log line
    `after`."""
    quoted = r'("(?:[^"\\]|\\.)*")'
    pattern = re.compile(r"^seo5: login window: title %s notice %s picture (built-in|%s)$" %
                         (quoted, quoted, quoted[1:-1]))
    shown = []
    for line in client.log_lines()[after:]:
        m = pattern.match(line)
        if m:
            picture = None if m.group(3) == "built-in" else json.loads(m.group(3))
            shown.append((json.loads(m.group(1)), json.loads(m.group(2)), picture))
    return shown


def restarted_client(client, after):
    """(log line, pid) of the first program start logged from line `after` on."""
    started = re.compile(r"^seo5: version [0-9.]+ \(process (\d+)\)")
    for number, line in enumerate(client.log_lines()[after:]):
        m = started.match(line)
        if m:
            return after + number, int(m.group(1))
    return None


def check_restarted_login(run, service, client, pid, after, shot_name="login-restarted.png"):
    """The restarted client's login window shows the agent's branding (its screenshot
    saved as `shot_name`)."""
    x = run.x
    login = wait_for("the restarted client's login window", 30, lambda: next(
        (w for w in x.windows("TFLogin") if window_pid(x, w) == pid), None))
    shown = wait_for("the agent's branding in the restarted login window", 30, lambda: [
        s for s in login_window_lines(client, after) if s[0] == AGENT_TITLE])
    title, notice, picture = shown[-1]
    check(notice == AGENT_NOTICE, "notice %r, want %r" % (notice, AGENT_NOTICE))
    check(picture == os.path.join(client.folder, "skins", "NLogin.jpg"), "picture %r" % picture)
    check(x.title(login) == AGENT_TITLE, "restarted login window titled %r" % x.title(login))
    check(message_lines(client, after) == [], "messages at the restart: %r" %
          message_lines(client, after))

    # The picture: the window shows the agent's JPEG at its own size; the controls and
    # the notice cover a little of it.
    screens = SCREENS or os.path.join(ARTIFACTS or run.work, "screens")
    shot = os.path.join(screens, shot_name)
    jpeg = rgb(os.path.join(AGENT_FILES, "NLogin.jpg"), 1002, 614)

    def shows_picture():
        check(x.screenshot(shot, login), "no screenshot of the restarted login window")
        return share_alike(rgb(shot, 1002, 614), jpeg) >= 0.8

    wait_for("the agent's picture in the restarted login window", 30, shows_picture, 0.5)
    plain = os.path.join(SCREENS, "login-plain.png") if SCREENS else None
    if plain and os.path.exists(plain):
        check(share_alike(rgb(plain, 1002, 614), jpeg) < 0.5,
              "the built-in picture resembles the agent's: the comparison proves nothing")
    # The notice is drawn in dark red where the picture has none.
    notice_place = (642, 444, 270, 44)
    drawn, under = rgb(shot, 1002, 614, notice_place), rgb(
        os.path.join(AGENT_FILES, "NLogin.jpg"), 1002, 614, notice_place)
    red = sum(1 for i in range(0, len(drawn), 3)
              if drawn[i] >= 90 and drawn[i + 1] <= 60 and drawn[i + 2] <= 60 and
              abs(drawn[i] - under[i]) + abs(drawn[i + 1] - under[i + 1]) > 60)
    check(red >= 40, "only %d notice-coloured pixels in the notice's place" % red)
    step("the restarted client's login window: the agent's title, notice and picture (%s)"
         % shot)

    # The window icon against the agent's icon as the sandbox serves it.
    with urllib.request.urlopen(service.urls["main"] + "skins/%s/Icon.ico" % AGENT_UID,
                                timeout=10) as r:
        served = r.read()
    images = ico_images(served)
    icons = wait_for("the login window's _NET_WM_ICON", 20, lambda: net_wm_icons(x, login))
    for (w, h), pixels in icons.items():
        same_size = [i for i in images if (i[0], i[1]) == (w, h)]
        check(same_size, "a %dx%d window icon; the agent's icon has no such image" % (w, h))
        check(same_icon_pixels(dib_pixels(w, h, same_size[0][3]), pixels),
              "the %dx%d window icon is not the agent's image" % (w, h))
    step("its window icon is the agent's (%s, pixel for pixel)" %
         ", ".join("%dx%d" % size for size in sorted(icons)))

    # The executable's own resource table: the group record and the first image.
    table = exe_resources(os.path.join(client.folder, "seo5"))
    w, h, entry, image = images[0]
    check(table.get((3, 1, 0x0804)) == image, "the executable's icon image is not the "
          "agent's first image")
    record = struct.pack("<HHH", 0, 1, 1) + entry[:12] + struct.pack("<H", 1)
    check(table.get((14, 1, 0x0804)) == record, "group record %r, want %r" %
          (table.get((14, 1, 0x0804)), record))
    step("the executable in the folder carries the agent's first icon image (%dx%d)" % (w, h))


def wait_restart(client, before_restart):
    """The pid of the program that the client's restart started: the client ends, its
    script starts the new program and deletes itself. The restarted client is no child of
    ours: it is found through the log it shares."""
    script = os.path.join(client.folder, "$$Delme$$.bat")
    wait_for("the restart", 60, lambda: client.proc.poll() is not None and
             not os.path.exists(script))
    check(not os.path.exists(os.path.join(client.folder, "temp.tmp")),
          "temp.tmp left after the restart")
    return wait_for("the restarted client's start in the log", 60,
                    lambda: restarted_client(client, before_restart))


def kill_restarted(pid):
    """Ends the restarted client and its helpers by their pids."""
    for p in [pid] + child_pids(pid):
        kill_pid(p)


def wait_window_gone(x, pid):
    """Its window lingers until the X server sees the connection end; the next start's
    window must not be taken for it."""
    wait_for("the restarted client's window to go", 20, lambda: all(
        window_pid(x, w) != pid for w in x.windows("TFLogin")))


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


def start_fresh(run):
    """The service's sandbox (with its hooks), the engine's, and the client in a fresh
    folder (its missing-style message closed): (service, client)."""
    service = run.sandbox(name="service", engine=False)
    run.sandbox(name="engine", hooks=False, service=False)
    return service, run.start_client()


def branding():
    with Run("branding") as run:
        service, client = start_fresh(run)
        x = run.x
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
        before_restart = len(client.log_lines())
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
        # Ending the folder's programs before the restart would miss the restarted one.
        after, pid = wait_restart(client, before_restart)
        step("the client restarts itself through its script (process %d)" % pid)
        try:
            check_restarted_login(run, service, client, pid, after)
        finally:
            kill_restarted(pid)
        wait_window_gone(x, pid)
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


# ---------------------------------------------------------------- failed downloads

BRANDING_NAMES = ("NLogin.jpg", "Icon.ico", "skins.skn")
SPOILED_FILE = {"picture": "NLogin.jpg", "icon": "Icon.ico", "skin": "skins.skn"}


def spoil(service, query):
    """The sandbox's hook that spoils the next downloads of a branding file."""
    request = urllib.request.Request(service.urls["main"] + "test/branding-fault?" + query,
                                     data=b"", method="POST")
    urllib.request.urlopen(request, timeout=10).read()


def update_checks(service, after):
    return [r for r in service.requests(after)["requests"]
            if r["server"] == "update" and r["path"] == "/5/up.txt"]


def branding_repair():
    """The branded agent's first logins meet a broken download each (the picture cut
    short, the icon missing on the server, the skin stalled until the client gives up):
    each login goes on to the console and leaves no style.dat, no branding file, no copy
    and no script; each next start shows only the missing-style message and still asks
    the update host. Then, with the faults used up, the next login downloads the branding
    and restarts into it."""
    with Run("branding_repair") as run:
        service, client = start_fresh(run)
        x = run.x
        folder = client.folder
        skins = os.path.join(folder, "skins")
        for name, fault in (("picture", "cut"), ("icon", "404"), ("skin", "stall")):
            spoil(service, "file=%s&fault=%s&count=1" % (name, fault))
            seq = service.requests()["last"]
            report_before = service.get_json("state")[1]["seq"]
            type_login(x, AGENT_USER, AGENT_PASSWORD)
            # A stalled download holds the login until the client's own limit (30 s
            # without 300 bytes).
            wait_for("the console", 90, lambda: service.get_json("state")[1]["seq"] > report_before)
            asked = [r["path"].lower() for r in service.requests(seq)["requests"]
                     if "/skins/" in r["path"].lower()]
            check(asked and asked[-1].endswith("/" + SPOILED_FILE[name].lower()),
                  "the downloads asked for: %r" % asked)
            # Not even a temporary file: nothing but the program (and an empty skins/).
            left = sorted(os.path.relpath(os.path.join(d, f), folder)
                          for d, _, names in os.walk(folder) for f in names)
            check(left == ["seo5"], "left behind by a login whose %s download failed: %r" %
                  (name, left))
            client.check_alive()
            step("the %s's download fails (%s): the console opens, nothing of the branding "
                 "is written" % (name, fault))
            end_client(client)

            seq = service.requests()["last"]
            after = relaunch(client)
            close_box(x, "seo5")
            check(message_lines(client, after) == [("seo5", MISSING_STYLE)],
                  "messages at the next start: %r" % message_lines(client, after))
            wait_for("the next start's upgrade check", 30, lambda: update_checks(service, seq))
            step("the next start shows only the missing-style message and checks for an upgrade")

        # The faults were for one download each: this login gets the files whole.
        before_restart = len(client.log_lines())
        type_login(x, AGENT_USER, AGENT_PASSWORD)
        after, pid = wait_restart(client, before_restart)
        for name in BRANDING_NAMES:
            path = os.path.join(skins, name)
            check(read(path) == read(os.path.join(AGENT_FILES, name)),
                  "skins/%s differs from what the sandbox serves" % name)
        fields = opened(read(os.path.join(folder, "style.dat")).decode()).split("[*]")
        check(fields[0] == AGENT_UID and fields[3] == AGENT_TITLE, "style.dat fields %r" % fields)
        modes = {n: oct(os.stat(os.path.join(folder, n)).st_mode & 0o7777) for n in
                 ("style.dat",) + tuple(os.path.join("skins", b) for b in BRANDING_NAMES)}
        check(set(modes.values()) == {"0o600"}, "modes of the branding files: %r" % modes)
        step("the next login downloads the branding: style.dat and skins/ in place (0600), "
             "and restarts (process %d)" % pid)
        try:
            check_restarted_login(run, service, client, pid, after, "login-repaired.png")
        finally:
            kill_restarted(pid)
        wait_window_gone(x, pid)
        end_client(client)


if __name__ == "__main__":
    sys.exit(run_case({"branding": branding, "branding_repair": branding_repair},
                      "branding_test.py"))
