#!/usr/bin/env python3
"""The Debian package made from a build (cpack, as `make package` does) holds what `cmake --install`
puts under /usr plus Debian's copyright file, changelog and manual page, all owned by root; it names the
packages of the libraries the program links and polkit, carries no maintainer script (removing it
leaves every data folder alone), and says in its description when it seals with the public
development keys. Unpacked into a scratch root with dpkg -x, its desktop entry passes
desktop-file-validate and names the program and icon it ships."""
import gzip
import os
import re
import subprocess
import sys
import tempfile

BUILD, KEYS_FILE, DEVELOPMENT_KEYS, PROBE = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
APP_ID = "com.tornexa.kavrellopt"
EXPECTED = {
    "/usr/bin/korva",
    "/usr/share/doc/korva/THIRD-PARTY-NOTICES.html",
    "/usr/share/doc/korva/copyright",
    "/usr/share/doc/korva/changelog.gz",
    "/usr/share/man/man1/korva.1.gz",
    f"/usr/share/applications/{APP_ID}.desktop",
    f"/usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"/usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"/usr/share/icons/hicolor/256x256/apps/{APP_ID}.png",
    "/usr/share/polkit-1/actions/org.korva.superadmin.policy",
}
# A package for each library the program links, as dpkg-shlibdeps finds them.
LINKED = ["libgtk-3-0", "libwebkit2gtk-4.1-0", "libsoup-3.0-0", "libsodium23", "libcurl4", "libtbb12", "libfmt9",
          "libbrotli1", "zlib1g", "libc6", "libstdc++6"]
DEVELOPMENT_NOTE = "This package was built with the public development container keys"


def run(*command, **options):
    result = subprocess.run(command, capture_output=True, **options)
    if result.returncode != 0:
        out = (result.stdout + result.stderr).decode(errors="replace")
        sys.exit(f"{' '.join(command)} failed (exit {result.returncode}):\n{out}")
    return result.stdout


failures = []
version = run(PROBE, "invoke", "get_current_app_version").decode().strip().strip('"')
debian_version = version.replace("-", "~")
architecture = run("dpkg", "--print-architecture").decode().strip()
with tempfile.TemporaryDirectory(prefix="korva-package-") as scratch:
    # The test build's program is large (sanitized, with debug sections): it is packed unstripped
    # with zstd, which takes a fraction of the time xz does.
    run("cpack", "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", scratch,
        "-D", "CPACK_DEBIAN_COMPRESSION_TYPE=zstd", "-D", "CPACK_STRIP_FILES=OFF", "-D", "CPACK_THREADS=0")
    deb = os.path.join(scratch, f"korva_{debian_version}_{architecture}.deb")
    if not os.path.exists(deb):
        sys.exit(f"no {os.path.basename(deb)} among {sorted(os.listdir(scratch))}")

    fields = {}
    for line in run("dpkg-deb", "--field", deb).decode().splitlines():
        if line[:1] not in (" ", "\t") and ":" in line:
            name, value = line.split(":", 1)
            fields[name] = value.strip()
    for name, value in {"Package": "korva", "Version": debian_version, "Architecture": architecture}.items():
        if fields.get(name) != value:
            failures.append(f"{name} is {fields.get(name)!r}, expected {value!r}")
    if "@" not in fields.get("Maintainer", ""):
        failures.append(f"Maintainer {fields.get('Maintainer')!r} names no mail address")
    depends = {re.split(r"[ (]", part.strip())[0] for part in fields.get("Depends", "").split(",")}
    for package in LINKED + ["polkitd"]:
        if package not in depends:
            failures.append(f"Depends names no {package}: {fields.get('Depends')}")
    description = run("dpkg-deb", "--field", deb, "Description").decode()
    says_development = DEVELOPMENT_NOTE in " ".join(description.split())
    if says_development != (DEVELOPMENT_KEYS == "ON"):
        failures.append(f"development keys {DEVELOPMENT_KEYS}, the description says: {description}")

    # control and md5sums only: no script runs at install or removal.
    control = run("tar", "-t", input=run("dpkg-deb", "--ctrl-tarfile", deb)).decode().split()
    if [name for name in control if name not in ("./", "./control", "./md5sums")]:
        failures.append(f"the control archive holds {control}")

    for line in run("dpkg-deb", "--contents", deb).decode().splitlines():
        mode, owner = line.split()[:2]
        if owner != "root/root":
            failures.append(f"not owned by root: {line}")

    root = os.path.join(scratch, "root")
    run("dpkg", "-x", deb, root)
    installed = set()
    for folder, _, names in os.walk(root):
        for name in names:
            installed.add("/" + os.path.relpath(os.path.join(folder, name), root))
    if installed != EXPECTED:
        failures.append(f"the package holds {sorted(installed)}, expected {sorted(EXPECTED)}")

    entry = os.path.join(root, f"usr/share/applications/{APP_ID}.desktop")
    run("desktop-file-validate", entry)
    with open(entry, encoding="utf-8") as text:
        keys = dict(line.split("=", 1) for line in text.read().splitlines() if "=" in line)
    if not os.access(os.path.join(root, "usr/bin", keys.get("Exec", "").split()[0]), os.X_OK):
        failures.append(f"Exec={keys.get('Exec')} is not a program of the package")
    if not os.path.exists(os.path.join(root, f"usr/share/icons/hicolor/scalable/apps/{keys.get('Icon')}.svg")):
        failures.append(f"Icon={keys.get('Icon')} is not an icon of the package")

    changelog = os.path.join(root, "usr/share/doc/korva/changelog.gz")
    if os.path.exists(changelog):
        with gzip.open(changelog, "rt", encoding="utf-8") as text:
            first = text.readline()
        if not first.startswith(f"korva ({debian_version}) "):
            failures.append(f"the changelog starts {first!r}")

    # The program seals with the build's keys: their bytes are in it.
    with open(KEYS_FILE, encoding="utf-8") as text:
        keys_text = text.read()
    with open(os.path.join(root, "usr/bin/korva"), "rb") as program:
        binary = program.read()
    for name in ("cipher_key", "mac_key"):
        key = bytes.fromhex(re.search(rf"^\s*{name}\s*=\s*([0-9A-Fa-f]{{64}})\s*$", keys_text, re.M).group(1))
        if key not in binary:
            failures.append(f"the packaged program does not hold the build's {name}")

for failure in failures:
    print(failure)
if failures:
    sys.exit(1)
print(f"korva_{debian_version}_{architecture}.deb holds {sorted(installed)}")
