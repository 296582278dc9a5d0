#!/usr/bin/env bash
# Writes NAME.expected.json for every NAME.args.json with the given korva-probe. Run on purpose,
# before a change to the packers, and review the difference; never to make a failing guard pass.
set -euo pipefail
probe=$(realpath "${1:?usage: regenerate.sh path/to/korva-probe}")
cd "$(dirname "$0")"
for args in *.args.json; do
    name=${args%.args.json}
    case "$name" in
        *_cg) call=solve_with_column_generation ;;
        *_portfolio) call=pack_portfolio ;;
        *) echo "unknown job kind: $name" >&2; exit 1 ;;
    esac
    "$probe" call "$call" < "$args" > "$name.expected.json"
done
