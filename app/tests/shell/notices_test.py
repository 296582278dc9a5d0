#!/usr/bin/env python3
"""The third-party notices korva serves to its about dialog, read by Python's own HTML parser:
they hold the Debian packages the program links (each with its copyright file and source links)
and the interface's npm packages and fonts, and a copy of the same file lies beside the program."""
import html.parser
import os
import re
import signal
import subprocess
import sys
import tempfile
import urllib.request

KORVA = sys.argv[1]
# What the build links by name, as the Debian source packages that hold it.
LINKED_SOURCES = ["fmtlib", "onetbb", "libsodium", "curl", "zlib", "brotli", "gtk+3.0", "webkit2gtk", "libsoup3"]


class Sections(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sections, self._tag, self._current = [], None, None

    def handle_starttag(self, tag, attrs):
        self._tag = tag
        if tag == "section":
            self._current = {"class": dict(attrs).get("class"), "title": "", "links": [], "text": ""}
            self.sections.append(self._current)
        if tag == "a" and self._current is not None:
            self._current["links"].append(dict(attrs).get("href"))

    def handle_endtag(self, tag):
        self._tag = None

    def handle_data(self, data):
        if self._current is None:
            return
        if self._tag == "h2":
            self._current["title"] += data
        elif self._tag == "pre":
            self._current["text"] += data


def served_notices():
    home = tempfile.mkdtemp(prefix="korva-notices-")
    env = dict(os.environ, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CONFIG_HOME=f"{home}/config", ASAN_OPTIONS="detect_leaks=0")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    process = subprocess.Popen([KORVA, "--ipc-http", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE, text=True)
    try:
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", process.stdout.readline())
        assert match
        with urllib.request.urlopen(f"http://127.0.0.1:{match.group(1)}/THIRD-PARTY-NOTICES.html", timeout=60) as answer:
            return answer.read()
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=60)


def main():
    served = served_notices()
    beside = os.path.join(os.path.dirname(os.path.realpath(KORVA)), "THIRD-PARTY-NOTICES.html")
    with open(beside, "rb") as f:
        assert f.read() == served, "the copy beside the program differs from the served notices"
    parser = Sections()
    parser.feed(served.decode("utf-8"))
    native = [s for s in parser.sections if s["class"] == "native"]
    for source in LINKED_SOURCES:
        found = [s for s in native if s["title"].split(" ", 1)[0] == source]
        assert found, f"no notice of {source}: {[s['title'] for s in native]}"
        section = found[0]
        assert "Copyright" in section["text"] or "copyright" in section["text"], source
        assert any(link and link.startswith("https://sources.debian.org/src/") for link in section["links"]), source
    webkit = next(s for s in native if s["title"].startswith("webkit2gtk "))
    assert "MPL-2.0" in webkit["text"] or "Mozilla Public" in webkit["text"], "WebKitGTK's MPL-2.0 parts are not named"
    npm = [s for s in parser.sections if s["class"] != "native"]
    titles = " ".join(s["title"] for s in npm)
    for package in ["react ", "@fontsource/ibm-plex-sans "]:
        assert package in titles + " ", f"no notice of the npm package {package.strip()}"
    print(f"{len(native)} Debian source packages and {len(npm)} npm packages in {len(served)} bytes")


if __name__ == "__main__":
    main()
