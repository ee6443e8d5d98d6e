"""Makes the Excel 97-2003 test workbooks in this folder.

LibreOffice Calc (soffice --headless --convert-to xls, the "MS Excel 97" filter) converts the OOXML
fixtures of make_fixtures.py into their .xls twins: a real SST with CONTINUE records, MULRK, and
FORMULA records whose text results follow in STRING records. xlwt writes records.xls and
records1904.xls for exact records: every RK form, NUMBER, shared strings past 8,224 bytes that
cross CONTINUE records (one-byte and two-byte characters), rich text runs, each error value,
booleans, a date format, a hidden sheet and the 1904 date system.

Run from anywhere after make_fixtures.py: python3 make_xls_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile

import xlwt

HERE = os.path.dirname(os.path.abspath(__file__))

LONG_ASCII = "".join("%05d," % i for i in range(1600))  # 9,600 one-byte characters
LONG_WIDE = "\u00e9\u20ac" * 3000  # 6,000 two-byte characters, 12,000 bytes
# Error bytes by their texts (xlwt's own text table is off for two of them, so codes are passed).
ERRORS = [(0x00, "#NULL!"), (0x07, "#DIV/0!"), (0x0F, "#VALUE!"), (0x17, "#REF!"), (0x1D, "#NAME?"),
          (0x24, "#NUM!"), (0x2A, "#N/A")]


def converted(names):
    with tempfile.TemporaryDirectory() as tmp:
        for name in names:
            subprocess.run(["soffice", "--headless", "--convert-to", "xls", "--outdir", tmp,
                            os.path.join(HERE, name)], check=True, capture_output=True)
            base = os.path.splitext(name)[0] + ".xls"
            shutil.copy(os.path.join(tmp, base), os.path.join(HERE, base))


def records(name, date1904):
    wb = xlwt.Workbook()
    wb.dates_1904 = date1904
    ws = wb.add_sheet("Numbers")
    ws.write(0, 0, "Name")
    ws.write(0, 1, "Value")
    numbers = [
        ("rk int", 42),            # RK, integer
        ("rk int/100", 1.23),      # RK, integer divided by 100
        ("rk float", 0.5),         # RK, the high 30 bits of a double
        ("rk float/100", 1.5e-05),  # RK, the high 30 bits of a double divided by 100
        ("rk negative", -7),
        ("number", 1 / 3),         # NUMBER: no RK form holds it
        ("big", 123456789012),     # NUMBER
    ]
    for r, (label, v) in enumerate(numbers, start=1):
        ws.write(r, 0, label)
        ws.write(r, 1, v)
    r = len(numbers) + 1
    ws.write(r, 0, "bool")
    ws.write(r, 1, True)
    r += 1
    ws.write(r, 0, "date")
    ws.write(r, 1, datetime.datetime(2024, 1, 15, 12, 0), xlwt.easyxf(num_format_str="yyyy-mm-dd"))
    for code, text in ERRORS:
        r += 1
        ws.write(r, 0, "error " + text)
        ws.row(r).set_cell_error(1, code)
    r += 1
    ws.write(r, 0, "long ascii")
    ws.write(r, 1, LONG_ASCII)
    r += 1
    ws.write(r, 0, "long wide")
    ws.write(r, 1, LONG_WIDE)
    r += 1
    ws.write(r, 0, "rich")
    ws.write_rich_text(r, 1, [("bold ", xlwt.easyfont("bold true")), ("plain", xlwt.easyfont("italic true"))])
    hidden = wb.add_sheet("Hidden")
    hidden.write(0, 0, "secret")
    hidden.visibility = 1
    wb.save(os.path.join(HERE, name))


if __name__ == "__main__":
    converted(["kinds.xlsx", "two_sheets.xlsx", "date1904.xlsx"])
    records("records.xls", False)
    records("records1904.xls", True)
