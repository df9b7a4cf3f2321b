#!/usr/bin/env python3
"""Writes tests/data/pricelist.xls: a small workbook in the old binary format (a compound file
holding one BIFF8 "Workbook" stream), written record by record because no tool here writes that
format. Run it from the repository root: python3 tests/data/make-xls.py

Sheet "Детали": a title merged over three columns, a date, the header in shuffled order,
numbers stored as RK and as doubles, the results of formulas (a count, a name, a subtotal), a
date in the note column and a row with text in a size column. Sheet "Фурнитура": a second, short list."""

import struct
import sys

END_OF_CHAIN = 0xFFFFFFFE
FREE = 0xFFFFFFFF
FAT_SECTOR = 0xFFFFFFFD
NO_STREAM = 0xFFFFFFFF
SECTOR = 512

XF_GENERAL = 15  # the first cell format after the 15 style formats
XF_DATE = 16     # a cell format with the built-in date format 14


def record(kind, data=b""):
    return struct.pack("<HH", kind, len(data)) + data


def unicode_string(text, length_bytes=2):
    data = text.encode("utf-16-le")
    size = struct.pack("<H" if length_bytes == 2 else "<B", len(text))
    return size + b"\x01" + data


def bof(kind):
    return record(0x0809, struct.pack("<HHHHII", 0x0600, kind, 0x0DBB, 0x07CC, 0, 0x06))


def xf(font, number_format, style):
    kind = 0xFFF5 if style else 0x0001  # a style format, or a cell format of the Normal style
    return record(0x00E0, struct.pack("<HHHBBBBIIH", font, number_format, kind, 0x20, 0, 0, 0,
                                       0, 0, 0x20C0))


def font():
    name = "Arial"
    return record(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0)
                  + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))


def rk_integer(value):
    return (value << 2) | 0x02


class Sheet:
    def __init__(self, name):
        self.name = name
        self.cells = []  # the cell records
        self.merged = []  # (first row, last row, first column, last column)
        self.rows = 0
        self.columns = 0

    def _add(self, row, column, data):
        self.cells.append(data)
        self.rows = max(self.rows, row + 1)
        self.columns = max(self.columns, column + 1)

    def text(self, row, column, index):
        self._add(row, column, record(0x00FD, struct.pack("<HHHI", row, column, XF_GENERAL, index)))

    def number(self, row, column, value, xf_index=XF_GENERAL):
        self._add(row, column, record(0x0203, struct.pack("<HHHd", row, column, xf_index, value)))

    def rk(self, row, column, value):
        self._add(row, column,
                  record(0x027E, struct.pack("<HHHI", row, column, XF_GENERAL, rk_integer(value))))

    def formula(self, row, column, cached):
        # The cached result, then the formula itself: "=1" as a single integer token.
        tokens = struct.pack("<BH", 0x1E, 1)
        self._add(row, column,
                  record(0x0006, struct.pack("<HHHdHIH", row, column, XF_GENERAL, cached, 0, 0,
                                             len(tokens)) + tokens))

    def text_formula(self, row, column, text):
        # A text result: a marker in place of the number, then the text in its own record.
        tokens = struct.pack("<BH", 0x1E, 1)
        result = struct.pack("<BBBBHH", 0, 0, 0, 0, 0, 0xFFFF)
        self._add(row, column,
                  record(0x0006, struct.pack("<HHH", row, column, XF_GENERAL) + result
                         + struct.pack("<HIH", 0, 0, len(tokens)) + tokens))
        self.cells.append(record(0x0207, unicode_string(text)))

    def merge(self, first_row, last_row, first_column, last_column):
        self.merged.append((first_row, last_row, first_column, last_column))

    def stream(self):
        body = bof(0x0010)
        body += record(0x0200, struct.pack("<IIHHH", 0, self.rows, 0, self.columns, 0))
        for cell in self.cells:
            body += cell
        if self.merged:
            areas = b"".join(struct.pack("<HHHH", *area) for area in self.merged)
            body += record(0x00E5, struct.pack("<H", len(self.merged)) + areas)
        return body + record(0x000A)


