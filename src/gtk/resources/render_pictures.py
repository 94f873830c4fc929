#!/usr/bin/python3
"""Renders the login window's pictures (pictures/*.svg) to the PNG files that the build
compiles into the executable, so that the product needs no SVG support or fonts of its own
to show them. Run it after editing an SVG and commit both.

Needs the system Python with GObject introspection and the SVG loader of gdk-pixbuf
(Debian: python3-gi, gir1.2-gdkpixbuf-2.0, librsvg2-common) and, for the texts, a CJK
font (Droid Sans Fallback or AR PL UMing)."""
import pathlib
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

folder = pathlib.Path(__file__).resolve().parent / "pictures"
for svg in sorted(folder.glob("*.svg")):
    png = svg.with_suffix(".png")
    pixbuf = GdkPixbuf.Pixbuf.new_from_file(str(svg))
    pixbuf.savev(str(png), "png", [], [])
    print(f"{png.name}: {pixbuf.get_width()} x {pixbuf.get_height()}", file=sys.stderr)
