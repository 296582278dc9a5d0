#!/usr/bin/env python3
"""Writes the packing jobs of the column-generation guard: NAME_cg.args.json are the inputs of
solve_with_column_generation, NAME_portfolio.args.json those of pack_portfolio.

Run on purpose from this folder with the 2BP data folder as argument; the jobs are committed, so
the guard itself needs no data folder. Regenerate the expected outputs with regenerate.sh, before
a change, never to make a failing guard pass.
"""
import json
import random
import sys
from pathlib import Path


def read_2bp(path):
    tokens = [line.split() for line in Path(path).read_text().splitlines() if line.strip()]
    instances, i = [], 0
    while i < len(tokens):
        n = int(tokens[i + 1][0])
        rel = int(tokens[i + 2][0])
        h_bin, w_bin = int(tokens[i + 3][0]), int(tokens[i + 3][1])
        items = [(int(t[0]), int(t[1])) for t in tokens[i + 4:i + 4 + n]]
        instances.append((n, rel, h_bin, w_bin, items))
        i += 4 + n
    return instances


def sheet(sid, w, h, **extra):
    s = {"id": sid, "width": w, "height": h, "kerf": 0, "edge_trim": 0, "has_grain": False,
         "cost": 1, "min_usable_offcut": 0}
    s.update(extra)
    return s


def portfolio_job(mode, main, stock, pieces, **weights):
    job = {"cutting_mode": mode, "stock_usage_order": "FULL_THEN_OFFCUTS_THEN_CUT",
           "main_sheet": main, "stock": stock, "offcuts": [], "pieces": pieces,
           "cut_weight": 0.01, "uncut_weight": 0, "template_weight": 1,
           "allow_column_generation": True}
    job.update(weights)
    return job


def main(data):
    jobs = {}
    # 2BP instances as millimetre jobs, one item kind per line; each run through both entries.
    for cls, index in [(1, 10), (3, 20), (5, 0), (7, 30), (9, 12), (10, 41)]:
        n, rel, h_bin, w_bin, items = read_2bp(Path(data) / f"Class_{cls:02d}.2bp")[index]
        s = sheet("BIN", w_bin * 100, h_bin * 100)
        pieces = [{"id": f"I{k + 1}", "width": w * 100, "height": h * 100, "quantity": 1,
                   "rotatable": True} for k, (h, w) in enumerate(items)]
        name = f"2bp_c{cls:02d}_n{n}_i{rel}"
        jobs[name + "_cg"] = {"sheets": [s], "pieces": pieces, "cut_weight": 0}
        jobs[name + "_portfolio"] = portfolio_job("GUILLOTINE", s, [s], pieces, cut_weight=0)
    rnd = random.Random(20261215)
    # Few kinds, large demands, two plate kinds of which one is capped; kerf and trim.
    plate = sheet("PLY18", 2800, 2070, kerf=4, edge_trim=10, cost=95, min_usable_offcut=100)
    small = sheet("PLY18-S", 2440, 1220, kerf=4, edge_trim=10, cost=60, min_usable_offcut=100,
                  max_quantity=6)
    pieces = [{"id": f"D{k + 1}", "width": rnd.randint(200, 1400), "height": rnd.randint(150, 900),
               "quantity": rnd.randint(5, 40), "rotatable": True} for k in range(8)]
    jobs["demands_two_plates_cg"] = {"sheets": [plate, small], "pieces": pieces, "cut_weight": 10,
                                     "uncut_weight": 5}
    jobs["demands_two_plates_portfolio"] = portfolio_job("GUILLOTINE", plate, [plate, small], pieces)
    # Three plate kinds with caps and grain, mixed turning.
    grain = sheet("OAK", 2500, 1250, kerf=3, edge_trim=5, cost=120, has_grain=True,
                  grain_direction="HORIZONTAL", max_quantity=8, min_usable_offcut=150)
    third = sheet("MDF", 3050, 1250, kerf=4, edge_trim=10, cost=70, max_quantity=4)
    pieces = [{"id": f"G{k + 1}", "width": rnd.randint(150, 1200), "height": rnd.randint(150, 1100),
               "quantity": rnd.randint(1, 6), "rotatable": rnd.random() < 0.6} for k in range(30)]
    jobs["caps_grain_three_plates_cg"] = {"sheets": [grain, third, plate], "pieces": pieces,
                                          "cut_weight": 2}
    jobs["caps_grain_three_plates_portfolio"] = portfolio_job("GUILLOTINE", plate,
                                                              [grain, third, plate], pieces)
    # Notched pieces: cut-outs at corners and edges.
    pieces = []
    for k in range(12):
        w, h = rnd.randint(400, 1200), rnd.randint(400, 1000)
        p = {"id": f"N{k + 1}", "width": w, "height": h, "quantity": rnd.randint(1, 4),
             "rotatable": True}
        if k % 2 == 0:
            p["cutouts"] = [{"id": f"c{k}", "x": 0, "y": 0, "width": w // 3, "height": h // 4}]
        pieces.append(p)
    jobs["notched_cg"] = {"sheets": [plate], "pieces": pieces, "cut_weight": 1}
    jobs["notched_portfolio"] = portfolio_job("GUILLOTINE", plate, [plate], pieces)
    # Many distinct kinds, quantity 1 (the case that grows fastest).
    seen, pieces = set(), []
    while len(pieces) < 150:
        w, h = rnd.randint(100, 1200), rnd.randint(100, 1200)
        if (w, h) in seen:
            continue
        seen.add((w, h))
        pieces.append({"id": f"K{len(pieces) + 1}", "width": w, "height": h, "quantity": 1,
                       "rotatable": True})
    kinds = sheet("S", 2440, 1220, kerf=4, edge_trim=10, min_usable_offcut=50)
    jobs["many_kinds_cg"] = {"sheets": [kinds], "pieces": pieces, "cut_weight": 10}
    for name, job in jobs.items():
        Path(f"{name}.args.json").write_text(json.dumps(job, separators=(",", ":")) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "../../../../../../shared/bench-data/2bp")
