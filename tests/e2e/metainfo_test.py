#!/usr/bin/env python3
"""The package's metainfo as the build writes it (cmake/metainfo.cmake), for each kind of public
address: without one it is the packaging folder's file unchanged, with one it names that address
as the homepage and every screenshot of docs/screenshots/ under it, and either way AppStream's own
checker passes it; an address that is not a web address stops the build.

Usage: metainfo_test.py --source-dir DIR
"""

import argparse
import os
import re
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree

APP_ID = "io.github.mancala.Mancala"
SCREEN_W, SCREEN_H = 320, 240

# The cases: the address given, the homepage expected (None: no homepage and no screenshots), and
# whether the build accepts it.
CASES = [
    ("", None, True),
    ("https://example.org/mancala", "https://example.org/mancala/", True),
    ("https://example.org/mancala//", "https://example.org/mancala/", True),
    ("http://games.example.net", "http://games.example.net/", True),
    ("example.org/mancala", None, False),
    ("https://example.org/<mancala>", None, False),
]


def png_size(path):
    """A PNG file's width and height; None for a file that is not a PNG."""
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check_case(source_dir, work, address, homepage, accepted):
    """The problems with the metainfo written for the address, as a list of texts."""
    source = os.path.join(source_dir, "packaging", APP_ID + ".metainfo.xml")
    shots = os.path.join(source_dir, "docs", "screenshots")
    output = os.path.join(work, APP_ID + ".metainfo.xml")
    if os.path.exists(output):
        os.remove(output)
    run = subprocess.run(
        ["cmake", "-DSOURCE=" + source, "-DOUTPUT=" + output, "-DSCREENSHOTS=" + shots,
         "-DPUBLIC_URL=" + address, "-P", os.path.join(source_dir, "cmake", "metainfo.cmake")],
        capture_output=True, text=True)
    if not accepted:
        return [] if run.returncode != 0 and not os.path.exists(output) else ["accepted"]
    if run.returncode != 0:
        return ["refused: " + run.stderr.strip()]
    problems = []
    with open(output, "rb") as f:
        written = f.read()
    root = ElementTree.fromstring(written)
    urls = [(u.get("type"), u.text) for u in root.findall("url")]
    pictures = [(s.get("type"), s.findtext("caption"), s.findtext("image"))
                for s in root.findall("screenshots/screenshot")]
    if homepage is None:
        with open(source, "rb") as f:
            if written != f.read():
                problems.append("differs from the packaging folder's file")
    else:
        if urls != [("homepage", homepage)]:
            problems.append("addresses %r" % urls)
        with open(os.path.join(shots, "captions.txt")) as f:
            listed = [line.rstrip("\n").split("\t") for line in f]
        expected = [("default" if k == 0 else None, caption, homepage + "screenshots/" + name)
                    for k, (name, caption) in enumerate(listed)]
        if pictures != expected:
            problems.append("screenshots %r, not %r" % (pictures, expected))
        if not 2 <= len(listed) <= 3:
            problems.append("%d screenshots listed" % len(listed))
        for name, _ in listed:
            size = png_size(os.path.join(shots, name))
            if size is None or size[0] % SCREEN_W or size[0] * SCREEN_H != size[1] * SCREEN_W:
                problems.append("%s is no enlargement of the game's screen: %r" % (name, size))
    check = subprocess.run(["appstreamcli", "validate", "--no-net", output],
                           capture_output=True, text=True)
    if check.returncode != 0:
        problems.append("appstreamcli: " + re.sub(r"\s+", " ", check.stdout + check.stderr))
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source-dir", required=True)
    args = parser.parse_args()
    failed = 0
    with tempfile.TemporaryDirectory(prefix="mancala-metainfo-") as work:
        for address, homepage, accepted in CASES:
            problems = check_case(args.source_dir, work, address, homepage, accepted)
            print("%s  address %r: %s" % ("FAIL" if problems else "ok  ", address,
                                          "; ".join(problems) or "as expected"))
            failed += bool(problems)
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
