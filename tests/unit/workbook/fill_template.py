"""Fills in a template the program wrote, as a teacher does in a spreadsheet program:
every empty mark of a learner gets one, except the third learner of the second sheet,
whose row is left as handed out (a script not yet marked).

Marks follow the row number r so a test can write the same sheet by hand:
  score sheets  ClassScore 20 + r/2, ExamScore 30 + 1.25 r
  attendance    DaysPresent 60 - r, TotalSchoolDays 60
Marks already on file stay as they are.

Usage: fill_template.py <template.xlsx> <filled.xlsx>
"""
import sys

import openpyxl

INDEX_SHEET = "radaruv Ruro"
LEFT_EMPTY = (1, 4)  # (sheet position, row): the third learner of the second sheet


def main():
    source, target = sys.argv[1], sys.argv[2]
    book = openpyxl.load_workbook(source)
    sheets = [ws for ws in book.worksheets if ws.title != INDEX_SHEET]
    for position, ws in enumerate(sheets):
        attendance = ws["C1"].value == "DaysPresent"
        for r in range(2, ws.max_row + 1):
            if ws.cell(r, 1).value in (None, "") or (position, r) == LEFT_EMPTY:
                continue
            first, second = (60 - r, 60) if attendance else (20 + r / 2, 30 + 1.25 * r)
            if ws.cell(r, 3).value is None:
                ws.cell(r, 3).value = first
            if ws.cell(r, 4).value is None:
                ws.cell(r, 4).value = second
    book.save(target)


if __name__ == "__main__":
    main()
