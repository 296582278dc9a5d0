#!/usr/bin/env python3
"""The real window under Xvfb: its title, size and size hints as the X server holds them (xprop,
xwininfo), the page loaded in the dark theme with its stylesheet applied (the canvas colour the
page computes, and the same colour in a pixel the X server shows) and in the language of the
user's locale, one command answered through the page's script-message bridge byte for byte as
the dispatcher answers it, and the page's own printing opening the web view's print dialog."""
import ctypes
import json
import os
import re
import subprocess
import sys
import tempfile
import time

KORVA = sys.argv[1]
TITLE = "Korva — by Velmar"
DARK_CANVAS = (0x11, 0x15, 0x1E)  # --bg-canvas of the dark theme

# The window is asked for on a screen large enough for it and on a small one.
SCREENS = [
    ("1920x1080", {"min": (1040, 680), "size": (1280, 840), "locale": "de_DE.UTF-8", "tag": "de-DE"}),
    ("1024x700", {"min": (1008, 680), "size": (1280, 840), "locale": "C.UTF-8", "tag": "en-US"}),
]

SCRIPT = r"""
env -u LC_ALL -u LC_MESSAGES LANG="$KORVA_LANG" "$KORVA" --self-check > "$OUT/stdout" 2> "$OUT/stderr" &
pid=$!
for i in $(seq 600); do grep -q '^direct: ' "$OUT/stdout" && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
xwininfo -root -tree > "$OUT/tree" 2>&1
id=$(grep -m1 'Korva' "$OUT/tree" | awk '{print $1}')
xprop -id "$id" _NET_WM_NAME WM_NORMAL_HINTS > "$OUT/xprop" 2>&1
xwininfo -id "$id" > "$OUT/xwininfo" 2>&1
python3 "$SELF" --pixel "$id" > "$OUT/pixel" 2>&1
kill $pid; wait $pid
"""


def window_pixel(window_id: int):
    """One pixel of what the X server shows of the window, near the bottom of its visible part at
    the start side (the page's empty canvas), read with XGetImage as a screenshot reads it."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetImage.restype = ctypes.c_void_p
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XGetPixel.restype = ctypes.c_ulong
    x11.XGetPixel.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
    x11.XDestroyImage.argtypes = [ctypes.c_void_p]

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                    ("rest", ctypes.c_byte * 256)]

    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(Attributes)]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    window, screen = Attributes(), Attributes()
    x11.XGetWindowAttributes(display, window_id, ctypes.byref(window))
    x11.XGetWindowAttributes(display, x11.XDefaultRootWindow(display), ctypes.byref(screen))
    # On the small screen the window reaches past the screen's edge; only what shows can be read.
    x, y = 40, min(window.height, screen.height - window.y) - 40
    # The page may be answered before the web view has painted it on a busy machine: look again
    # for a while, until the pixel shows the canvas or the time is up.
    for _ in range(100):
        image = x11.XGetImage(display, window_id, x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        pixel = x11.XGetPixel(image, 0, 0)
        x11.XDestroyImage(image)
        rgb = ((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF)
        if rgb == DARK_CANVAS:
            break
        time.sleep(0.1)
    return rgb


def check(screen, expected):
    # The web view's helper processes may still write their caches as the folder goes.
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as out:
        env = dict(os.environ, KORVA=KORVA, OUT=out, TITLE=TITLE, SELF=os.path.abspath(__file__), ASAN_OPTIONS="detect_leaks=0",
                   XDG_DATA_HOME=os.path.join(out, "data"), XDG_STATE_HOME=os.path.join(out, "state"),
                   XDG_CONFIG_HOME=os.path.join(out, "config"), XDG_CACHE_HOME=os.path.join(out, "cache"))
        env.pop("WAYLAND_DISPLAY", None)
        env["KORVA_LANG"] = expected["locale"]  # the program's only: the X tools keep theirs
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
        # Posted on the app scheme, as the page's workers post saves and files, the call answers
        # the same text; a plain fetch of that address is refused.
        assert page["posted"] == direct, context
        assert page["fetched"] == "refused", context
        assert json.loads(direct)["ok"]["engine_version"].startswith("2.9.0-"), context
        assert page["theme"] == "dark", context
        # A fresh data folder holds no user: the interface settles on its log-in screen.
        assert page["screen"] == "login", context
        # The page sees the user's locale and chooses its language from it.
        assert page["languages"][0].lower() == expected["tag"].lower(), context
        assert page["lang"] == expected["tag"], context
        # An unstyled page computes a transparent canvas and shows white.
        assert page["canvas"] == "rgb(%d, %d, %d)" % DARK_CANVAS, context
        pixel = read("pixel")
        assert json.loads(pixel) == list(DARK_CANVAS), context + "\npixel: " + pixel


if sys.argv[1] == "--pixel":
    print(json.dumps(window_pixel(int(sys.argv[2], 0))))
    sys.exit(0)

NOW = "2026-01-01T00:00:00.000Z"
NO_RESTRICTIONS = {"denied_modules": [], "denied_visible_statuses": [], "denied_transitions": [], "denied_actions": []}
SMOKE_WORKSPACE = {
    "meta": {"schema_version": 2, "db_id": "db-smoke", "revision": 1, "updated_at_ms": 0, "updated_by": "smoke",
             "active_material_id": None, "auth_enabled": True},
    "materials_table": [], "plates_table": [], "offcuts_table": [], "jobs_table": [], "draft_areas_table": [],
    "stock_ledger_table": [], "customers_table": [],
    "roles_table": [{"id": "role-admin", "name": "Administrator", "description": None, "is_system_admin": True,
                     "permissions": {"modules": [], "visible_statuses": [], "allowed_transitions": [], "actions": []},
                     "created_at": NOW, "updated_at": NOW}],
    "users_table": [{"id": "u-smoke", "name": "Smoke", "role_id": "role-admin", "pin_hash": "", "active": True,
                     "restrictions": NO_RESTRICTIONS, "created_at": NOW, "updated_at": NOW}],
    "audit_log_table": [],
}
EDIT_NAME = "Closed within 300 ms"


def probe(*args, stdin):
    done = subprocess.run([PROBE, "call", *args], input=json.dumps(stdin), capture_output=True, text=True, timeout=60)
    assert done.returncode == 0, done.stdout + done.stderr
    return done.stdout


def check_close_keeps_edit():
    """A project named in the window, the window closed before the vault save's 350 ms have passed:
    the page's unload handler sends the edit and the window waits for its answer."""
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as out:
        data = os.path.join(out, "data", "com.tornexa.kavrellopt")
        os.makedirs(data, mode=0o700)
        vault = os.path.join(data, "workspace.kavdb")
        probe("encode_workspace_document", "--out", vault, stdin={"document": SMOKE_WORKSPACE})
        env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", XDG_DATA_HOME=os.path.join(out, "data"),
                   XDG_STATE_HOME=os.path.join(out, "state"), XDG_CONFIG_HOME=os.path.join(out, "config"),
                   XDG_CACHE_HOME=os.path.join(out, "cache"))
        env.pop("WAYLAND_DISPLAY", None)
        run = subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", KORVA, "--self-check-close"],
                             env=env, capture_output=True, text=True, timeout=120, check=False)
        context = f"stdout:\n{run.stdout}\nstderr:\n{run.stderr[-3000:]}"
        assert "close check: u-smoke" in run.stdout, context
        assert "close check: edited" in run.stdout, context
        document = json.loads(probe("decode_workspace_document", "--in", vault, stdin={}))
        assert [job["name"] for job in document["jobs_table"]] == [EDIT_NAME], context + json.dumps(document)[:2000]
        assert [e["action"] for e in document["audit_log_table"]].count("PROJECT_CREATED") == 1, context


