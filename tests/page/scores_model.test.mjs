import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  fileNameChoice,
  importCaption,
  namedIn,
  previewRowsTable,
  warningsMarkup,
  workbookSheetsRows,
} from '../../frontend/src/views/import/scores_model.js';
import { normalizeSettings } from '../../frontend/src/settings_record.js';
import { cls, firstRunSettings } from './fixtures.mjs';

const JHS = ['English Language', 'Mathematics', 'Integrated Science', 'Science', 'Computing/ICT', 'R.M.E.'];
const settings = normalizeSettings({
  ...firstRunSettings(),
  LevelSubjects: [
    { Level: 'JHS', Subjects: JHS, CoreSubjects: null },
    { Level: 'Primary', Subjects: ['English Language', 'Numeracy'], CoreSubjects: null },
  ],
  Classes: [cls('JHS 2', 'JHS'), cls('JHS 2A', 'JHS'), cls('JHS 2B', 'JHS'), cls('Basic 4', 'Primary')],
});

test('a name is found in a file name in whole words, regardless of case and punctuation, the longest winning', () => {
  const cases = [
    ['JHS 2B - Mathematics.csv', JHS, 'Mathematics'],
    ['jhs 2b - MATHEMATICS.CSV', JHS, 'Mathematics'],
    ['JHS 2B - Computing-ICT.csv', JHS, 'Computing/ICT'],
    ['JHS 2B - R.M.E..csv', JHS, 'R.M.E.'],
    ['JHS 2B - Integrated Science.csv', JHS, 'Integrated Science'],
    ['JHS 2B - Science.csv', JHS, 'Science'],
    ['Mathematical marks.csv', JHS, null],
    ['JHS 2B - English (draft).csv', JHS, null],
    ['JHS 2B - Mathematics.csv', ['JHS 2', 'JHS 2A', 'JHS 2B'], 'JHS 2B'],
    ['JHS 2 - Mathematics.csv', ['JHS 2B', 'JHS 2', 'JHS 2A'], 'JHS 2'],
    ['JHS2B maths.csv', ['JHS 2', 'JHS 2B'], null],
    ['', JHS, null],
  ];
  for (const [file, names, want] of cases) assert.equal(namedIn(file, names), want, file);
});

test("the file's name against the class and subject chosen", () => {
  const cases = [
    { file: 'JHS 2B - Mathematics.csv', cls: 'JHS 2B', subject: 'Mathematics', want: null },
    { file: 'marks.csv', cls: 'JHS 2B', subject: 'Mathematics', want: null },
    {
      file: 'JHS 2B - Mathematics.csv',
      cls: 'JHS 2B',
      subject: 'English Language',
      want: {
        className: 'JHS 2B',
        subject: 'Mathematics',
        text: "The file's name says Mathematics; you chose English Language.",
        caption: 'Use JHS 2B · Mathematics',
      },
    },
    {
      file: 'JHS 2B - Mathematics.csv',
      cls: 'JHS 2A',
      subject: 'English Language',
      want: {
        className: 'JHS 2B',
        subject: 'Mathematics',
        text: "The file's name says JHS 2B · Mathematics; you chose JHS 2A · English Language.",
        caption: 'Use JHS 2B · Mathematics',
      },
    },
    {
      // The class alone differs: the subject chosen stays when the class has it, else its first.
      file: 'JHS 2B marks.csv',
      cls: 'JHS 2A',
      subject: 'Mathematics',
      want: { className: 'JHS 2B', subject: 'Mathematics', text: "The file's name says JHS 2B; you chose JHS 2A.", caption: 'Use JHS 2B · Mathematics' },
    },
    {
      file: 'JHS 2B marks.csv',
      cls: 'Basic 4',
      subject: 'Numeracy',
      want: { className: 'JHS 2B', subject: 'English Language', text: "The file's name says JHS 2B; you chose Basic 4.", caption: 'Use JHS 2B · English Language' },
    },
    // A whole workbook compares the class only.
    { file: 'JHS 2B - Mathematics.xlsx', cls: 'JHS 2B', subject: null, want: null },
    {
      file: 'JHS 2A workbook.xlsx',
      cls: 'JHS 2B',
      subject: null,
      want: { className: 'JHS 2A', subject: null, text: "The file's name says JHS 2A; you chose JHS 2B.", caption: 'Use JHS 2A' },
    },
  ];
  for (const c of cases) assert.deepEqual(fileNameChoice(c.file, settings, c.cls, c.subject), c.want, `${c.file} for ${c.cls} · ${c.subject}`);
});

