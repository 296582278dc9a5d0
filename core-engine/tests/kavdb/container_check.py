#!/usr/bin/env python3
"""Independent check of the sealed container with Python's `cryptography`: a document sealed by
korva-probe opens here and parses as the same JSON, and a document sealed here opens in
korva-probe. Usage: container_check.py PROBE KEYS_FILE WORK_DIR"""

import json
import os
import re
import struct
import subprocess
import sys

from cryptography.hazmat.primitives import hashes, hmac
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

HEADER = 60
TAGGED = 28


def read_keys(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"^\s*(cipher_key|mac_key)\s*=\s*([0-9A-Fa-f]{64})\s*$", line)
            if m:
                keys[m.group(1)] = bytes.fromhex(m.group(2))
    return keys["cipher_key"], keys["mac_key"]


def chacha20(key, nonce, data):
    # cryptography takes the 32-bit little-endian block counter before the 12-byte nonce.
    cipher = Cipher(algorithms.ChaCha20(key, struct.pack("<I", 1) + nonce), mode=None)
    return cipher.encryptor().update(data)


def tag_of(mac_key, data):
    h = hmac.HMAC(mac_key, hashes.SHA256())
    h.update(data)
    return h.finalize()


def open_container(blob, magic, cipher_key, mac_key):
    assert len(blob) >= HEADER, "too short"
    assert blob[:8] == magic, "magic"
    assert blob[8] == 1 and blob[9] == 1 and blob[10:12] == b"\0\0", "version, algorithm, reserved"
    (length,) = struct.unpack("<I", blob[24:28])
    assert len(blob) == HEADER + length, "length"
    h = hmac.HMAC(mac_key, hashes.SHA256())
    h.update(blob[:TAGGED] + blob[HEADER:])
    h.verify(blob[TAGGED:HEADER])
    return chacha20(cipher_key, blob[12:24], blob[HEADER:])


def seal_container(payload, magic, cipher_key, mac_key):
    nonce = os.urandom(12)
    header = magic + bytes([1, 1, 0, 0]) + nonce + struct.pack("<I", len(payload))
    ciphertext = chacha20(cipher_key, nonce, payload)
    return header + tag_of(mac_key, header + ciphertext) + ciphertext


def probe(probe_path, args, stdin):
    run = subprocess.run([probe_path] + args, input=stdin.encode(), capture_output=True, check=False)
    out = run.stdout.decode().strip()
    if run.returncode != 0:
        raise SystemExit(f"korva-probe {' '.join(args)} failed: {out}")
    return out


DOCUMENT = {
    "meta": {"schema_version": 2, "db_id": "db-ç", "revision": 18446744073709551615,
             "updated_at_ms": 1700000000000, "updated_by": "Atölye",
             "active_material_id": None, "auth_enabled": True},
    "materials_table": [{"id": "m1", "name": "Birch", "kerf": 3, "has_grain": False,
                         "grain_direction": "AUTO", "min_usable_offcut": 60, "sort_order": 0}],
    "plates_table": [], "offcuts_table": [], "jobs_table": [], "draft_areas_table": [],
    "stock_ledger_table": [], "customers_table": [], "roles_table": [], "users_table": [],
    "audit_log_table": [],
}


def main():
    probe_path, keys_path, work = sys.argv[1], sys.argv[2], sys.argv[3]
    os.makedirs(work, exist_ok=True)
    cipher_key, mac_key = read_keys(keys_path)

    # Sealed by our code, opened here.
    ours = os.path.join(work, "ours.kavdb")
    probe(probe_path, ["call", "encode_workspace_document", "--out", ours],
          json.dumps({"document": DOCUMENT}))
    with open(ours, "rb") as f:
        payload = open_container(f.read(), b"KAVDB001", cipher_key, mac_key)
    if json.loads(payload.decode("utf-8")) != DOCUMENT:
        raise SystemExit("the payload sealed by korva-probe is not the document")

    # Sealed here, opened by our code.
    theirs = os.path.join(work, "theirs.kavdb")
    text = json.dumps(DOCUMENT, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    with open(theirs, "wb") as f:
        f.write(seal_container(text, b"KAVDB001", cipher_key, mac_key))
    opened = probe(probe_path, ["call", "decode_workspace_document", "--in", theirs], "{}")
    if json.loads(opened) != DOCUMENT:
        raise SystemExit(f"korva-probe read another document: {opened}")
    print("ok")


if __name__ == "__main__":
    main()