PRINT_SCRIPT = r"""
"$KORVA" --self-check-print > "$OUT/stdout" 2> "$OUT/stderr" &
pid=$!
for i in $(seq 600); do grep -q '^print check: ' "$OUT/stdout" && break; kill -0 $pid 2>/dev/null || break; sleep 0.1; done
for i in $(seq 300); do xwininfo -root -tree > "$OUT/tree" 2>&1; grep -q '"Print"' "$OUT/tree" && break; sleep 0.1; done
# The open dialog runs a loop of its own, which a polite end would only leave.
{ kill -KILL $pid; wait $pid; } 2>/dev/null
"""


def check_print_opens_dialog():
    """The page prints itself through the window: print_current_window, sent as the page's own
    printing sends it, opens the web view's print dialog on the X server."""
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as out:
        env = dict(os.environ, KORVA=KORVA, OUT=out, ASAN_OPTIONS="detect_leaks=0", LANG="C.UTF-8",
                   XDG_DATA_HOME=os.path.join(out, "data"), XDG_STATE_HOME=os.path.join(out, "state"),
                   XDG_CONFIG_HOME=os.path.join(out, "config"), XDG_CACHE_HOME=os.path.join(out, "cache"))
        env.pop("WAYLAND_DISPLAY", None)
        env.pop("LC_ALL", None)
        subprocess.run(["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", "sh", "-c", PRINT_SCRIPT],
                       env=env, timeout=180, check=False)
        read = lambda name: open(os.path.join(out, name), encoding="utf-8", errors="replace").read()
        stdout, tree = read("stdout"), read("tree")
        context = f"stdout:\n{stdout}\nstderr:\n{read('stderr')[-3000:]}\ntree:\n{tree[-3000:]}"
        assert "print check: asked" in stdout, context
        assert re.search(r'^\s+0x[0-9a-f]+ "Print": ', tree, re.M), context


PROBE = sys.argv[2]
for screen, expected in SCREENS:
    check(screen, expected)
check_close_keeps_edit()
check_print_opens_dialog()
print("window smoke test: 4 passed, 0 failed")
