// The Import Scores panel's score files against a fake bridge: which operation a
// CSV, one sheet of a workbook or a whole workbook goes to and with what, the
// whole workbook's preview table and texts, and the template downloads.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { BridgeError } from '../../frontend/src/bridge.js';
import {
  WHOLE_WORKBOOK,
  commitScoreFile,
  downloadStatus,
  previewScoreFile,
  previewedText,
  readAttendanceFile,
  readScoreFile,
  unreadableStatus,
  workbookBlockedHint,
  workbookCommitText,
  workbookImportCaption,
  workbookPreviewTable,
  workbookSheetRows,
} from '../../frontend/src/workbook.js';

// Operations by name that record each call and answer from `answers` (a value, an
// error to reject with, or a function of the arguments).
function fakeBridge(answers = {}) {
  const calls = [];
  const ops = new Proxy(
    {},
    {
      get: (_, name) => async (...args) => {
        calls.push([name, ...args]);
        const answer = answers[name];
        if (answer instanceof Error) throw answer;
        return typeof answer === 'function' ? answer(...args) : answer;
      },
    },
  );
  return { ops, calls };
}

const XLSX_BYTES = Uint8Array.of(0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x06, 0x00, 0xff);
const XLSX_BASE64 = Buffer.from(XLSX_BYTES).toString('base64');

test('a chosen spreadsheet goes to the service as base64 for its sheets; any other file is read as CSV text', async () => {
  const cases = [
    { name: 'JHS 2B - Maths.csv', sheets: null, want: { kind: 'csv', name: 'JHS 2B - Maths.csv', text: 'StudentID\n' } },
    { name: 'marks.txt', sheets: null, want: { kind: 'csv', name: 'marks.txt', text: 'StudentID\n' } },
    {
      name: 'Mathematics.XLSX',
      sheets: ['Mathematics'],
      want: { kind: 'workbook', name: 'Mathematics.XLSX', base64: XLSX_BASE64, sheets: ['Mathematics'], sheet: 'Mathematics' },
    },
    {
      name: 'JHS 2B.xlsx',
      sheets: ['English Language', 'Mathematics', 'Attendance'],
      want: {
        kind: 'workbook',
        name: 'JHS 2B.xlsx',
        base64: XLSX_BASE64,
        sheets: ['English Language', 'Mathematics', 'Attendance'],
        sheet: WHOLE_WORKBOOK,
      },
    },
  ];
  for (const c of cases) {
    const { ops, calls } = fakeBridge({ ListWorkbookSheets: c.sheets });
    const body = c.want.kind === 'csv' ? 'StudentID\n' : XLSX_BYTES;
    assert.deepEqual(await readScoreFile(new File([body], c.name), ops), c.want, c.name);
    assert.deepEqual(calls, c.sheets ? [['ListWorkbookSheets', XLSX_BASE64]] : [], c.name);
  }
});

test('an attendance file is read as the text the attendance import takes: a CSV as it is, a workbook through the service', async () => {
  const { ops, calls } = fakeBridge({ ReadAttendanceWorkbook: 'StudentID,StudentName,DaysPresent,TotalSchoolDays\nS1,Ama,60,60\n' });
  assert.equal(await readAttendanceFile(new File(['StudentID,DaysPresent\n'], 'days.csv'), ops), 'StudentID,DaysPresent\n');
  assert.deepEqual(calls, []);
  assert.equal(
    await readAttendanceFile(new File([XLSX_BYTES], 'JHS 2B Attendance.xlsx'), ops),
    'StudentID,StudentName,DaysPresent,TotalSchoolDays\nS1,Ama,60,60\n',
  );
  assert.deepEqual(calls, [['ReadAttendanceWorkbook', XLSX_BASE64]]);
});

test('a file the service finds no workbook in is refused with its message, named as a workbook', async () => {
  const message = 'not an Excel workbook (.xlsx): an old .xls file? Save it as .xlsx in Excel';
  const { ops } = fakeBridge({ ListWorkbookSheets: new BridgeError(message) });
  const file = new File(['StudentID,StudentName\n'], 'marks.xlsx');
  await assert.rejects(readScoreFile(file, ops), (err) => {
    assert.deepEqual(unreadableStatus(file.name, err), { text: `Could not read that workbook: ${message}`, error: true });
    return true;
  });
  // A CSV keeps the CSV flow's wording.
  assert.deepEqual(unreadableStatus('marks.csv', new BridgeError('line 3: bare " in a field')), {
    text: 'Could not read that CSV: line 3: bare " in a field',
    error: true,
  });
});

