"""Fills in a workbook the program handed out, as a teacher's spreadsheet program would.

    fill_workbook.py inspect BOOK.xlsx
        prints JSON: [{"name", "hidden", "header", "ids"}] for each sheet, in order
        ("ids": the first column below the header).
    fill_workbook.py fill BOOK.xlsx OUT.xlsx < {"sheet": {"columns": [header, ...], "rows": {"StudentID": [value, ...]}}}
        writes each learner's values into the named columns of the learner's row
        (found by the StudentID column) and saves the result as OUT.xlsx.
"""

import json
import sys

import openpyxl


def inspect(path):
    book = openpyxl.load_workbook(path)
    sheets = []
    for ws in book.worksheets:
        rows = list(ws.iter_rows(values_only=True))
        header = [c for c in rows[0]] if rows else []
        ids = [r[0] for r in rows[1:] if r and r[0] is not None]
        sheets.append({"name": ws.title, "hidden": ws.sheet_state != "visible", "header": header, "ids": ids})
    json.dump(sheets, sys.stdout)


def fill(path, out, values):
    book = openpyxl.load_workbook(path)
    for name, entry in values.items():
        ws = book[name]
        header = [c.value for c in ws[1]]
        id_column = header.index("StudentID")
        columns = [header.index(c) for c in entry["columns"]]
        by_id = entry["rows"]
        seen = set()
        for row in ws.iter_rows(min_row=2):
            learner = row[id_column].value
            if learner in by_id:
                for column, value in zip(columns, by_id[learner]):
                    row[column].value = value
                seen.add(learner)
        missing = set(by_id) - seen
        if missing:
            sys.exit(f"{name}: no row for {sorted(missing)}")
    book.save(out)


if __name__ == "__main__":
    if sys.argv[1] == "inspect":
        inspect(sys.argv[2])
    elif sys.argv[1] == "fill":
        fill(sys.argv[2], sys.argv[3], json.load(sys.stdin))
    else:
        sys.exit(f"unknown command {sys.argv[1]}")
