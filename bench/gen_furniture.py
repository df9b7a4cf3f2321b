#!/usr/bin/env python3
"""Writes generated furniture orders of N pieces (default 1,000, 2,000 and 5,000): about N / 3
kinds, at most 150, drawn from the parts of cabinets (sides, shelves, doors, drawer fronts and
boxes, backs, plinths), sheet 2800 x 2070 with grain, kerf 4, trim 10, maximum cut 3000, offcuts
from 300 x 100. Fronts and sides keep their grain; the rest may turn. The orders are written as
furniture-N.json into the folder given (default: vedolan-furniture in the system's temporary
folder).

    python3 bench/gen_furniture.py [FOLDER] [N ...]"""
import json
import random
import sys
import tempfile
from pathlib import Path

# (name, height range, width range, keeps its grain)
PARTS = [
    ("Бок", (700, 2300), (300, 600), True),
    ("Полка", (250, 580), (300, 1000), False),
    ("Дверь", (350, 2200), (300, 600), True),
    ("Фасад ящика", (120, 400), (300, 900), True),
    ("Стенка ящика", (80, 250), (250, 600), False),
    ("Задняя стенка", (300, 2200), (300, 1000), False),
    ("Цоколь", (80, 150), (300, 1200), False),
    ("Крышка", (300, 620), (400, 1200), True),
]


def order_of(pieces, rng):
    kinds = min(150, max(1, pieces // 3))
    counts = [1] * kinds
    for _ in range(pieces - kinds):
        counts[rng.randrange(kinds)] += 1
    details = []
    for i, count in enumerate(counts):
        name, (h0, h1), (w0, w1), grain = rng.choice(PARTS)
        details.append({"Name": f"{name} {i + 1}", "Height": rng.randint(h0, h1), "Width": rng.randint(w0, w1),
                        "Number": count, "Texture": 1 if grain else 0})
    return {"Name": f"Мебель {pieces}", "Number": str(pieces), "Date": "2026-01-15", "ListHeight": 2800,
            "ListWidth": 2070, "ListDopusk": 4, "DopuskList": 10, "MaxRez": 3000, "ListTexture": 1,
            "OthodH": 300, "OthodW": 100, "Details": details}


def main():
    args = sys.argv[1:]
    out = Path(args.pop(0)) if args and not args[0].isdigit() else Path(tempfile.gettempdir()) / "vedolan-furniture"
    sizes = [int(a) for a in args] or [1000, 2000, 5000]
    out.mkdir(parents=True, exist_ok=True)
    for n in sizes:
        order = order_of(n, random.Random(29000 + n))
        path = out / f"furniture-{n}.json"
        path.write_text(json.dumps(order, ensure_ascii=False, indent=1), encoding="utf-8")
        print(path)


if __name__ == "__main__":
    main()