test('previews and imports go to the operation of the source, with the arguments in order', async () => {
  const csv = { kind: 'csv', name: 'maths.csv', text: 'StudentID,StudentName,ClassScore,ExamScore\n' };
  const book = { kind: 'workbook', name: 'JHS 2B.xlsx', base64: XLSX_BASE64, sheets: ['Mathematics', 'French'] };
  const cases = [
    {
      name: 'a CSV sheet',
      source: csv,
      preview: ['PreviewImport', csv.text, 'JHS 2B', 'Mathematics'],
      commit: ['CommitImport', csv.text, 'JHS 2B', 'Mathematics', 'Mr. Mensah', true],
    },
    {
      name: 'a workbook of one sheet',
      source: { ...book, sheets: ['Sheet1'], sheet: 'Sheet1' },
      preview: ['PreviewWorkbookSheet', XLSX_BASE64, 'Sheet1', 'JHS 2B', 'Mathematics'],
      commit: ['CommitWorkbookSheet', XLSX_BASE64, 'Sheet1', 'JHS 2B', 'Mathematics', 'Mr. Mensah', true],
    },
    {
      // One sheet of several still imports for the subject chosen in the panel.
      name: 'one sheet chosen from several',
      source: { ...book, sheet: 'French' },
      preview: ['PreviewWorkbookSheet', XLSX_BASE64, 'French', 'JHS 2B', 'Mathematics'],
      commit: ['CommitWorkbookSheet', XLSX_BASE64, 'French', 'JHS 2B', 'Mathematics', 'Mr. Mensah', true],
    },
    {
      name: 'the whole workbook',
      source: { ...book, sheet: WHOLE_WORKBOOK },
      preview: ['PreviewClassWorkbook', XLSX_BASE64, 'JHS 2B'],
      commit: ['CommitClassWorkbook', XLSX_BASE64, 'JHS 2B', 'Mr. Mensah', true],
    },
  ];
  for (const c of cases) {
    const { ops, calls } = fakeBridge({ [c.preview[0]]: { answer: c.name }, [c.commit[0]]: { saved: c.name } });
    assert.deepEqual(await previewScoreFile(c.source, 'JHS 2B', 'Mathematics', ops), { answer: c.name }, c.name);
    assert.deepEqual(await commitScoreFile(c.source, 'JHS 2B', 'Mathematics', 'Mr. Mensah', true, ops), { saved: c.name });
    assert.deepEqual(calls, [c.preview, c.commit], c.name);
  }

  assert.equal(previewedText(csv), 'Previewed maths.csv.');
  assert.equal(previewedText({ ...book, sheet: WHOLE_WORKBOOK }), 'Previewed JHS 2B.xlsx.');
  assert.equal(previewedText({ ...book, sheet: 'French' }), 'Previewed JHS 2B.xlsx, sheet French.');
  assert.equal(previewedText({ ...book, sheets: ['Sheet1'], sheet: 'Sheet1' }), 'Previewed JHS 2B.xlsx.');
});

const sheet = (Sheet, Status, extra = {}) => ({
  Sheet,
  Subject: Status === 'scores' ? Sheet : '',
  Status,
  Error: '',
  ParseErrors: null,
  NewCount: 0,
  ConflictCount: 0,
  ConflictStudentIDs: null,
  ...extra,
});

// The cells of each row of the table, tags dropped and entities kept as written.
const tableRows = (html) =>
  [...html.matchAll(/<tr class="([^"]*)">([\s\S]*?)<\/tr>/g)].map(([, cls, row]) => ({
    cls,
    cells: [...row.matchAll(/<td[^>]*>([\s\S]*?)<\/td>/g)].map(([, cell]) => cell.replace(/<[^>]+>/g, '|').replace(/\|+/g, '|').replace(/^\||\|$/g, '')),
  }));

test('the whole workbook preview: one row per sheet saying what happens, with counts and problems', () => {
  const rowErrors = Array.from({ length: 12 }, (_, i) => `row ${i + 2}: ExamScore: 61 exceeds the configured maximum of 60`);
  const preview = {
    Sheets: [
      sheet('Mathematics', 'scores', { NewCount: 58, ConflictCount: 2 }),
      sheet('English Language', 'scores', { ParseErrors: rowErrors, NewCount: 48 }),
      sheet('French', 'not filled in'),
      sheet('Notes', 'no such subject'),
      sheet('Attendance', 'attendance', { NewCount: 60 }),
      sheet('Chart data', 'unreadable', { Error: 'cell D7: a formula without a saved value' }),
    ],
    ConflictCount: 2,
    Committable: false,
  };
  const rows = tableRows(workbookPreviewTable(preview));
  assert.deepEqual(rows, [
    { cls: 'sheet-row', cells: ['Mathematics', 'Mathematics', 'scores to import', '58', '2'] },
    { cls: 'sheet-row sheet-row--failed', cells: ['English Language', 'English Language', 'rows with errors — fix them first', '—', '—'] },
    {
      cls: 'sheet-problems',
      cells: [['12 row(s) failed validation:', ...rowErrors.slice(0, 10), '...and 2 more'].join('|')],
    },
    { cls: 'sheet-row sheet-row--left', cells: ['French', '—', 'not filled in — left alone', '—', '—'] },
    { cls: 'sheet-row sheet-row--left', cells: ['Notes', '—', 'no subject of this class has this name — left alone', '—', '—'] },
    { cls: 'sheet-row', cells: ['Attendance', '—', 'attendance to import', '60', '—'] },
    { cls: 'sheet-row sheet-row--failed', cells: ['Chart data', '—', 'cannot be read — fix it first', '—', '—'] },
    { cls: 'sheet-problems', cells: ['cell D7: a formula without a saved value'] },
  ]);
  assert.equal(workbookBlockedHint(preview), 'Nothing is imported while a sheet has errors: fix them in the workbook, save it and choose it again.');
  assert.equal(workbookImportCaption(preview), 'Import 2 sheet(s)');

  const committable = { ...preview, Sheets: [preview.Sheets[0], preview.Sheets[2], preview.Sheets[4]], Committable: true };
  assert.equal(workbookBlockedHint(committable), '');
  assert.equal(workbookImportCaption(committable), 'Import 2 sheet(s)');
  // A template handed back untouched: nothing fails, nothing to import.
  const untouched = { Sheets: [sheet('Mathematics', 'not filled in'), sheet('Attendance', 'not filled in')], ConflictCount: 0, Committable: false };
  assert.equal(workbookBlockedHint(untouched), 'Nothing to import: no sheet of this workbook is filled in for this class.');
  assert.equal(workbookImportCaption(untouched), 'Import workbook');
  assert.deepEqual(workbookSheetRows({ Sheets: null }), []);
});

