#!/usr/bin/env python3
"""Reads a pattern's DXF drawing as a CAD program does and checks what it holds.

usage: dxfcheck.py FILE.dxf BLANKS
Exit 0 when the drawing is sound, 1 with the reasons on stderr, 77 when ezdxf is missing.
"""
import sys

try:
    import ezdxf
except ImportError:
    sys.exit(77)


def main(path, blanks):
    doc = ezdxf.readfile(path)
    faults = [str(e.message) for e in doc.audit().errors]
    layers = {layer.dxf.name for layer in doc.layers}
    for name in ("SHEET", "DETAILS", "OFFCUTS", "WASTE", "LABELS", "CUTS"):
        if name not in layers:
            faults.append("no layer " + name)
    msp = doc.modelspace()

    def outlines(layer):
        return [e for e in msp.query('POLYLINE LWPOLYLINE[layer=="%s"]' % layer)]

    sheet = outlines("SHEET")
    if len(sheet) != 1:
        faults.append("%d sheet outlines" % len(sheet))
        right = top = float("inf")
    else:
        points = list(sheet[0].points())
        right = max(p[0] for p in points)
        top = max(p[1] for p in points)
    details = outlines("DETAILS")
    if len(details) != blanks:
        faults.append("%d blanks on DETAILS, %d expected" % (len(details), blanks))
    labels = msp.query('TEXT[layer=="LABELS"]')
    if len(labels) != blanks:
        faults.append("%d labels, %d expected" % (len(labels), blanks))
    for layer in ("DETAILS", "OFFCUTS", "WASTE"):
        for e in outlines(layer):
            points = list(e.points())
            if not e.is_closed or len(points) != 4:
                faults.append("an open or odd outline on " + layer)
            elif any(p[0] < 0 or p[1] < 0 or p[0] > right or p[1] > top for p in points):
                faults.append("an outline outside the sheet on " + layer)
    if not msp.query('LINE[layer=="CUTS"]'):
        faults.append("no cuts")
    for fault in faults:
        print(path + ": " + fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], int(sys.argv[2])))
