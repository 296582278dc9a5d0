#!/usr/bin/env python3
"""A station updates itself: korva, installed in a folder of its own, finds a release on an update
server on 127.0.0.1, downloads the tar.gz signed by Debian's minisign, puts the program from it in
place of itself and starts it again with the same arguments in the same process. The "new
version" is a small program built here that notes its process id and arguments, so the test stays
light with a sanitized korva of a few hundred megabytes. A second station refuses a package with
one byte changed and keeps running."""

import base64
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tarfile
import tempfile
import threading

KORVA = sys.argv[1]
# The "new version": notes its process id and arguments, then ends.
NEW_VERSION_SOURCE = r"""
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
int main(int argc, char** argv) {
    FILE* out = fopen(getenv("KORVA_TEST_MARKER"), "w");
    if (!out) return 3;
    fprintf(out, "%d\n", (int)getpid());
    for (int i = 0; i < argc; ++i) fprintf(out, "%s\n", argv[i]);
    return fclose(out) == 0 ? 0 : 4;
}
"""
CLIENT_KEY = "korvaupd-v01-00112233445566778899aabbccddeeff"


class UpdateServer(http.server.ThreadingHTTPServer):
    def __init__(self, package, signature):
        self.package, self.signature, self.requests = package, signature, []
        super().__init__(("127.0.0.1", 0), Handler)

    @property
    def base(self):
        return f"http://127.0.0.1:{self.server_address[1]}"


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        server = self.server
        server.requests.append((self.path, self.headers.get("X-App-Client-Key")))
        if self.path.startswith("/api/v1/updates/stable/linux/"):
            body = json.dumps({"version": "0.2.0", "notes": "Signed test release",
                               "url": f"{server.base}/korva-0.2.0.tar.gz", "signature": server.signature}).encode()
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
        elif self.path == "/korva-0.2.0.tar.gz":
            body = server.package
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
        else:
            body = b""
            self.send_response(404)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Station:
    ADDRESS = re.compile(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})")

    def __init__(self, home, program, marker=None):
        env = dict(os.environ, KORVA_TEST_MARKER=marker or "", XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CONFIG_HOME=f"{home}/config", ASAN_OPTIONS="detect_leaks=0")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        self.home = home
        self.process = subprocess.Popen([program, "--ipc-http", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                                        stderr=open(f"{home}/stderr.txt", "w"), text=True)
        self.read_address()

    def read_address(self):
        while True:
            line = self.process.stdout.readline()
            assert line, "the program ended without printing its address"
            match = self.ADDRESS.search(line)
            if match:
                self.port, self.token = int(match.group(1)), match.group(2)
                return

    def call(self, command, args, timeout=120):
        body = json.dumps({"cmd": command, "args": args}).encode()
        head = (f"POST /ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1:{self.port}\r\nX-Korva-Token: {self.token}\r\n"
                f"Content-Type: application/json\r\nContent-Length: {len(body)}\r\nConnection: close\r\n\r\n").encode()
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as s:
            s.sendall(head + body)
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
        if not answer:
            raise ConnectionError("no answer")
        head_end = answer.find(b"\r\n\r\n")
        assert answer[:head_end].split(b" ")[1] == b"200", answer[:200]
        return json.loads(answer[head_end + 4:])

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=60)


def signed_package(scratch, program):
    keys = os.path.join(scratch, "keys")
    os.makedirs(keys)
    subprocess.run(["minisign", "-G", "-W", "-p", f"{keys}/pub", "-s", f"{keys}/sec"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    archive = os.path.join(scratch, "korva-0.2.0.tar.gz")
    with tarfile.open(archive, "w:gz", compresslevel=1) as tar:
        tar.add(program, arcname="korva-0.2.0/korva")
    # The trusted comment signs the version the package holds.
    subprocess.run(["minisign", "-S", "-s", f"{keys}/sec", "-m", archive, "-t", "korva release version:0.2.0"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(archive, "rb") as f:
        package = f.read()
    with open(archive + ".minisig", "rb") as f:
        signature = base64.b64encode(f.read()).decode()
    with open(f"{keys}/pub") as f:
        public_key = f.read()
    return package, signature, public_key


def install_station(scratch, name, base, public_key):
    home = os.path.join(scratch, name)
    folder = os.path.join(home, "opt", "korva")
    os.makedirs(folder)
    program = os.path.join(folder, "korva")
    # A second name for the build's program: the update renames over the name, never into the file.
    try:
        os.link(KORVA, program)
    except OSError:
        shutil.copy2(KORVA, program)
    config = os.path.join(home, "config", "com.tornexa.kavrellopt")
    os.makedirs(config)
    with open(os.path.join(config, "update-settings.json"), "w") as f:
        json.dump({"base_url": base, "public_key": public_key, "client_key": CLIENT_KEY,
                   "allow_loopback_http_for_tests": True}, f)
    return home, program


def main():
    scratch = tempfile.mkdtemp(prefix="korva-self-update-")
    server = None
    stations = []
    try:
        new_program = os.path.join(scratch, "korva")
        source = os.path.join(scratch, "new_version.c")
        with open(source, "w") as f:
            f.write(NEW_VERSION_SOURCE)
        subprocess.run([shutil.which("cc") or "gcc", "-O1", "-o", new_program, source], check=True)
        package, signature, public_key = signed_package(scratch, new_program)
        server = UpdateServer(package, signature)
        threading.Thread(target=server.serve_forever, daemon=True).start()

        home, program = install_station(scratch, "station", server.base, public_key)
        marker = os.path.join(scratch, "restarted.txt")
        station = Station(home, program, marker)
        stations.append(station)
        pid = station.process.pid
        answer = station.call("check_for_app_update", {"channel": None})
        assert answer["ok"]["status"] == "AVAILABLE", answer
        try:
            station.call("install_pending_update", {"channel": None}, timeout=300)
        except (ConnectionError, OSError):
            pass  # the process may end before the answer leaves it
        assert station.process.wait(timeout=120) == 0
        with open(marker) as f:
            assert f.read().split("\n") == [str(pid), program, "--ipc-http", "127.0.0.1:0", ""]
        with open(program, "rb") as f, open(new_program, "rb") as built:
            assert f.read() == built.read(), "the new program is not in place"
        assert os.stat(program).st_mode & 0o777 == os.stat(new_program).st_mode & 0o777
        assert not os.path.samefile(program, KORVA)
        assert os.listdir(os.path.dirname(program)) == ["korva"], os.listdir(os.path.dirname(program))
        assert all(key == CLIENT_KEY for _, key in server.requests), server.requests

        # One byte changed on the way: refused, the old program stays and keeps answering.
        server.package = package[:1000] + bytes([package[1000] ^ 1]) + package[1001:]
        home, program = install_station(scratch, "tampered", server.base, public_key)
        tampered = Station(home, program)
        stations.append(tampered)
        answer = tampered.call("install_pending_update", {"channel": "stable"}, timeout=300)
        assert answer == {"error": "The update package does not match its signature; it was not installed."}, answer
        assert os.path.samefile(program, KORVA)
        assert tampered.call("get_current_app_version", {}) == {"ok": "0.1.1"}
        print("self update: ok")
    finally:
        for station in stations:
            station.stop()
        if server:
            server.shutdown()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