test("the preview escapes every sheet name, subject and error from the file", () => {
  const preview = {
    Sheets: [
      sheet('<img src=x onerror=alert(1)>', 'no such subject'),
      sheet('R.M.E.', 'scores', { Subject: 'Creative Arts & Design', ParseErrors: ['row 3: StudentName "<b>Kojo</b>" is required'] }),
      sheet('Odd', 'unreadable', { Error: '<script>alert("x")</script>' }),
      sheet("Kofi's", 'strange status <i>'),
    ],
    ConflictCount: 0,
    Committable: false,
  };
  const html = workbookPreviewTable(preview);
  for (const raw of ['<img', '<b>', '<script', '<i>']) assert.ok(!html.includes(raw), `${raw} reaches the markup`);
  for (const escaped of [
    '&lt;img src=x onerror=alert(1)&gt;',
    'Creative Arts &amp; Design',
    'StudentName &quot;&lt;b&gt;Kojo&lt;/b&gt;&quot; is required',
    '&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;',
    'Kofi&#39;s',
    'strange status &lt;i&gt;',
  ]) {
    assert.ok(html.includes(escaped), escaped);
  }
});

test("the workbook's import says what each subject saved and skipped, then the attendance", () => {
  const cases = [
    {
      outcome: {
        Sheets: [
          { Sheet: 'Mathematics', Subject: 'Mathematics', Inserted: 58, Skipped: 2 },
          { Sheet: 'English', Subject: 'English Language', Inserted: 60, Skipped: 0 },
        ],
        AttendanceSaved: 60,
      },
      want: 'Imported the workbook: Mathematics 58 saved, 2 skipped; English Language 60 saved; attendance for 60 student(s).',
    },
    {
      outcome: { Sheets: [{ Sheet: 'French', Subject: 'French', Inserted: 0, Skipped: 5 }], AttendanceSaved: 0 },
      want: 'Imported the workbook: French 0 saved, 5 skipped.',
    },
    { outcome: { Sheets: null, AttendanceSaved: 31 }, want: 'Imported the workbook: attendance for 31 student(s).' },
    { outcome: { Sheets: [], AttendanceSaved: 0 }, want: 'Imported the workbook: nothing was saved.' },
  ];
  for (const c of cases) assert.equal(workbookCommitText(c.outcome), c.want);
});

test('downloads: the operation for each button, then where the file went, a cancel, or the failure', async () => {
  const buttons = [
    ['xlsx', ['DownloadScoreTemplate', 'JHS 2B', 'R.M.E.', 'xlsx'], 'template'],
    ['csv', ['DownloadScoreTemplate', 'JHS 2B', 'R.M.E.', 'csv'], 'template'],
    ['workbook', ['DownloadClassWorkbook', 'JHS 2B'], 'class workbook'],
    ['classlist-xlsx', ['DownloadClassListTemplate', 'JHS 2B', 'xlsx'], 'class list'],
    ['classlist-csv', ['DownloadClassListTemplate', 'JHS 2B', 'csv'], 'class list'],
    ['attendance-xlsx', ['DownloadAttendanceTemplate', 'JHS 2B', 'xlsx'], 'template'],
    ['attendance-csv', ['DownloadAttendanceTemplate', 'JHS 2B', 'csv'], 'template'],
  ];
  for (const [key, call, what] of buttons) {
    const answers = [
      { answer: '/data/exports/JHS 2B - R.M.E..xlsx', want: { text: 'Saved to /data/exports/JHS 2B - R.M.E..xlsx', error: false } },
      { answer: '', want: { text: 'Cancelled.', error: false } },
      {
        answer: new BridgeError('no current term is set; create and select one on the Settings screen first'),
        want: { text: `Could not make the ${what}: no current term is set; create and select one on the Settings screen first`, error: true },
      },
    ];
    for (const a of answers) {
      const { ops, calls } = fakeBridge({ [call[0]]: a.answer });
      assert.deepEqual(await downloadStatus(key, 'JHS 2B', 'R.M.E.', ops), a.want, `${key}: ${a.want.text}`);
      assert.deepEqual(calls, [call], key);
    }
  }
});
