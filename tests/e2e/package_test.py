#!/usr/bin/env python3
"""The Debian package's program as a player gets it: the .deb unpacked into a read-only folder,
the program started from there under Xvfb with a fresh home and no XDG variables (then with
XDG_CONFIG_HOME set absolute, and relative, which counts for nothing). The menu shows, "Save
config" writes the settings into the player's config folder, a screenshot lands in the pictures
folder, nothing is written inside the unpacked tree or the working folder, "Exit" ends with 0.

Usage: package_test.py --deb build/package/mancala_VERSION_ARCH.deb
"""

import argparse
import hashlib
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_test as e2e  # noqa: E402

DEFAULT_SETTINGS = (
    "psp_cpu_clock=200\nmancala_game_mode=0\nmancala_game_rules=0\n"
    "mancala_level=1\nmancala_init_stones=4\n"
)


def listing(root):
    """Every path under root with its type, mode, size and content's hash."""
    out = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            info = os.lstat(path)
            digest = ""
            if stat.S_ISREG(info.st_mode):
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
            out[os.path.relpath(path, root)] = (stat.S_IFMT(info.st_mode), info.st_mode & 0o7777,
                                                info.st_size, digest)
    return out


class InstalledGame(e2e.Game):
    """One run of the unpacked program, in a working folder of its own that also holds the
    player's home; the environment gets HOME and the given XDG variables, no others."""

    def __init__(self, unpacked, xdg):
        self.root = tempfile.mkdtemp(prefix="mancala-package-")
        self.home = os.path.join(self.root, "home")
        os.mkdir(self.home)
        self.folder = os.path.join(unpacked, "usr", "games")
        self.audio = "dummy"
        self.xdg = {name: value.replace("@", self.root) for name, value in xdg.items()}
        self.proc = None
        self.xserver = None
        self.window = None
        self.screenshots = 0

    def start(self, xserver):
        kept = dict(os.environ)
        try:
            for name in [name for name in os.environ if name.startswith("XDG_")]:
                del os.environ[name]
            os.environ["HOME"] = self.home
            os.environ.update(self.xdg)
            super().start(xserver)
        finally:
            os.environ.clear()
            os.environ.update(kept)


# The runs: the XDG variables set ("@" is the run's working folder) and where the settings go,
# relative to that folder.
RUNS = [
    ("no XDG variables", {}, "home/.config/mancala/mancala.cfg"),
    ("XDG_CONFIG_HOME absolute", {"XDG_CONFIG_HOME": "@/config"}, "config/mancala/mancala.cfg"),
    ("XDG_CONFIG_HOME relative", {"XDG_CONFIG_HOME": "config"}, "home/.config/mancala/mancala.cfg"),
]
SCREENSHOT = "home/Pictures/Mancala/screenshot_0.png"
# The game in progress, kept when the menu is left and on the way out.
KEPT_GAME = "home/.local/state/mancala/mancala.state"
# The lock the running game holds beside it, so that a second copy never writes it too.
KEPT_GAME_LOCK = KEPT_GAME + ".lock"


def play(unpacked, art, xdg, settings):
    """Saves the settings, takes a screenshot and exits; checks what each left and where."""
    xserver = e2e.XServer(1024, 768)
    game = None
    try:
        game = InstalledGame(unpacked, xdg)
        game.start(xserver)
        game.wait_window()
        game.wait_screen(
            lambda s: e2e.menu_rows_in(s, e2e.SELECTED) == [e2e.MENU_BACK], "the start-up menu"
        )
        game.select(e2e.MENU_SAVE_CONFIG)
        menu = game.wait_screen(
            lambda s: e2e.menu_rows_in(s, e2e.SELECTED) == [e2e.MENU_SAVE_CONFIG],
            "selection on Save config",
        )
        game.keys(e2e.KEY_B)
        e2e.wait_saved_message(game, menu)
        saved = os.path.join(game.root, settings)
        e2e.poll(
            lambda: e2e.read_text(saved) == DEFAULT_SETTINGS, e2e.QUICK, "the settings in " + saved
        )
        game.select(e2e.MENU_SCREENSHOT)
        game.keys(e2e.KEY_B)
        shot = os.path.join(game.root, SCREENSHOT)
        e2e.poll(lambda: e2e.png_complete(shot), e2e.MOVE, "the screenshot " + shot)
        picture = e2e.read_picture(shot, e2e.SCREEN_W, e2e.SCREEN_H).top_bits()
        e2e.check(art.read_pits(picture) == [4] * 12, "the screenshot shows no board of 4 stones")
        game.keys(e2e.KEY_START)
        game.select(e2e.MENU_EXIT)
        game.keys(e2e.KEY_B)
        status = game.wait_exit(e2e.QUICK)
        e2e.check(status == 0, "\"Exit\" ended with %d:\n%s" % (status, game.stderr()))
        e2e.check(game.stderr() == "", "the game wrote to standard error:\n" + game.stderr())
        written = sorted(
            os.path.relpath(os.path.join(folder, name), game.root)
            for folder, _, files in os.walk(game.root)
            for name in files
        )
        said = game.stdout()
        e2e.check(said == "screenshot saved to %s\n" % shot, "standard output: %r" % said)
        wanted = sorted([settings, SCREENSHOT, KEPT_GAME, KEPT_GAME_LOCK, "stderr.txt",
                         "stdout.txt"])
        e2e.check(written == wanted, "files written: %r, expected %r" % (written, wanted))
        for folder in (os.path.dirname(saved), os.path.dirname(os.path.join(game.root, KEPT_GAME))):
            mode = os.stat(folder).st_mode & 0o777
            e2e.check(mode & 0o077 == 0, "%s is open to others (%o)" % (folder, mode))
    finally:
        if game is not None:
            game.stop()
        xserver.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--deb", required=True, help="the package")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("stopped by SIGTERM"))
    unpacked = tempfile.mkdtemp(prefix="mancala-unpacked-")
    failed = 0
    try:
        subprocess.run(["dpkg-deb", "-x", args.deb, unpacked], check=True)
        # Read-only for every user but root, who writes anyway: the listing is what tells.
        subprocess.run(["chmod", "-R", "a-w", unpacked], check=True)
        before = listing(unpacked)
        art = e2e.Artwork(os.path.join(unpacked, "usr", "share", "games", "mancala"))
        for name, xdg, settings in RUNS:
            started = time.monotonic()
            try:
                play(unpacked, art, xdg, settings)
                after = listing(unpacked)
                e2e.check(after == before, "the unpacked tree changed: %r" % sorted(
                    set(after.items()) ^ set(before.items())))
            except e2e.Failure as failure:
                print("FAIL %s: %s" % (name, failure))
                failed += 1
                continue
            except Exception:
                traceback.print_exc()
                print("FAIL %s" % name)
                failed += 1
                continue
            print("PASS %s (%.1f s)" % (name, time.monotonic() - started))
    finally:
        subprocess.run(["chmod", "-R", "u+w", unpacked], check=False)
        shutil.rmtree(unpacked, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
