#!/usr/bin/env python3
"""The layer rule of the back end and of the engine, as the build enforces it: a source of one
app/src (or core-engine/src) folder compiled with that folder's own compile command (from
compile_commands.json) reaches the headers of the layers it declares, and an include of any other
layer fails to compile. Also: no source reaches past the rule with a path that climbs: a quoted
include that starts with "/" or has ".." anywhere in it (`model/../lp/simplex.hpp` compiles
through model's own include view, so only this rule refuses it)."""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

COMPILE_COMMANDS, APP_SRC, ENGINE_SRC = sys.argv[1], sys.argv[2], sys.argv[3]

# (folder the planted source sits in, the include it plants, whether the build accepts it)
CASES = [
    ("shop_server", "storage/data_folder.hpp", False),
    ("shop_server", "storage/host_vault.hpp", False),
    ("shop_server", "main/command_bridge.hpp", False),
    ("shop_server", "base/log.hpp", True),
    ("shop_server", "shop_server/host_station.hpp", True),
    ("platform", "base/app_handle.hpp", False),
    ("base", "main/startup_options.hpp", False),
    ("base", "commands/command_io.hpp", False),
    ("base", "platform/files.hpp", True),
    ("biometric", "base/log.hpp", False),
    ("commands", "storage/vault_commands.hpp", False),
    ("commands", "shop_server/lan_host.hpp", False),
    ("commands", "base/app_config.hpp", True),
    ("storage", "updater/updater_state.hpp", False),
    ("storage", "main/command_bridge.hpp", False),
    ("storage", "shop_server/lan_client.hpp", True),
    ("updater", "main/command_bridge.hpp", False),
    ("updater", "storage/daemon_control.hpp", True),
    ("main", "shell/app_context.hpp", False),
    ("main", "updater/app_update.hpp", True),
    ("base", "base/../storage/storage_config.hpp", False),
]

# The same for the engine's modules, under core-engine/src.
ENGINE_CASES = [
    ("json", "model/units.hpp", False),
    ("model", "packer/packer.hpp", False),
    ("model", "kavdb/rows.hpp", False),
    ("model", "json/value.hpp", True),
    ("lp", "solver/driver.hpp", False),
    ("lp", "packer/packer.hpp", False),
    ("lp", "model/units.hpp", True),
    ("packer", "panelizer/panelize_area.hpp", False),
    ("packer", "verify/verifier.hpp", False),
    ("packer", "lp/simplex.hpp", True),
    ("panelizer", "solver/engine.hpp", False),
    ("panelizer", "packer/packer.hpp", True),
    ("verify", "packer/packer.hpp", False),
    ("verify", "model/layout.hpp", True),
    ("export", "solver/driver.hpp", False),
    ("export", "verify/verifier.hpp", True),
    ("kavdb", "solver/driver.hpp", False),
    ("kavdb", "packer/packer.hpp", False),
    ("kavdb", "model/stock.hpp", True),
    ("solver", "kavdb/rows.hpp", False),
    ("solver", "verify/verifier.hpp", True),
    ("model", "model/../lp/simplex.hpp", False),
    ("kavdb", "kavdb/../packer/stop_request.hpp", False),
]


def layer_command(entries, root, folder):
    """The compile command of one of the folder's own sources, as a list of arguments."""
    prefix = os.path.join(root, folder) + os.sep
    for entry in entries:
        if entry["file"].startswith(prefix) and entry["file"].endswith(".cpp"):
            args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
            return entry["directory"], args, entry["file"]
    raise SystemExit(f"no compile command for a source in {prefix}")


def syntax_check(directory, args, source, planted):
    """Compiles `planted` in place of `source` with the same flags, checking syntax only."""
    out, skip = [], False
    for arg in args:
        if skip:
            skip = False
            continue
        if arg in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if arg in ("-c", "-MD", "-MMD") or arg == source:
            continue
        out.append(arg)
    return subprocess.run(out + ["-fsyntax-only", planted], cwd=directory, capture_output=True, text=True)


# A quoted include whose path starts at the root or has a ".." step anywhere in it.
CLIMBING_INCLUDE = re.compile(r'\s*#\s*include\s*"(/|([^"]*/)?\.\.(/|"))')


def relative_includes(top):
    """Quoted includes below `top` that climb out of the include folders."""
    found = []
    for root, _, files in os.walk(top):
        for name in files:
            if not name.endswith((".cpp", ".hpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    if CLIMBING_INCLUDE.match(line):
                        found.append(f"{path}:{number}: {line.strip()}")
    return found


def main():
    with open(COMPILE_COMMANDS, encoding="utf-8") as text:
        entries = json.load(text)
    failures = []
    cases = [(APP_SRC, *case) for case in CASES] + [(ENGINE_SRC, *case) for case in ENGINE_CASES]
    with tempfile.TemporaryDirectory() as folder:
        for src, layer, include, accepted in cases:
            if not os.path.isfile(os.path.join(src, include)):
                failures.append(f"the case {layer} -> {include} names a header that does not exist")
                continue
            directory, args, source = layer_command(entries, src, layer)
            planted = os.path.join(folder, f"planted_{layer}.cpp")
            with open(planted, "w", encoding="utf-8") as out:
                out.write(f'#include "{include}"\n')
            result = syntax_check(directory, args, source, planted)
            missing = f"{include}: No such file or directory" in result.stderr
            climbs = bool(CLIMBING_INCLUDE.match(f'#include "{include}"'))
            if accepted and climbs:
                failures.append(f"{layer} may include {include}, but the path climbs")
            elif accepted and result.returncode != 0:
                failures.append(f"{layer} may include {include}, but it did not compile:\n{result.stderr[-2000:]}")
            if not accepted and not climbs and (result.returncode == 0 or not missing):
                failures.append(f"{layer} must not reach {include}; the compiler said (exit {result.returncode}):\n"
                                f"{result.stderr[-2000:]}")
    failures += [f"relative include past the layer rule: {line}"
                 for top in (APP_SRC, ENGINE_SRC) for line in relative_includes(top)]
    for failure in failures:
        print(failure)
    if failures:
        sys.exit(1)
    print(f"{len(cases)} planted includes judged as the layers declare")


if __name__ == "__main__":
    main()
