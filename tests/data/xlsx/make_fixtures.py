"""Makes the spreadsheet test workbooks in this folder.

XlsxWriter writes the OOXML workbooks (cell kinds, number formats, the 1904 date system, errors,
bars and line breaks, data from C5, hidden and chart sheets; tables, print areas, defined names,
category columns and Cyrillic text for the modes beyond rows); zipfile turns copies into the
template and macro-enabled kinds; LibreOffice Calc (soffice --headless --convert-to ods) makes the
OpenDocument twins. Run from anywhere: python3 make_fixtures.py
"""
import datetime
import os
import shutil
import subprocess
import tempfile
import zipfile

import xlsxwriter

HERE = os.path.dirname(os.path.abspath(__file__))


def path(name):
    return os.path.join(HERE, name)


def kinds():
    wb = xlsxwriter.Workbook(path("kinds.xlsx"))
    ws = wb.add_worksheet("Kinds")
    ws.write_row(0, 0, ["Name", "Value", "Note"])
    ws.write_string(1, 0, "text")
    ws.write_string(1, 1, "plain | with bar")
    ws.write_string(1, 2, "line one\nline two")
    ws.write_string(2, 0, "integer")
    ws.write_number(2, 1, 42)
    ws.write_string(3, 0, "float")
    ws.write_number(3, 1, 0.1 + 0.2)
    ws.write_string(4, 0, "bool")
    ws.write_boolean(4, 1, True)
    ws.write_string(5, 0, "formula text")
    ws.write_formula(5, 1, '=CONCATENATE("a","b")', None, "ab")
    ws.write_string(6, 0, "error")
    ws.write_formula(6, 1, "=1/0", None, "#DIV/0!")
    ws.write_string(7, 0, "negative")
    ws.write_number(7, 1, -2.5)
    ws.write_string(8, 0, "third")
    ws.write_number(8, 1, 1 / 3)

    dates = wb.add_worksheet("Dates")
    dates.write_row(0, 0, ["Format", "Value"])
    day = datetime.datetime(2024, 1, 15, 12, 0, 0)
    rows = [
        ("yyyy-mm-dd", "yyyy-mm-dd", day),
        ("m/d/yy", "m/d/yy", day),
        ("d-mmm-yy", "d-mmm-yy", day),
        ("h:mm", "h:mm", datetime.time(13, 30)),
        ("[h]:mm:ss", "[h]:mm:ss", datetime.timedelta(hours=30)),
        ("money", "$#,##0.00", 45306.5),
        ("percent", "0.00%", 0.25),
        ("red", "[Red]0", 45306),
        ("locale", "[$-409]0.00", 45306.25),
        ("quoted", '"d"0', 12),
    ]
    for i, (label, code, value) in enumerate(rows, start=1):
        f = wb.add_format({"num_format": code})
        dates.write_string(i, 0, label)
        if isinstance(value, (datetime.datetime, datetime.time, datetime.timedelta)):
            dates.write_datetime(i, 1, value, f)
        else:
            dates.write_number(i, 1, value, f)

    offset = wb.add_worksheet("Offset")
    offset.write_row(4, 2, ["City", "Count"])
    offset.write_row(5, 2, ["Oslo", 3])
    offset.write_row(7, 2, ["Rome", 5])

    hidden = wb.add_worksheet("Hidden")
    hidden.write_row(0, 0, ["secret", 1])
    hidden.hide()

    chart = wb.add_chartsheet("Chart")
    c = wb.add_chart({"type": "column"})
    c.add_series({"values": "=Offset!$D$6:$D$8"})
    chart.set_chart(c)
    wb.close()


def date1904():
    wb = xlsxwriter.Workbook(path("date1904.xlsx"), {"date_1904": True})
    ws = wb.add_worksheet("Dates")
    f = wb.add_format({"num_format": "yyyy-mm-dd hh:mm:ss"})
    ws.write_row(0, 0, ["When", "Serial"])
    ws.write_number(1, 0, 0, f)
    ws.write_number(1, 1, 0)
    ws.write_datetime(2, 0, datetime.datetime(2024, 1, 15, 12, 0), f)
    ws.write_number(2, 1, 7)
    wb.close()


