#!/usr/bin/env python3
"""The real `korva --ipc-http 127.0.0.1:0` under hostile and large requests from this machine:
descriptors come back after thousands of connections, a flood that uses up every descriptor
leaves it answering and accepting again once it is over, connections that never send their
head are closed, a refused body is refused before it is
read, a large call is read off the main loop in bounded memory, a call that does not fit in
memory is answered with an error, and SIGTERM ends the process promptly even during a run."""
import json
import os
import re
import resource
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

KORVA = sys.argv[1]
MIB = 1 << 20
CALL_CAP = 96 * MIB  # the transport's limit on a call's body


def sanitized(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True).stdout
    return "libasan" in out or "libtsan" in out


class Korva:
    def __init__(self, home, address_space=None, descriptors=None):
        env = dict(os.environ, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
                   XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache",
                   ASAN_OPTIONS="detect_leaks=0", MALLOC_ARENA_MAX="2")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        def limit():
            if address_space is not None:
                resource.setrlimit(resource.RLIMIT_AS, (address_space, address_space))
            if descriptors is not None:
                resource.setrlimit(resource.RLIMIT_NOFILE, (descriptors, descriptors))
        self.process = subprocess.Popen([KORVA, "--ipc-http", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, text=True, preexec_fn=limit)
        line = self.process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})", line)
        assert match, f"no address: {line!r} {self.process.stderr.read() if self.process.poll() is not None else ''}"
        self.port, self.token = int(match.group(1)), match.group(2)

    def status(self, key):
        with open(f"/proc/{self.process.pid}/status") as f:
            return int(re.search(rf"^{key}:\s+(\d+) kB", f.read(), re.M).group(1)) * 1024

    def descriptors(self):
        return len(os.listdir(f"/proc/{self.process.pid}/fd"))

    def connect(self):
        # A sanitized build on a busy machine reads a large call slowly.
        s = socket.create_connection(("127.0.0.1", self.port), timeout=120)
        return s

    def head(self, method, path, headers, length=None):
        lines = [f"{method} {path} HTTP/1.1", f"Host: 127.0.0.1:{self.port}"]
        lines += [f"{k}: {v}" for k, v in headers.items()]
        if length is not None:
            lines.append(f"Content-Length: {length}")
        return ("\r\n".join(lines) + "\r\n\r\n").encode()

    def request(self, method, path, body=b"", headers=None, token=True):
        headers = dict(headers or {})
        if token:
            headers["X-Korva-Token"] = self.token
        with self.connect() as s:
            s.sendall(self.head(method, path, headers, len(body) if body or method == "POST" else None) + body)
            return read_response(s)

    def call(self, command, args):
        body = json.dumps({"cmd": command, "args": args}).encode()
        status, _, answer = self.request("POST", "/ipc/invoke", body)
        assert status == 200, (status, answer[:200])
        return json.loads(answer)

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=30)


def read_response(s):
    data = b""
    while b"\r\n\r\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ")[1])
    match = re.search(rb"Content-Length: (\d+)", head, re.I)
    want = int(match.group(1)) if match else None
    while want is None or len(body) < want:
        chunk = s.recv(65536)
        if not chunk:
            break
        body += chunk
    return status, head.decode(), body


def descriptors_come_back(korva):
    korva.request("GET", "/", token=False)
    before = korva.descriptors()
    for _ in range(2000):
        status, head, _ = korva.request("GET", "/", token=False)
        assert status == 200 and "Connection: close" in head, head
    time.sleep(0.5)
    after = korva.descriptors()
    assert after <= before + 4, f"descriptors: {before} before, {after} after 2,000 connections"
    return before, after


def flood_of_idle_connections(home):
    """More idle connections than the process has descriptors: while they stay, a call is answered
    (at worst that the transport is busy); once they close, calls are served again at once."""
    limit = 256
    korva = Korva(home, descriptors=limit)
    idle = []
    try:
        assert korva.call("get_current_app_version", {}) == {"ok": "0.1.1"}
        for _ in range(limit + 64):
            s = socket.socket()
            s.settimeout(5)
            s.connect(("127.0.0.1", korva.port))
            idle.append(s)
        time.sleep(1.0)
        started = time.monotonic()
        with korva.connect() as s:
            s.settimeout(10)
            s.sendall(korva.head("GET", "/", {}))
            status, _, _ = read_response(s)
        during = time.monotonic() - started
        assert status in (200, 503), status
        for s in idle:
            s.close()
        idle.clear()
        time.sleep(1.0)
        started = time.monotonic()
        body = json.dumps({"cmd": "get_current_app_version", "args": {}}).encode()
        with korva.connect() as s:
            s.settimeout(10)
            s.sendall(korva.head("POST", "/ipc/invoke", {"X-Korva-Token": korva.token}, len(body)) + body)
            status, _, answer = read_response(s)
        after = time.monotonic() - started
        assert status == 200 and json.loads(answer) == {"ok": "0.1.1"}, (status, answer)
        assert during < 10 and after < 10, (during, after)
        return round(during, 2), round(after, 2)
    finally:
        for s in idle:
            s.close()
        korva.stop()


