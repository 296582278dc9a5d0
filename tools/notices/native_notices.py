#!/usr/bin/env python3
"""Lists the Debian packages whose libraries the program links, with each package's version,
source package, source links and its copyright file, as JSON for the interface's notices.

Usage: native_notices.py OUT.json COMPILER [--pkg-config MODULE ...] [--lib NAME ...]
The libraries are those of the link line: every -l of the pkg-config modules, and the named
ones. Each is found as the compiler finds it, then followed to the file a package owns."""
import json
import os
import subprocess
import sys


def run(*argv):
    return subprocess.run(argv, check=True, capture_output=True, text=True).stdout


def link_names(modules, names):
    found = list(names)
    for module in modules:
        for flag in run("pkg-config", "--libs", module).split():
            if flag.startswith("-l"):
                found.append(flag[2:])
    return list(dict.fromkeys(found))


def library_file(compiler, name):
    for candidate in (f"lib{name}.so", f"lib{name}.a"):
        path = run(compiler, f"-print-file-name={candidate}").strip()
        if os.path.isabs(path) and os.path.exists(path):
            return os.path.realpath(path)
    raise SystemExit(f"the library {name} is not found by {compiler}")


def owner(path):
    # "libgtk-3-0:amd64: /usr/lib/x86_64-linux-gnu/libgtk-3.so.0.2406.32"
    for candidate in (path, path.replace("/usr/lib/", "/lib/", 1)):
        answer = subprocess.run(["dpkg-query", "-S", candidate], capture_output=True, text=True)
        if answer.returncode == 0:
            return answer.stdout.split(":", 1)[0].strip()
    raise SystemExit(f"no Debian package owns {path}")


def describe(package, libraries):
    fields = run("dpkg-query", "-W", "-f=${Version}\t${source:Package}\t${source:Version}\t${Homepage}", package)
    version, source, source_version, homepage = fields.split("\t")
    copyright_file = f"/usr/share/doc/{package}/copyright"
    with open(copyright_file, encoding="utf-8", errors="replace") as f:
        copyright_text = f.read()
    upstream = source_version.split(":", 1)[-1].rsplit("-", 1)[0]
    return {
        "package": package,
        "version": version,
        "source": source,
        "source_version": source_version,
        "upstream_version": upstream,
        "homepage": homepage,
        "source_links": [f"https://sources.debian.org/src/{source}/{source_version.split(':', 1)[-1]}/",
                         f"https://snapshot.debian.org/package/{source}/{source_version}/"],
        "libraries": sorted(libraries),
        "copyright": copyright_text,
    }


def main():
    out, compiler = sys.argv[1], sys.argv[2]
    modules, names, target = [], [], None
    for arg in sys.argv[3:]:
        if arg in ("--pkg-config", "--lib"):
            target = modules if arg == "--pkg-config" else names
        elif target is None:
            raise SystemExit(__doc__)
        else:
            target.append(arg)
    packages = {}
    for name in link_names(modules, names):
        path = library_file(compiler, name)
        packages.setdefault(owner(path), set()).add(os.path.basename(path))
    notices = [describe(package, libraries) for package, libraries in sorted(packages.items())]
    with open(out + ".tmp", "w", encoding="utf-8") as f:
        json.dump(notices, f, ensure_ascii=False, indent=1)
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