def shared_two_sheets():
    wb = xlsxwriter.Workbook(path("two_sheets.xlsx"))
    a = wb.add_worksheet("First")
    a.write_row(0, 0, ["Name", "Qty"])
    for i in range(5):
        a.write_row(i + 1, 0, ["item%d" % i, i])
    b = wb.add_worksheet("Second")
    b.write_row(0, 0, ["Region", "Total"])
    b.write_row(1, 0, ["North", 12])
    b.write_row(2, 0, ["South | East", 7])
    wb.close()


def modes():
    """Tables, print areas, defined names and category columns for the modes beyond rows."""
    wb = xlsxwriter.Workbook(path("modes.xlsx"))
    orders = wb.add_worksheet("Orders")
    orders.add_table("A1:C4", {"name": "Orders", "columns": [{"header": "Id"}, {"header": "Item"},
                                                               {"header": "Qty"}],
                               "data": [[1, "Bolt", 4], [2, "Nut", 10], [3, "Gear", 1]]})
    orders.add_table("E1:F2", {"name": "Totals", "columns": [{"header": "Label"}, {"header": "Sum"}],
                               "data": [["all", 15]]})
    orders.write_row(6, 0, ["outside", "the", "tables"])
    sales = wb.add_worksheet("Sales")
    sales.write_row(0, 0, ["Region", "Amount", "Note"])
    for i, (region, amount) in enumerate([("North", 10), ("South", 20), ("North", 30), ("North", 40),
                                          ("South", 50)], start=1):
        sales.write_row(i, 0, [region, amount, "n%d" % i])
    sales.print_area("A1:B4")
    offset = wb.add_worksheet("Offset")
    offset.add_table("C5:D7", {"name": "Cities", "columns": [{"header": "City"}, {"header": "Count"}],
                               "data": [["Oslo", 3], ["Rome", 5]]})
    wb.define_name("Regions", "=Sales!$A$1:$C$6")
    wb.close()

    # A chart sheet before worksheets with print areas: localSheetId counts the chart sheet.
    wb = xlsxwriter.Workbook(path("chart_first.xlsx"))
    chart = wb.add_chartsheet("Chart")
    data = wb.add_worksheet("Data")
    other = wb.add_worksheet("Other")
    c = wb.add_chart({"type": "column"})
    c.add_series({"values": "=Data!$B$2:$B$4"})
    chart.set_chart(c)
    data.write_row(0, 0, ["Name", "Value", "Extra"])
    for i in range(1, 6):
        data.write_row(i, 0, ["row%d" % i, i, "x%d" % i])
    data.print_area("A1:B3")
    other.write_row(0, 0, ["Key", "Val"])
    for i in range(1, 4):
        other.write_row(i, 0, ["k%d" % i, i * 10])
    other.print_area("A3:B4")
    wb.close()

    # Groups whose lines in Cyrillic cross the 1,500-character run limit by characters, not bytes.
    wb = xlsxwriter.Workbook(path("cyrillic.xlsx"))
    ws = wb.add_worksheet("Text")
    ws.write_row(0, 0, ["Group", "Body"])
    for i in range(1, 5):
        ws.write_row(i, 0, ["A", "Ж" * 700])
    wb.close()


def retype(src, dst, content_type):
    """A copy of a workbook whose main part carries another content type."""
    with zipfile.ZipFile(path(src)) as zin, zipfile.ZipFile(path(dst), "w", zipfile.ZIP_DEFLATED) as zout:
        for item in zin.infolist():
            data = zin.read(item.filename)
            if item.filename == "[Content_Types].xml":
                data = data.replace(b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
                                    content_type.encode())
            zout.writestr(item, data)


def ods_twins():
    soffice = shutil.which("soffice")
    if not soffice:
        print("soffice not found: ods twins not made")
        return
    with tempfile.TemporaryDirectory() as profile:
        for name in ["kinds.xlsx", "two_sheets.xlsx", "modes.xlsx"]:
            subprocess.run([soffice, "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", "ods",
                            "--outdir", HERE, path(name)], check=True, capture_output=True)


if __name__ == "__main__":
    kinds()
    date1904()
    shared_two_sheets()
    retype("two_sheets.xlsx", "two_sheets.xltx",
           "application/vnd.openxmlformats-officedocument.spreadsheetml.template.main+xml")
    retype("two_sheets.xlsx", "two_sheets.xlsm", "application/vnd.ms-excel.sheet.macroEnabled.main+xml")
    retype("two_sheets.xlsx", "two_sheets.xltm", "application/vnd.ms-excel.template.macroEnabled.main+xml")
    modes()
    ods_twins()
