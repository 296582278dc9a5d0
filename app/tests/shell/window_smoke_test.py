#!/usr/bin/env python3
"""The real window under Xvfb: its title, size and size hints as the X server holds them (xprop,
xwininfo), the page loaded in the dark theme, and one command answered through the page's
script-message bridge byte for byte as the dispatcher answers it."""
import json
import os
import re
import subprocess
import sys
import tempfile

KORVA = sys.argv[1]
TITLE = "Korva — by Velmar"

# The window is asked for on a screen large enough for it and on a small one.
SCREENS = [
    ("1920x1080", {"min": (1040, 680), "size": (1280, 840)}),
    ("1024x700", {"min": (1008, 680), "size": (1280, 840)}),
]

SCRIPT = r"""
"$KORVA" --self-check > "$OUT/stdout" 2> "$OUT/stderr" &
pid=$!
for i in $(seq 600); do grep -q '^direct: ' "$OUT/stdout" && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
xwininfo -root -tree > "$OUT/tree" 2>&1
id=$(grep -m1 'Korva' "$OUT/tree" | awk '{print $1}')
xprop -id "$id" _NET_WM_NAME WM_NORMAL_HINTS > "$OUT/xprop" 2>&1
xwininfo -id "$id" > "$OUT/xwininfo" 2>&1
kill $pid; wait $pid
"""


def check(screen, expected):
    # The web view's helper processes may still write their caches as the folder goes.
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as out:
        env = dict(os.environ, KORVA=KORVA, OUT=out, TITLE=TITLE, ASAN_OPTIONS="detect_leaks=0",
                   XDG_DATA_HOME=os.path.join(out, "data"), XDG_STATE_HOME=os.path.join(out, "state"),
                   XDG_CONFIG_HOME=os.path.join(out, "config"), XDG_CACHE_HOME=os.path.join(out, "cache"))
        env.pop("WAYLAND_DISPLAY", None)
        subprocess.run(["xvfb-run", "-a", "-s", f"-screen 0 {screen}x24", "sh", "-c", SCRIPT],
                       env=env, timeout=180, check=False)
        read = lambda name: open(os.path.join(out, name), encoding="utf-8", errors="replace").read()
        stdout, xprop, xwininfo = read("stdout"), read("xprop"), read("xwininfo")
        context = f"[{screen}]\nstdout:\n{stdout}\nstderr:\n{read('stderr')[-3000:]}\nxprop:\n{xprop}"

        assert f'_NET_WM_NAME(UTF8_STRING) = "{TITLE}"' in xprop, context
        assert "program specified minimum size: %d by %d" % expected["min"] in xprop, context
        width = int(re.search(r"Width: (\d+)", xwininfo).group(1))
        height = int(re.search(r"Height: (\d+)", xwininfo).group(1))
        assert (width, height) == expected["size"], context + xwininfo

        page = json.loads(re.search(r"^page: (.*)$", stdout, re.M).group(1))
        direct = re.search(r"^direct: (.*)$", stdout, re.M).group(1)
        assert page["answer"] == direct, context
        assert json.loads(direct)["ok"]["engine_version"].startswith("2.9.0-"), context
        assert page["theme"] == "dark", context
        # A fresh data folder holds no user: the interface settles on its log-in screen.
        assert page["screen"] == "login", context


for screen, expected in SCREENS:
    check(screen, expected)
print("window smoke test: 2 passed, 0 failed")