def idle_connections_are_closed(korva):
    """400 connections that send nothing, half a head, or a whole head and then a trickle of its
    body: the transport closes each once its head or its whole request is overdue, gives their
    descriptors back, and answers a call all the while."""
    before = korva.descriptors()
    slow = []
    trickling = set()
    for i in range(400):
        s = socket.create_connection(("127.0.0.1", korva.port), timeout=5)
        if i % 3 == 1:
            s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n")
        elif i % 3 == 2:
            s.sendall(korva.head("POST", "/ipc/invoke", {"X-Korva-Token": korva.token}, 1000) + b'{"cmd":')
            trickling.add(s)
        slow.append(s)
    started = time.monotonic()
    assert korva.call("get_current_app_version", {}) == {"ok": "0.1.1"}
    open_ones = list(slow)
    # The limit only ends a hang; the transport's own timeout is far shorter.
    while open_ones and time.monotonic() - started < 120:
        still = []
        for s in open_ones:
            s.settimeout(0.01)
            try:
                if s in trickling:
                    s.send(b" ")
                if s.recv(1) != b"":
                    still.append(s)
            except socket.timeout:
                still.append(s)
            except OSError:
                pass
        open_ones = still
        time.sleep(0.2)
    took = time.monotonic() - started
    for s in slow:
        s.close()
    # Ten bytes of body every few seconds kept such a connection open for good.
    assert not open_ones, f"{len(open_ones)} of 400 idle connections still open after {took:.0f} s"
    time.sleep(0.5)
    after = korva.descriptors()
    assert after <= before + 4, f"descriptors: {before} before, {after} after the idle connections"
    return round(took, 1)


def refused_before_the_body(korva):
    """Each request declares 300 MB and sends 1 MiB; the refusal must come without the rest."""
    cases = [
        ("POST", "/ipc/invoke", {}, 401),  # no token
        ("POST", "/ipc/invoke", {"X-Korva-Token": "0" * 64}, 401),
        ("POST", "/ipc/invoke", {"X-Korva-Token": korva.token, "Origin": "http://evil.example"}, 403),
        ("POST", "/", {}, 405),
        ("PUT", "/ipc/invoke", {"X-Korva-Token": korva.token}, 405),
        ("GET", "/", {}, 413),  # a body where none belongs
        ("POST", "/ipc/invoke", {"X-Korva-Token": korva.token}, 413),  # above the cap
    ]
    peak_before = korva.status("VmRSS")
    for method, path, headers, expected in cases:
        with korva.connect() as s:
            s.sendall(korva.head(method, path, headers, 300_000_000))
            s.sendall(b"x" * MIB)
            s.settimeout(5)
            started = time.monotonic()
            status, _, _ = read_response(s)
            assert status == expected, (method, path, headers, status)
            assert time.monotonic() - started < 3, "the refusal waited for the body"
    with korva.connect() as s:  # a call without a stated length
        s.sendall(korva.head("POST", "/ipc/invoke", {"X-Korva-Token": korva.token, "Transfer-Encoding": "chunked"}))
        s.sendall(b"100000\r\n" + b"x" * 0x100000)
        assert read_response(s)[0] == 411
    growth = korva.status("VmRSS") - peak_before
    assert growth < 64 * MIB, f"refused bodies cost {growth / MIB:.0f} MiB"
    return growth


