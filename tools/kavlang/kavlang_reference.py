#!/usr/bin/env python3
"""An independent reader and writer of .kavlang language packs, written from the format alone,
to check the interface's codec against.

  kavlang_reference.py decode FILE...   one JSON line per file: {"ok": {...}} or {"error": "..."}
  kavlang_reference.py encode OUT       stdin: the payload object as JSON; writes the file
  kavlang_reference.py fnv TEXT         the FNV-1a of TEXT's UTF-8 bytes, as 0x%08X
"""
import json
import struct
import sys

MAGIC = b"KAVLANG1"
SEED_MIX = 0x4B41564C
FALLBACK_SEED = 0x2545F491
MASK = 0xFFFFFFFF


def fnv1a(data: bytes) -> int:
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & MASK
    return h


def keystream_xor(data: bytes, checksum: int) -> bytes:
    state = (checksum ^ SEED_MIX) & MASK or FALLBACK_SEED
    out = bytearray(len(data))
    for i, b in enumerate(data):
        state ^= (state << 13) & MASK
        state ^= state >> 17
        state ^= (state << 5) & MASK
        out[i] = b ^ ((state >> (8 * (i % 4))) & 0xFF)
    return bytes(out)


def decode(raw: bytes) -> dict:
    if len(raw) < 18:
        raise ValueError("Invalid .kavlang pack: file is too small.")
    if raw[:8] != MAGIC:
        raise ValueError("Invalid .kavlang pack: bad magic header.")
    if raw[8] != 1:
        raise ValueError(f"Unsupported .kavlang version: {raw[8]}.")
    flags, checksum, length = raw[9], *struct.unpack_from("<II", raw, 10)
    if 18 + length != len(raw):
        raise ValueError("Corrupted .kavlang pack: payload length mismatch.")
    plain = keystream_xor(raw[18:], checksum)
    if fnv1a(plain) != checksum:
        raise ValueError("Corrupted .kavlang pack: checksum verification failed.")
    payload = json.loads(plain.decode("utf-8", errors="replace"))
    return {"flags": flags, "payload": payload}


def encode(payload: dict) -> bytes:
    plain = json.dumps(payload, ensure_ascii=False, separators=(",", ":")).encode("utf-8")
    checksum = fnv1a(plain)
    flags = 1 if payload.get("dir") == "rtl" else 0
    return MAGIC + struct.pack("<BBII", 1, flags, checksum, len(plain)) + keystream_xor(plain, checksum)


def main() -> None:
    verb = sys.argv[1]
    if verb == "decode":
        for name in sys.argv[2:]:
            with open(name, "rb") as f:
                raw = f.read()
            try:
                print(json.dumps({"ok": decode(raw)}, ensure_ascii=False))
            except ValueError as e:
                print(json.dumps({"error": str(e)}))
    elif verb == "encode":
        with open(sys.argv[2], "wb") as f:
            f.write(encode(json.load(sys.stdin)))
    elif verb == "fnv":
        print("0x%08X" % fnv1a(sys.argv[2].encode("utf-8")))


if __name__ == "__main__":
    main()
