#!/usr/bin/env python3
"""korva never holds the superadmin check that lets everybody in: asked for it through
KORVA_SUPERADMIN_CHECK=allow-for-tests, it still asks the station's real check. The browser
tests' copy, korva-test-console, obeys the variable, which shows the question reaches the check.
Both run as an unprivileged user without a terminal, so the real check has nobody to ask."""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import urllib.request

KORVA, TEST_CONSOLE = sys.argv[1], sys.argv[2]


def unprivileged():
    """Runs the child as nobody when this test runs as root (as CI does)."""
    if os.geteuid() != 0:
        return None, None
    nobody = 65534
    return nobody, lambda: (os.setgroups([]), os.setgid(nobody), os.setuid(nobody))


def ask(binary):
    home = tempfile.mkdtemp(prefix="korva-allowing-")
    uid, demote = unprivileged()
    if uid is not None:
        os.chown(home, uid, uid)
        # A copy inside its own home: the build folder may be closed to other users.
        binary = shutil.copy(binary, os.path.join(home, "korva"))
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data", XDG_STATE_HOME=f"{home}/state",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", ASAN_OPTIONS="detect_leaks=0",
               KORVA_SUPERADMIN_CHECK="allow-for-tests")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    # A new session: no controlling terminal, so neither sudo nor polkit's text agent can ask.
    process = subprocess.Popen([binary, "--ipc-http", "127.0.0.1:0"], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, preexec_fn=demote, start_new_session=True, cwd=home)
    try:
        line = process.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})", line)
        assert match, f"no address: {line!r}"
        port, token = match.group(1), match.group(2)

        def call(command, args):
            request = urllib.request.Request(f"http://127.0.0.1:{port}/ipc/invoke", method="POST",
                                             data=json.dumps({"cmd": command, "args": args}).encode(),
                                             headers={"X-Korva-Token": token, "Content-Type": "application/json"})
            with urllib.request.urlopen(request, timeout=120) as answer:
                return json.loads(answer.read())

        status = call("get_superadmin_biometric_status", {})
        verified = call("authenticate_superadmin_biometric", {"reason": "test"})
        return status, verified
    finally:
        process.send_signal(signal.SIGTERM)
        process.wait(timeout=60)
        shutil.rmtree(home, ignore_errors=True)


def result(answer):
    assert isinstance(answer, dict) and "ok" in answer, answer
    return answer["ok"]


def main():
    status, verified = (result(a) for a in ask(KORVA))
    assert verified["authenticated"] is False and verified["code"] != "VERIFIED", ("korva let everybody in", status, verified)
    assert verified["provider"] != "ROOT", verified
    test_status, test_verified = (result(a) for a in ask(TEST_CONSOLE))
    assert test_status["available"] is True and test_verified["authenticated"] is True, (test_status, test_verified)
    print("korva refused the allowing check:", json.dumps(verified))


if __name__ == "__main__":
    main()
