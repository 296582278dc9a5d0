#!/usr/bin/env python3
"""Two realistic jobs (a wall with a door and a window beside a floor; a kitchen cabinet's parts)
planned by korva-probe and exported: the report, the label sheets, and each template's SVG and
DXF, written with page renders into OUT_FOLDER for a person to look at, and read by independent
tools: qpdf and pdftotext, zbarimg on a rendered label page, xmllint, and ezdxf, which must find
the line of every cut of every template's cut tree.

  realistic_plans.py KORVA_PROBE OUT_FOLDER
"""
import json
import os
import shutil
import subprocess
import sys

PROBE, OUT = sys.argv[1], sys.argv[2]
WEIGHTS = {"sheet_count": 1000, "waste_ratio": 100, "unique_panel_count": 1, "unique_template_count": 5,
           "usable_offcut_area": 0.0001}


def area(ident, name, width, height, quantity=1, voids=(), joist=None):
    out = {"id": ident, "name": name, "quantity": quantity, "width": width, "height": height,
           "min_piece_width": 60, "allow_l_shapes": False, "joist_axis": "VERTICAL", "voids": list(voids),
           "lay_direction": "AUTO"}
    if joist:
        out["joist_spacing"] = joist
    return out


JOBS = {
    "wall_and_floor": {
        "sheet": {"id": "OSB18", "width": 2500, "height": 1250, "kerf": 4, "edge_trim": 5, "has_grain": False,
                  "cost": 32, "min_usable_offcut": 100},
        "areas": [area("wall-1", "Salon duvarı", 6200, 2600, joist=625,
                       voids=[{"id": "door", "x": 500, "y": 500, "width": 900, "height": 2100},
                              {"id": "window", "x": 3500, "y": 700, "width": 1200, "height": 1000}]),
                  area("floor-1", "Mutfak zemini", 3400, 2900)],
    },
    "cabinet": {
        "sheet": {"id": "MDF18", "width": 2800, "height": 2070, "kerf": 4, "edge_trim": 10, "has_grain": False,
                  "cost": 45, "min_usable_offcut": 100},
        "areas": [area(f"c{i}", name, w, h, q) for i, (name, w, h, q) in enumerate(
            [("Yan panel", 720, 560, 8), ("Taban", 764, 560, 4), ("Raf", 762, 540, 8), ("Kapak", 396, 716, 8),
             ("Arkalık", 796, 716, 4), ("Çekmece önü", 396, 176, 6), ("Baza", 800, 100, 4)])],
    },
}


def fail(message):
    print(message)
    sys.exit(1)


def run(args, data=None, env=None):
    done = subprocess.run(args, input=data, capture_output=True, env=env)
    if done.returncode != 0:
        fail(f"{' '.join(args[:3])}: {done.stdout[-500:]!r} {done.stderr[-500:]!r}")
    return done.stdout


def invoke(command, arguments):
    env = dict(os.environ, XDG_STATE_HOME=os.path.join(OUT, "state"))
    answer = run([PROBE, "invoke", command], json.dumps(arguments).encode(), env)
    if answer.startswith(b"error: "):
        fail(f"{command}: {answer[:300]!r}")
    return json.loads(answer)


def splits(node):
    if not isinstance(node, dict):
        return
    if "Split" in node:
        split = node["Split"]
        yield split
        yield from splits(split["first"])
        yield from splits(split["second"])


def check_dxf(path, template):
    import ezdxf

    doc = ezdxf.readfile(path)
    if doc.audit().has_errors:
        fail(f"{path}: the audit finds errors")
    lines = [(e.dxf.start, e.dxf.end) for e in doc.modelspace().query("LINE[layer=='CUTS']")]
    width = template["sheet_width"]
    height = template["sheet_height"]
    for split in splits(template.get("bsp_tree")):
        at = split["cut_pos"] + split["kerf"] / 2
        vertical = split["axis"] == "VERTICAL"
        if split["cut_pos"] >= (width if vertical else height):
            continue  # on the edge itself: nothing to cut
        if not any(abs((a.x if vertical else a.y) - at) < 1e-6 and abs((b.x if vertical else b.y) - at) < 1e-6
                   for a, b in lines):
            fail(f"{path}: no {split['axis'].lower()} cut at {at} (cut tree at {split['cut_pos']})")


def main():
    shutil.rmtree(OUT, ignore_errors=True)
    os.makedirs(OUT)
    for name, job in JOBS.items():
        request = dict(job, config={"cutting_mode": "GUILLOTINE", "max_time_ms": 600, "seed": 7,
                                    "stock_usage_order": "FULL_THEN_OFFCUTS_THEN_CUT", "weights": WEIGHTS})
        result = json.loads(run([PROBE, "optimize"], json.dumps(request).encode()))
        sheet = job["sheet"]
        report = os.path.join(OUT, f"{name}-report.pdf")
        with open(report, "wb") as f:
            f.write(bytes(invoke("export_report_pdf", {"result": result, "sheet": sheet})))
        run(["qpdf", "--check", report])
        text = run(["pdftotext", "-layout", report, "-"]).decode()
        for expected in ("Stok Plaka ve Genel Ozet", f"Yeni Plaka: {result['total_sheets']} adet", "Kesim Listesi"):
            if expected not in text:
                fail(f"{report}: pdftotext does not find {expected!r}")
        run(["pdftoppm", "-r", "60", "-png", report, os.path.join(OUT, f"{name}-report")])
        for preset in ("ISO_A4_AVERY_L7160", "THERMAL100X50"):
            options = {"preset": preset, "include_barcode": True, "language": "TR", "unit_system": "MM",
                       "sort_order": "ASSEMBLY_ORDER", "project_title": name}
            labels = os.path.join(OUT, f"{name}-labels-{preset}.pdf")
            with open(labels, "wb") as f:
                f.write(bytes(invoke("export_labels_pdf", {"result": result, "sheet": sheet, "options": options})))
            run(["qpdf", "--check", labels])
            page = os.path.join(OUT, f"{name}-labels-{preset}")
            run(["pdftoppm", "-r", "200", "-png", "-f", "1", "-l", "1", "-singlefile", labels, page])
            if b"CODE-128:" not in run(["zbarimg", "-q", page + ".png"]):
                fail(f"{labels}: zbarimg reads no barcode")
        for template in result["templates"]:
            stem = os.path.join(OUT, f"{name}-{template['template_id']}")
            with open(stem + ".svg", "w", encoding="utf-8") as f:
                f.write(invoke("export_template_svg", {"template": template, "sheet": sheet}))
            run(["xmllint", "--noout", stem + ".svg"])
            with open(stem + ".dxf", "w", encoding="utf-8", newline="") as f:
                f.write(invoke("export_template_dxf", {"template": template, "sheet": sheet, "includeLabels": True}))
            check_dxf(stem + ".dxf", dict(template, sheet_width=template["sheet_width"] or sheet["width"],
                                          sheet_height=template["sheet_height"] or sheet["height"]))
    print("ok: files and renders in", OUT)


main()
