#!/usr/bin/env python3
"""Writes the generated small-part benchmark orders: N kinds of 50-300 x 40-200 mm, 5-40 of
each, sheet 2800 x 2070, kerf 2, trim 10, offcut rule 300 x 100, texture off."""
import json
import random
import sys
from pathlib import Path

out = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).parent / "orders")
out.mkdir(parents=True, exist_ok=True)
for n in (20, 25, 30, 40, 60):
    rng = random.Random(1000 + n)
    details = [{"Name": f"Деталь {i + 1}", "Height": rng.randint(50, 300), "Width": rng.randint(40, 200),
                "Number": rng.randint(5, 40)} for i in range(n)]
    order = {"Name": f"Мелкие детали {n}", "Number": str(n), "Date": "2026-01-15",
             "ListHeight": 2800, "ListWidth": 2070, "ListDopusk": 2, "DopuskList": 10, "MaxRez": 3000,
             "ListTexture": 0, "OthodH": 300, "OthodW": 100, "Details": details}
    (out / f"small-{n}.json").write_text(json.dumps(order, ensure_ascii=False, indent=1), encoding="utf-8")
