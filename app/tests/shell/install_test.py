#!/usr/bin/env python3
"""`cmake --install` of a build configured with the tests puts the program, its notices, its
polkit action and what a Linux desktop finds it by (desktop entry, icons, AppStream metainfo) in
place, and never a test program: korva-test-console lets anybody into the superadmin console.
Installed under a temporary DESTDIR, so the system is not touched. The desktop entry and the
metainfo are judged by Debian's own validators."""
import os
import re
import struct
import subprocess
import sys
import tempfile

BUILD, SOURCE, PROBE = sys.argv[1], sys.argv[2], sys.argv[3]
PREFIX = "/usr/local"
APP_ID = "com.tornexa.kavrellopt"
EXPECTED = {
    "bin/korva",
    "share/doc/korva/THIRD-PARTY-NOTICES.html",
    f"share/applications/{APP_ID}.desktop",
    f"share/metainfo/{APP_ID}.metainfo.xml",
    f"share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"share/icons/hicolor/256x256/apps/{APP_ID}.png",
    "/usr/share/polkit-1/actions/org.korva.superadmin.policy",
}


def run(*command):
    result = subprocess.run(command, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit(f"{' '.join(command)} failed (exit {result.returncode}):\n{result.stdout}{result.stderr}")
    return result.stdout


failures = []
with tempfile.TemporaryDirectory(prefix="korva-install-") as root:
    subprocess.run(["cmake", "--install", BUILD, "--prefix", PREFIX], env=dict(os.environ, DESTDIR=root),
                   check=True, stdout=subprocess.DEVNULL)
    installed = set()
    for folder, _, names in os.walk(root):
        for name in names:
            path = "/" + os.path.relpath(os.path.join(folder, name), root)
            installed.add(os.path.relpath(path, PREFIX) if path.startswith(PREFIX + "/") else path)
    if installed != EXPECTED:
        sys.exit(f"installed {sorted(installed)}, expected {sorted(EXPECTED)}")
    share = os.path.join(root, PREFIX.lstrip("/"), "share")

    run("desktop-file-validate", os.path.join(share, "applications", f"{APP_ID}.desktop"))
    run("appstreamcli", "validate", "--no-net", os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml"))

    # The metainfo's release is the version the program itself reports.
    with open(os.path.join(share, "metainfo", f"{APP_ID}.metainfo.xml"), encoding="utf-8") as text:
        releases = re.findall(r'<release version="([^"]+)"', text.read())
    version = run(PROBE, "invoke", "get_current_app_version").strip().strip('"')
    if releases != [version]:
        failures.append(f"metainfo releases {releases}, the program reports {version}")

    # The icons are the interface's logo mark: the vector as the page has it, and a 256 px PNG.
    with open(os.path.join(share, "icons/hicolor/scalable/apps", f"{APP_ID}.svg"), "rb") as svg, \
            open(os.path.join(SOURCE, "ui/public/favicon.svg"), "rb") as mark:
        if svg.read() != mark.read():
            failures.append("the scalable icon is not the interface's logo mark")
    with open(os.path.join(share, "icons/hicolor/256x256/apps", f"{APP_ID}.png"), "rb") as png:
        head = png.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or struct.unpack(">II", head[16:24]) != (256, 256):
        failures.append("the 256 px icon is not a 256 x 256 PNG")

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print("installed:", sorted(installed))
