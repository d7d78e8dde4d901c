#!/usr/bin/env python3
"""Prints the Pixel Sort benchmark's ratios to the copy floor as one table.

Reads the JSON that pixelsort_bench writes with --benchmark_out=FILE (with
repetitions, the medians are used) and prints, per frame size, orientation and
key, each figure as time per frame and as x_floor, with the goals: the whole
frame through the host on eight workers at most 2.5x the 8-thread floor for
rows and 3x for columns, and on one worker at most 8x the one-thread floor
for rows.

    python3 bench/pixelsort/ratio_table.py results.json
"""
import json
import re
import sys

GOALS = {"host": {0: 2.5, 1: 3.0}, "one": {0: 8.0}}
KEYS = {0: "luminance", 1: "saturation", 2: "hue"}
COLUMNS = [("BM_Sort", 1, "sort 1w"), ("BM_Sort", 8, "sort 8w"), ("BM_RenderWork", 1, "render 1w"),
           ("BM_RenderWork", 8, "render 8w"), ("BM_HostFrame", 1, "host 1w"), ("BM_HostFrame", 8, "host 8w")]


def rows_of(report):
    """(name, args) -> benchmark entry, medians preferred over single runs."""
    found = {}
    for b in report["benchmarks"]:
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        match = re.match(r"(BM_\w+)/(.*?)/real_time", b["run_name"] if "run_name" in b else b["name"])
        if not match:
            continue
        args = dict(part.split(":") for part in match.group(2).split("/") if ":" in part)
        key = (match.group(1), tuple(sorted((k, int(v)) for k, v in args.items())))
        if b.get("run_type") == "aggregate" or key not in found:
            found[key] = b
    return found


def cell(entry):
    return "-" if entry is None else f"{entry['real_time']:.1f} ms {entry['x_floor']:.2f}x"


def main(path):
    with open(path) as f:
        report = json.load(f)
    found = rows_of(report)
    ctx = report.get("context", {})
    print(f"{ctx.get('date', '')}, {ctx.get('num_cpus', '?')} CPUs, load average {ctx.get('load_avg', '?')}")
    for height in (1080, 2160):
        floors = [found.get(("BM_FloorCopy", (("height", height), ("workers", w)))) for w in (1, 8)]
        print(f"\n{'3840x2160' if height == 2160 else '1920x1080'}: copy floor "
              + ", ".join(f"{w} thread(s) {f['real_time']:.2f} ms" for w, f in zip((1, 8), floors) if f) + "\n")
        print("| lines | key | " + " | ".join(c[2] for c in COLUMNS) + " | goals met |")
        print("|" + "---|" * (len(COLUMNS) + 3))
        for orientation in (0, 1):
            for key in (0, 1, 2):
                cells, entries = [], {}
                for name, workers, label in COLUMNS:
                    args = [("height", height), ("key", key), ("orientation", orientation)]
                    if workers is not None:
                        args.append(("workers", workers))
                    entry = found.get((name, tuple(sorted(args))))
                    entries[label] = entry
                    cells.append(cell(entry))
                met = []
                if entries["host 8w"]:
                    met.append(("8w" if entries["host 8w"]["x_floor"] <= GOALS["host"][orientation] else "NOT 8w"))
                if entries["host 1w"] and orientation in GOALS["one"]:
                    met.append(("1w" if entries["host 1w"]["x_floor"] <= GOALS["one"][orientation] else "NOT 1w"))
                print(f"| {'rows' if orientation == 0 else 'columns'} | {KEYS[key]} | " + " | ".join(cells)
                      + f" | {', '.join(met)} |")

    stages = [(found.get(("BM_SortStage", (("height", h), ("orientation", o), ("stage", st), ("workers", w)))), h, o, st, w)
              for h in (1080, 2160) for o in (0, 1) for st in (0, 1, 2) for w in (1, 8)]
    if any(e for e, *_ in stages):
        print("\nWhere a luminance sort's time goes (x_floor): pass-through | keys and blend, no run | whole sort\n")
        print("| frame | lines | workers | pass-through | keys and blend | whole sort |")
        print("|---|---|---|---|---|---|")
        for h in (1080, 2160):
            for o in (0, 1):
                for w in (1, 8):
                    cells = [cell(e) for e, eh, eo, est, ew in stages if (eh, eo, ew) == (h, o, w)]
                    print(f"| {'3840x2160' if h == 2160 else '1920x1080'} | {'rows' if o == 0 else 'columns'} | {w} | "
                          + " | ".join(cells) + " |")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