def workbook(strings, sheets):
    def globals_part(offsets):
        part = bof(0x0005)
        part += record(0x0042, struct.pack("<H", 1200))  # the strings are UTF-16
        part += record(0x0022, struct.pack("<H", 0))     # dates count from 1900
        for _ in range(5):
            part += font()
        for index in range(15):
            part += xf(0, 0, True)
        part += xf(0, 0, False)
        part += xf(0, 14, False)
        for sheet, offset in zip(sheets, offsets):
            part += record(0x0085, struct.pack("<IH", offset, 0) + unicode_string(sheet.name, 1))
        sst = struct.pack("<II", len(strings), len(strings))
        for text in strings:
            sst += unicode_string(text)
        part += record(0x00FC, sst)
        return part + record(0x000A)

    # The sheets' offsets depend on the length of the globals, which does not depend on them.
    start = len(globals_part([0] * len(sheets)))
    offsets = []
    streams = b""
    for sheet in sheets:
        offsets.append(start + len(streams))
        streams += sheet.stream()
    return globals_part(offsets) + streams


def compound_file(stream):
    # A stream shorter than 4096 bytes would live in the mini stream: pad it.
    stream = stream + b"\x00" * max(0, 4096 - len(stream))
    stream_sectors = (len(stream) + SECTOR - 1) // SECTOR
    stream += b"\x00" * (stream_sectors * SECTOR - len(stream))
    fat = [FAT_SECTOR, END_OF_CHAIN]
    for i in range(stream_sectors):
        fat.append(2 + i + 1 if i + 1 < stream_sectors else END_OF_CHAIN)
    fat += [FREE] * (SECTOR // 4 - len(fat))

    def entry(name, kind, child, start, size):
        encoded = (name + "\x00").encode("utf-16-le") if name else b""
        return (encoded.ljust(64, b"\x00") + struct.pack("<HBB", len(encoded), kind, 1)
                + struct.pack("<III", NO_STREAM, NO_STREAM, child) + b"\x00" * 16
                + struct.pack("<IQQIII", 0, 0, 0, start, size, 0))

    directory = entry("Root Entry", 5, 1, END_OF_CHAIN, 0)
    directory += entry("Workbook", 2, NO_STREAM, 2, len(stream))
    empty = b"\x00" * 64 + struct.pack("<HBB", 0, 0, 0) + struct.pack("<III", *[NO_STREAM] * 3)
    empty = empty.ljust(128, b"\x00")
    directory += empty * 2

    header = b"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1" + b"\x00" * 16
    header += struct.pack("<HHHHH", 0x003E, 0x0003, 0xFFFE, 9, 6) + b"\x00" * 6
    header += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 4096, END_OF_CHAIN, 0, END_OF_CHAIN, 0)
    header += struct.pack("<I", 0) + struct.pack("<I", FREE) * 108
    return header + struct.pack("<%dI" % len(fat), *fat) + directory + stream


def main():
    strings = ["Мебельная мастерская «Дуб»", "Заказ от", "Кол-во", "Наименование",
               "Ширина, мм", "Длина, мм", "Текстура", "Примечание", "Бок", "да", "Полка",
               "нет", "Цоколь", "abc", "Name", "L", "W", "Планка"]
    s = {text: index for index, text in enumerate(strings)}
    details = Sheet("Детали")
    details.text(0, 0, s["Мебельная мастерская «Дуб»"])
    details.merge(0, 0, 0, 2)
    details.text(1, 0, s["Заказ от"])
    details.number(1, 1, 45292, XF_DATE)
    for column, header in enumerate(["Кол-во", "Наименование", "Ширина, мм", "Длина, мм",
                                     "Текстура", "Примечание"]):
        details.text(3, column, s[header])
    details.rk(4, 0, 2)
    details.text(4, 1, s["Бок"])
    details.number(4, 2, 560.5)
    details.rk(4, 3, 2000)
    details.text(4, 4, s["да"])
    details.number(4, 5, 45300, XF_DATE)
    details.formula(5, 0, 3)
    details.number(5, 2, 544)
    details.rk(5, 3, 300)
    details.text(5, 4, s["нет"])
    details.text_formula(5, 1, "Полка")
    details.formula(6, 0, 3)  # the subtotal of the counts
    details.rk(7, 0, 1)
    details.text(7, 1, s["Цоколь"])
    details.text(7, 2, s["abc"])
    details.rk(7, 3, 700)
    fittings = Sheet("Фурнитура")
    for column, header in enumerate(["Name", "L", "W"]):
        fittings.text(0, column, s[header])
    fittings.text(1, 0, s["Планка"])
    fittings.rk(1, 1, 800)
    fittings.rk(1, 2, 50)
    path = sys.argv[1] if len(sys.argv) > 1 else "tests/data/pricelist.xls"
    with open(path, "wb") as out:
        out.write(compound_file(workbook(strings, [details, fittings])))


main()
