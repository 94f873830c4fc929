#!/usr/bin/env python3
"""Renders the sandbox agents' branding files into sandbox/branding/<agent uid>/:
NLogin.jpg (the login picture, 1002 x 614: the built-in background recoloured, with the
agent's name in place of the product's), Icon.ico (1002: three images, 1003: one) and
skins.skn (a GTK style sheet). The files are committed; run this after changing it.

Needs what src/gtk/resources/render_pictures.py needs, and ImageMagick's convert."""
import pathlib
import subprocess
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent
BACKGROUND = HERE.parent.parent / "src/gtk/resources/pictures/login_background.svg"

AGENTS = {
    "1002": {"title": "星辰排名助手", "sky": ("#2a0b47", "#5b1d93", "#a03bcf"), "accent": "#ff8f00",
             "icon": ["#7b1fa2", "#ff8f00", "#ffffff"], "sizes": [48, 32, 16],
             "skin": "window#TFmain { background-color: #2a0b47; }\n"},
    "1003": {"title": "海川优化大师", "sky": ("#063b2e", "#0b6e4f", "#19a974"), "accent": "#ffd600",
             "icon": ["#0b6e4f", "#ffd600", "#ffffff"], "sizes": [32],
             "skin": "window#TFmain { background-color: #063b2e; }\n"},
}


def render_picture(uid, agent, out):
    svg = BACKGROUND.read_text(encoding="utf-8")
    for old, new in zip(("#071f47", "#0d4a93", "#1b78cf"), agent["sky"]):
        svg = svg.replace(old, new)
    svg = svg.replace("#ffb300", agent["accent"]).replace("网站排名优化系统", agent["title"])
    tmp = out.with_suffix(".svg")
    tmp.write_text(svg, encoding="utf-8")
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(tmp))
    tmp.unlink()
    pixbuf.savev(str(out), "jpeg", ["quality"], ["82"])


def render_icon(agent, out):
    back, mark, letter = agent["icon"]
    pngs = []
    for size in agent["sizes"]:
        png = out.parent / f"icon{size}.png"
        r = max(2, size // 6)
        subprocess.run(["convert", "-size", f"{size}x{size}", "xc:none", "-fill", back,
                        "-draw", f"roundrectangle 0,0 {size - 1},{size - 1} {r},{r}",
                        "-fill", mark, "-draw",
                        f"rectangle {size // 4},{size // 2} {size // 2 - 1},{size * 3 // 4}",
                        "-fill", letter, "-draw",
                        f"rectangle {size // 2},{size // 4} {size * 3 // 4 - 1},{size * 3 // 4}",
                        f"PNG32:{png}"], check=True)
        pngs.append(str(png))
    subprocess.run(["convert", *pngs, str(out)], check=True)
    for p in pngs:
        pathlib.Path(p).unlink()


for uid, agent in AGENTS.items():
    folder = HERE / uid
    folder.mkdir(exist_ok=True)
    render_picture(uid, agent, folder / "NLogin.jpg")
    render_icon(agent, folder / "Icon.ico")
    (folder / "skins.skn").write_text(agent["skin"], encoding="utf-8")
    print(uid, *(f"{p.name}:{p.stat().st_size}" for p in sorted(folder.iterdir())), file=sys.stderr)
