#!/usr/bin/python3
"""Draws a pattern's DXF drawing as a PNG picture to look at it: every polyline, line and text of
the drawing in the colour of its layer, read with ezdxf and drawn by ImageMagick.

usage: scripts/dxf-to-png.py DRAWING.dxf PICTURE.png [WIDTH]
"""
import subprocess
import sys

import ezdxf

COLOURS = {"SHEET": "gray50", "DETAILS": "black", "OFFCUTS": "gold3", "WASTE": "green3",
           "LABELS": "blue", "CUTS": "red"}
FILLS = {"DETAILS": "white", "OFFCUTS": "yellow", "WASTE": "palegreen"}
# Outlines first (waste and offcuts under the blanks), the cuts and labels on top.
ORDER = ["SHEET", "WASTE", "OFFCUTS", "DETAILS", "CUTS", "LABELS"]


def main(source, target, width=900):
    msp = ezdxf.readfile(source).modelspace()
    sheet = list(msp.query('POLYLINE LWPOLYLINE[layer=="SHEET"]')[0].points())
    right = max(p[0] for p in sheet)
    top = max(p[1] for p in sheet)
    margin = 20
    scale = (width - 2 * margin) / right
    height = int(top * scale) + 2 * margin

    def at(x, y):
        return "%.1f,%.1f" % (margin + x * scale, margin + (top - y) * scale)

    draw = []
    for layer in ORDER:
        colour = COLOURS.get(layer, "black")
        for e in msp.query('*[layer=="%s"]' % layer):
            kind = e.dxftype()
            if kind in ("POLYLINE", "LWPOLYLINE"):
                points = " ".join(at(p[0], p[1]) for p in e.points())
                draw += ["-fill", FILLS.get(layer, "none"), "-stroke", colour,
                         "-draw", "polygon " + points]
            elif kind == "LINE":
                draw += ["-fill", "none", "-stroke", colour, "-draw",
                         "line %s %s" % (at(e.dxf.start.x, e.dxf.start.y),
                                         at(e.dxf.end.x, e.dxf.end.y))]
            elif kind == "TEXT":
                size = max(8.0, e.dxf.height * scale)
                x, y = e.dxf.align_point.x, e.dxf.align_point.y
                draw += ["-stroke", "none", "-fill", colour, "-pointsize", "%.1f" % size,
                         "-gravity", "NorthWest", "-draw",
                         "text %s '%s'" % (at(x - len(e.dxf.text) * e.dxf.height * 0.3,
                                               y + e.dxf.height / 2),
                                           e.dxf.text.replace("'", ""))]
    subprocess.run(["convert", "-size", "%dx%d" % (width, height), "xc:white", "-strokewidth", "1"]
                   + draw + [target], check=True)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2], *(int(a) for a in sys.argv[3:]))