test('the import button says what it writes and what it does with the marks on file', () => {
  const cases = [
    [{ NewCount: 60, ConflictCount: 0 }, false, 'Import 60 marks'],
    [{ NewCount: 1, ConflictCount: 0 }, false, 'Import 1 mark'],
    [{ NewCount: 57, ConflictCount: 3 }, false, 'Import 57 marks, skip 3'],
    [{ NewCount: 57, ConflictCount: 3 }, true, 'Import 57 marks, overwrite 3'],
  ];
  for (const [preview, overwrite, want] of cases) assert.equal(importCaption(preview, overwrite), want);
});

test('the rows show each mark, new learners marked, and a mark on file → the new one; texts escaped', () => {
  const html = previewRowsTable([
    { StudentID: 'S1', StudentName: 'Ama <b>', Mark: { ClassScore: 30, ExamScore: 50.5, Total: 80.5 }, NewLearner: true, OnFile: null },
    {
      StudentID: 'S2',
      StudentName: 'Kofi',
      Mark: { ClassScore: 30, ExamScore: 45, Total: 75 },
      NewLearner: false,
      OnFile: { ClassScore: 30, ExamScore: 40, Total: 70 },
    },
  ]);
  const cells = (row) => [...row.matchAll(/<td[^>]*>([\s\S]*?)<\/td>/g)].map((m) => m[1].replace(/<[^>]+>/g, '').replace(/\s+/g, ' ').trim());
  const rows = html.split('<tbody>')[1].split('</tr>').filter((r) => r.includes('<td')).map(cells);
  assert.deepEqual(rows, [
    ['S1', 'Ama &lt;b&gt; new', '30', '50.5', '80.5'],
    ['S2', 'Kofi', '30', '40 → 45', '70 → 75'],
  ]);
  assert.match(html, /<tr class="import-row--on-file"><td>S2/);
  assert.equal(previewRowsTable([]), '');
  const warnings = warningsMarkup([{ Kind: 'close ID', StudentID: 'X', Text: 'X <is> new' }], {
    text: "The file's name says Mathematics; you chose English Language.",
    caption: 'Use JHS 2B · Mathematics',
  });
  assert.match(warnings, /<li>The file&#39;s name says Mathematics; you chose English Language\. <button[^>]*id="import-use-file-choice">Use JHS 2B · Mathematics<\/button><\/li><li>X &lt;is&gt; new<\/li>/);
  assert.equal(warningsMarkup([], null), '');
});

test("a whole workbook folds each subject sheet's rows under its name; sheets with errors or nothing to import show none", () => {
  const row = { StudentID: 'S1', StudentName: 'Ama', Mark: { ClassScore: 30, ExamScore: 50, Total: 80 }, NewLearner: false, OnFile: null };
  const html = workbookSheetsRows([
    { Sheet: 'Maths', Subject: 'Mathematics', Status: 'scores', ParseErrors: null, Rows: [row, row] },
    { Sheet: 'English', Subject: 'English <Language>', Status: 'scores', ParseErrors: null, Rows: [row] },
    { Sheet: 'French', Subject: 'French', Status: 'scores', ParseErrors: ['row 2: StudentID is required'], Rows: [row] },
    { Sheet: 'Attendance', Subject: '', Status: 'attendance', ParseErrors: null, Rows: [] },
    { Sheet: 'R.M.E.', Subject: 'R.M.E.', Status: 'not filled in', ParseErrors: null, Rows: [] },
  ]);
  assert.deepEqual(
    [...html.matchAll(/<summary>([^<]*)<\/summary>/g)].map((m) => m[1]),
    ['Mathematics: 2 row(s)', 'English &lt;Language&gt;: 1 row(s)'],
  );
  assert.deepEqual([...html.matchAll(/data-scroll="([^"]*)"/g)].map((m) => m[1]), ['workbook-rows-0', 'workbook-rows-1']);
  assert.equal(workbookSheetsRows(null), '');
});