def large_call_off_the_main_loop(korva, folder):
    """An export batch of 6 MiB of bytes: written, in memory bounded by its text, while the
    interface's page keeps answering (read on the main loop, the page would wait for all of it)."""
    payload = bytes(range(256)) * (6 * MIB // 256)
    files = [{"file_name": f"sheet-{i}.jpg", "bytes": list(payload[i * 2 * MIB:(i + 1) * 2 * MIB])} for i in range(3)]
    body = json.dumps({"cmd": "save_export_batch_files",
                       "args": {"parentDir": folder, "subfolderName": "batch", "files": files}}).encode()
    del files
    rss_before = korva.status("VmRSS")
    result = {}

    def send():
        status, _, answer = korva.request("POST", "/ipc/invoke", body)
        result["answer"] = (status, answer)

    sender = threading.Thread(target=send)
    began = time.monotonic()
    sender.start()
    slowest = 0.0
    while sender.is_alive():
        started = time.monotonic()
        korva.request("GET", "/", token=False)
        slowest = max(slowest, time.monotonic() - started)
        time.sleep(0.02)
    sender.join()
    took = time.monotonic() - began
    status, answer = result["answer"]
    assert status == 200 and json.loads(answer) == {"ok": f"{folder}/batch"}, answer[:300]
    for i in range(3):
        with open(f"{folder}/batch/sheet-{i}.jpg", "rb") as f:
            assert f.read() == payload[i * 2 * MIB:(i + 1) * 2 * MIB]
    peak = korva.status("VmHWM") - rss_before
    assert slowest < max(0.5, took / 3), f"the page waited {slowest:.2f} s of a {took:.2f} s call"
    # A sanitizer's allocator pads and keeps freed blocks: the bound holds for the real allocator.
    if not sanitized(KORVA):
        assert peak < 30 * len(body), f"a call of {len(body) / MIB:.0f} MiB peaked {peak / MIB:.0f} MiB above"
    return len(body), peak, slowest, took


def out_of_memory_is_an_error(home):
    """With an address space too small for the call, the call fails and the process lives on."""
    probe = Korva(home)
    size = probe.status("VmSize")
    probe.stop()
    korva = Korva(home, address_space=size + 320 * MIB)
    try:
        body = ("[" + ",".join(["255"] * (CALL_CAP // 4 - 4096)) + "]").encode()
        text = json.dumps({"cmd": "save_export_file", "args": {"directory": home, "fileName": "x.bin"}})
        body = text[:-2].encode() + b',"bytes":' + body + b"}}"
        status, _, answer = korva.request("POST", "/ipc/invoke", body)
        assert status == 200 and "error" in json.loads(answer), (status, answer[:300])
        assert korva.call("get_engine_info", {})["ok"]["engine_version"].startswith("2.9.0-")
        assert korva.process.poll() is None
        return json.loads(answer)["error"]
    finally:
        korva.stop()


def sigterm_during_a_run(korva):
    areas = [{"id": f"a{i}", "name": f"Area {i}", "width": 200 + 37 * i % 1000, "height": 300 + 53 * i % 900,
              "quantity": 1, "min_piece_width": 50, "lay_direction": "AUTO", "allow_l_shapes": False,
              "joist_axis": "VERTICAL", "voids": []} for i in range(200)]
    sheet = {"id": "MDF", "width": 2440, "height": 1220, "kerf": 4, "edge_trim": 10, "has_grain": False,
             "cost": 0.0, "min_usable_offcut": 100, "grain_direction": "NONE"}
    config = {"cutting_mode": "GUILLOTINE", "max_time_ms": 120000, "seed": 7,
              "stock_usage_order": "FULL_THEN_OFFCUTS_THEN_CUT",
              "weights": {"sheet_count": 1000, "waste_ratio": 100, "unique_panel_count": 1,
                          "unique_template_count": 5, "usable_offcut_area": 0.0001}}
    body = json.dumps({"cmd": "run_optimization", "args": {"sheet": sheet, "areas": areas, "config": config}}).encode()
    s = korva.connect()
    s.sendall(korva.head("POST", "/ipc/invoke", {"X-Korva-Token": korva.token}, len(body)) + body)
    s.settimeout(1.0)
    try:  # still running after a second: the run is under way, not refused
        assert s.recv(1) == b"", "the run answered within a second"
    except socket.timeout:
        pass
    started = time.monotonic()
    korva.process.send_signal(signal.SIGTERM)
    korva.process.wait(timeout=30)
    s.close()
    took = time.monotonic() - started
    assert took < 5, f"SIGTERM during a run took {took:.1f} s"
    return took


def main():
    figures = {}
    with tempfile.TemporaryDirectory() as home:
        korva = Korva(home)
        try:
            figures["descriptors before/after 2,000 connections"] = descriptors_come_back(korva)
            figures["400 idle connections all closed after (s)"] = idle_connections_are_closed(korva)
            figures["RSS growth after refused 300 MB bodies (MiB)"] = refused_before_the_body(korva) / MIB
            size, peak, slowest, took = large_call_off_the_main_loop(korva, home)
            figures["call MiB / peak MiB above / slowest page answer s / call s"] = (size / MIB, peak / MIB,
                                                                                   slowest, took)
            figures["SIGTERM during a run (s)"] = sigterm_during_a_run(korva)
        finally:
            korva.stop()
        figures["answer during / after a flood beyond the descriptors (s)"] = flood_of_idle_connections(home)
        if sanitized(KORVA):
            print("the address-space limit does not apply to a sanitized build; skipped")
        else:
            figures["call beyond memory"] = out_of_memory_is_an_error(home)
    for name, value in figures.items():
        print(f"{name}: {value}")


main()
