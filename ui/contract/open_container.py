#!/usr/bin/env python3
"""Opens one sealed container with Python's `cryptography`, independently of our code, and writes
its payload to standard output. Usage: open_container.py KEYS_FILE CONTAINER MAGIC"""

import importlib.util
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "..", "core-engine", "tests", "kavdb", "container_check.py")


def main():
    spec = importlib.util.spec_from_file_location("container_check", CHECK)
    check = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(check)
    keys_path, container_path, magic = sys.argv[1], sys.argv[2], sys.argv[3].encode("ascii")
    cipher_key, mac_key = check.read_keys(keys_path)
    with open(container_path, "rb") as f:
        payload = check.open_container(f.read(), magic, cipher_key, mac_key)
    sys.stdout.buffer.write(payload)


if __name__ == "__main__":
    main()
