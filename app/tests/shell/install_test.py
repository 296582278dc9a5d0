#!/usr/bin/env python3
"""`cmake --install` of a build configured with the tests puts the program, its notices and its
polkit action in place, and never a test program: korva-test-console lets anybody into the
superadmin console. Installed under a temporary DESTDIR, so the system is not touched."""
import os
import subprocess
import sys
import tempfile

BUILD = sys.argv[1]
EXPECTED = {"korva", "THIRD-PARTY-NOTICES.html", "org.korva.superadmin.policy"}

with tempfile.TemporaryDirectory(prefix="korva-install-") as root:
    subprocess.run(["cmake", "--install", BUILD, "--prefix", "/usr/local"], env=dict(os.environ, DESTDIR=root),
                   check=True, stdout=subprocess.DEVNULL)
    installed = {name for _, _, names in os.walk(root) for name in names}
    if installed != EXPECTED:
        sys.exit(f"installed {sorted(installed)}, expected {sorted(EXPECTED)}")
print("installed:", sorted(installed))
