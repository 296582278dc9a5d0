#!/usr/bin/env bash
# Rewrites every golden file from its input (<name>.<writer call>.json) with the given
# korva-probe. Run it on purpose after a deliberate change of a writer, then review the diff.
set -euo pipefail
probe=$(realpath "${1:?usage: regenerate.sh path/to/korva-probe}")
cd "$(dirname "$0")"
for input in *.*.json; do
  name=${input%%.*}
  call=${input#*.}
  call=${call%.json}
  case $call in
    write_template_dxf) ext=dxf ;;
    write_template_svg) ext=svg ;;
    write_labels_csv) ext=csv ;;
    *) ext=pdf ;;
  esac
  "$probe" call "$call" --out "$name.$ext" < "$input" > /dev/null
  echo "$name.$ext"
done
