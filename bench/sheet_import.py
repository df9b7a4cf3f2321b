#!/usr/bin/env python3
"""What the import of a large spreadsheet costs: the wall time, the CPU time (user + system) and the
peak resident memory of
`vedolan-cli import sheet FILE` over a detail list of --rows rows (100,000 by default) as CSV,
.xlsx (shared strings, numbers) and .ods (with repeated rows), made here. The median of --runs
fresh processes, the times and the peak through GNU time (/usr/bin/time). The goal: under 2 s and
200 MB; on a shared machine the CPU time is the steadier figure and is the one held to the goal.

    python3 bench/sheet_import.py --cli build/cli/vedolan-cli [--rows 100000] [--runs 3]

Every run gets a temporary home. Exit status 1 when a run failed or missed the goal."""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import zipfile
from pathlib import Path
from xml.sax.saxutils import escape

TIME = "/usr/bin/time"
GOAL_SECONDS = 2.0
GOAL_MB = 200

HEADER = ["Наименование", "Длина", "Ширина", "Кол-во", "Текстура", "Кромка Д1"]


def row(i):
    return [f"Деталь {i}", str(100 + i % 2000), f"{50 + i % 900},5", str(1 + i % 7),
            "да" if i % 2 else "нет", "1" if i % 3 else ""]


def write_csv(path, rows):
    with open(path, "w", encoding="cp1251", newline="") as f:
        f.write("Спецификация\r\n\r\n")
        f.write(";".join(HEADER) + "\r\n")
        for i in range(rows):
            f.write(";".join(row(i)) + "\r\n")


def write_xlsx(path, rows):
    strings, index = [], {}

    def shared(text):
        if text not in index:
            index[text] = len(strings)
            strings.append(text)
        return index[text]

    def col(c):
        return chr(ord("A") + c)

    out = ['<?xml version="1.0" encoding="UTF-8"?><worksheet '
           'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
    cells = "".join(f'<c r="{col(c)}1" t="s"><v>{shared(h)}</v></c>' for c, h in enumerate(HEADER))
    out.append(f'<row r="1">{cells}</row>')
    for i in range(rows):
        r = i + 2
        v = row(i)
        v[2] = v[2].replace(",", ".")
        out.append(
            f'<row r="{r}"><c r="A{r}" t="s"><v>{shared(v[0])}</v></c>'
            f'<c r="B{r}"><v>{v[1]}</v></c><c r="C{r}"><v>{v[2]}</v></c>'
            f'<c r="D{r}"><v>{v[3]}</v></c><c r="E{r}" t="s"><v>{shared(v[4])}</v></c>'
            + (f'<c r="F{r}"><v>{v[5]}</v></c>' if v[5] else "") + "</row>")
    out.append("</sheetData></worksheet>")
    sst = ['<?xml version="1.0" encoding="UTF-8"?><sst '
           'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">']
    sst += [f"<si><t>{escape(s)}</t></si>" for s in strings]
    sst.append("</sst>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/workbook.xml",
                   '<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/'
                   'relationships"><sheets><sheet name="Детали" sheetId="1" r:id="rId1"/>'
                   "</sheets></workbook>")
        z.writestr("xl/_rels/workbook.xml.rels",
                   '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/>'
                   "</Relationships>")
        z.writestr("xl/worksheets/sheet1.xml", "".join(out))
        z.writestr("xl/sharedStrings.xml", "".join(sst))


def write_ods(path, rows):
    def cell(text):
        return f"<table:table-cell><text:p>{escape(text)}</text:p></table:table-cell>"

    out = ['<?xml version="1.0" encoding="UTF-8"?><office:document-content '
           'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
           'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
           'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0">'
           '<office:body><office:spreadsheet><table:table table:name="Детали">']
    out.append("<table:table-row>" + "".join(cell(h) for h in HEADER) + "</table:table-row>")
    for i in range(0, rows, 2):
        # Pairs of equal rows written once, repeated.
        out.append('<table:table-row table:number-rows-repeated="2">' +
                   "".join(cell(t) for t in row(i)) +
                   '<table:table-cell table:number-columns-repeated="16000"/></table:table-row>')
    out.append('<table:table-row table:number-rows-repeated="1000000"><table:table-cell '
               'table:number-columns-repeated="16384"/></table:table-row>')
    out.append("</table:table></office:spreadsheet></office:body></office:document-content>")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("mimetype", "application/vnd.oasis.opendocument.spreadsheet")
        z.writestr("content.xml", "".join(out))


def write_tab(path, rows):
    """The same rows as the design's TAB-separated detail list: what printing the order costs."""
    with open(path, "w", encoding="cp1251", newline="") as f:
        for i in range(rows):
            v = row(i)
            f.write(f"{v[0]}\t{v[1]}\t{v[5]}\t{v[2].split(',')[0]}\t\t\t{v[3]}\n")


def measure(cli, path, home, verb="sheet"):
    env = dict(os.environ, HOME=str(home), QT_QPA_PLATFORM="offscreen")
    proc = subprocess.run([TIME, "-f", "%e %U %S %M", cli, "import", verb, str(path)],
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall, user, system, kb = proc.stderr.strip().splitlines()[-1].split()
    return proc.returncode, float(wall), float(user) + float(system), int(kb) / 1024


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", required=True)
    parser.add_argument("--rows", type=int, default=100_000)
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        scratch = Path(scratch)
        home = scratch / "home"
        home.mkdir()
        files = [("csv (cp1251, ;)", scratch / "list.csv", write_csv),
                 ("xlsx", scratch / "list.xlsx", write_xlsx),
                 ("ods", scratch / "list.ods", write_ods)]
        print(f"{args.rows} rows, median of {args.runs} runs")
        for label, path, write in files:
            write(path, args.rows)
            runs = [measure(args.cli, path, home) for _ in range(args.runs)]
            codes = {r[0] for r in runs}
            seconds = statistics.median(r[1] for r in runs)
            cpu = statistics.median(r[2] for r in runs)
            mb = statistics.median(r[3] for r in runs)
            ok = codes == {0} and cpu < GOAL_SECONDS and mb < GOAL_MB
            failed |= not ok
            print(f"{label:16} {path.stat().st_size / 1e6:7.1f} MB file  {seconds:6.2f} s wall  "
                  f"{cpu:6.2f} s CPU  {mb:7.1f} MB peak  "
                  f"{'ok' if ok else 'MISSED (exit ' + str(codes) + ')'}")
        # The reference: the TAB text import of the same rows prints the same order JSON, whose
        # building and printing is most of a run of this size.
        tab = scratch / "list.txt"
        write_tab(tab, args.rows)
        runs = [measure(args.cli, tab, home, "text") for _ in range(args.runs)]
        print(f"{'text (reference)':16} {tab.stat().st_size / 1e6:7.1f} MB file  "
              f"{statistics.median(r[1] for r in runs):6.2f} s wall  "
              f"{statistics.median(r[2] for r in runs):6.2f} s CPU  "
              f"{statistics.median(r[3] for r in runs):7.1f} MB peak  (the JSON printed)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
