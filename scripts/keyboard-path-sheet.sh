#!/usr/bin/env bash
# The keyboard path of the spreadsheet import under a real X server, with screenshots: a price
# list (.xlsx with a title block, columns in their own order, a subtotal and bad rows) is imported
# from "Заказ" -> "Импорт" -> "Таблица"; in the mapping dialog the unnamed first column is made the
# article with the arrow keys, Enter imports, and the order dialog shows the details. Everything
# happens in a temporary home; the pictures are left in the folder given (default: shots/).
#   scripts/keyboard-path-sheet.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/temp-home.sh "${1:-shots}"
python3 - "$work/pricelist.xlsx" <<'PY'
import sys, zipfile
from xml.sax.saxutils import escape

def column(i):
    return chr(ord("A") + i)

def sheet_xml(rows, merged=()):
    out = []
    for r, row in enumerate(rows, 1):
        cells = []
        for c, value in enumerate(row):
            ref = f"{column(c)}{r}"
            if value is None or value == "":
                continue
            if isinstance(value, (int, float)):
                cells.append(f'<c r="{ref}"><v>{value}</v></c>')
            else:
                cells.append(f'<c r="{ref}" t="inlineStr"><is><t>{escape(value)}</t></is></c>')
        out.append(f'<row r="{r}">{"".join(cells)}</row>')
    merge = "".join(f'<mergeCell ref="{m}"/>' for m in merged)
    merge = f'<mergeCells count="{len(merged)}">{merge}</mergeCells>' if merged else ""
    return ('<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats'
            f'.org/spreadsheetml/2006/main"><sheetData>{"".join(out)}</sheetData>{merge}</worksheet>')

price = [
    ["Мебельная мастерская «Дуб»: детали к заказу"],
    ["Заказ № 15 от 12.12.2026"],
    [],
    ["Код", "Кол-во", "Наименование", "Ширина, мм", "Длина, мм", "Текстура", "Кромка Д1"],
    ["А-101", 2, "Бок", 560, 2000, "да", 1],
    ["А-102", 1, "Полка", 544, 300, "нет", ""],
    ["А-103", 2, "Фасад", 396.5, 716, "да", 1],
    ["А-104", 4, "Дверца", 396, 1200, "да", 1],
    ["", 9],
    ["А-105", 1, "Цоколь", "abc", 700],
    ["А-106", 0, "Крышка", 560, 600],
]
fittings = [["Name", "Qty"], ["Петля", 8]]
ns = "http://schemas.openxmlformats.org"
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               f'<Types xmlns="{ns}/package/2006/content-types">'
               '<Default Extension="xml" ContentType="application/xml"/></Types>')
    z.writestr("xl/workbook.xml",
               f'<workbook xmlns="{ns}/spreadsheetml/2006/main" '
               f'xmlns:r="{ns}/officeDocument/2006/relationships"><sheets>'
               '<sheet name="Прайс" sheetId="1" r:id="rId1"/>'
               '<sheet name="Фурнитура" sheetId="2" r:id="rId2"/></sheets></workbook>')
    z.writestr("xl/_rels/workbook.xml.rels",
               f'<Relationships xmlns="{ns}/package/2006/relationships">'
               f'<Relationship Id="rId1" Type="{ns}/officeDocument/2006/relationships/worksheet" '
               'Target="worksheets/sheet1.xml"/>'
               f'<Relationship Id="rId2" Type="{ns}/officeDocument/2006/relationships/worksheet" '
               'Target="worksheets/sheet2.xml"/></Relationships>')
    z.writestr("xl/worksheets/sheet1.xml", sheet_xml(price, ["A1:G1"]))
    z.writestr("xl/worksheets/sheet2.xml", sheet_xml(fittings))
PY
cd "$work"
"$root/scripts/look.sh" "
set -x
shot() { sleep \${2:-1}; import -window root '$out/'\$1.png; }
'$root/build/app/vedolan' >'$out/vedolan.log' 2>&1 &
sleep 4
xdotool key Escape; sleep 1               # the tip of the day, when shown
xdotool key Cyrillic_a; sleep 1           # xdotool maps the Cyrillic keys on first use
xdotool key alt+Cyrillic_ze; shot 01-order-menu
xdotool key Cyrillic_i; shot 02-import-menu
xdotool key Cyrillic_te; shot 03-file-dialog
xdotool type --delay 40 '$work/pricelist.xlsx'; xdotool key Return; shot 04-mapping-dialog 2
for i in 1 2 3 4 5; do xdotool key Down; sleep 0.3; done   # column A: '—' -> 'Артикул'
shot 05-column-a-article
xdotool key Return; shot 06-order-dialog 2
xdotool key ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab; shot 07-order-details
xdotool key Escape; shot 08-main-window
xdotool key alt+F4; sleep 1; xdotool key Return; sleep 1; xdotool key Return || true
"
