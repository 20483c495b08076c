// Excel workbooks on the Import Scores panel, in headless Chromium against the real
// program in browser mode: a class workbook downloaded from the page, filled in
// with openpyxl as a teacher's spreadsheet program would, previewed sheet by sheet
// and imported whole, until every learner has every subject.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, readFile } from 'node:fs/promises';
import path from 'node:path';

import { journeysInOneBrowser, screenshot } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { hostPath } from './server.mjs';
import { JHS_SUBJECTS } from '../stress/school.mjs';

const CLASS = { Name: 'JHS 2B', Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' };
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };
// Excel refuses "/" in a sheet name; the workbook names that sheet with "-".
const sheetOf = (subject) => subject.replaceAll('/', '-');

// Sixty learners, as many as the sample class.
const FIRST = ['Abena', 'Kwame', 'Esi', 'Yaw', 'Akosua', 'Kofi', 'Ama', 'Kojo', 'Efua', 'Kwabena', 'Adwoa', 'Kwaku'];
const LAST = ['Mensah', 'Boateng', 'Owusu', 'Asante', 'Darko'];
const LEARNERS = Array.from({ length: 60 }, (_, i) => [
  `ASM/2024/${String(i + 1).padStart(3, '0')}`,
  `${FIRST[i % FIRST.length]} ${LAST[Math.floor(i / FIRST.length)]}`,
]);
const IDS = LEARNERS.map(([id]) => id);

// The marks a teacher types: subject k, learner i; within the default maxima of 40 and 60.
const marks = (k, i) => [(i * 7 + k * 3) % 41, (i * 11 + k * 5) % 61];
const days = (i) => [64 - (i % 5), 64];

// Debian's openpyxl is installed for the system Python, which a pyenv shim may hide.
const PYTHON = existsSync('/usr/bin/python3') ? '/usr/bin/python3' : 'python3';
const FILL = path.join(path.dirname(new URL(import.meta.url).pathname), 'fill_workbook.py');
const inspectBook = (book) => JSON.parse(execFileSync(PYTHON, [FILL, 'inspect', book], { encoding: 'utf8' }));
const fillBook = (book, out, values) => execFileSync(PYTHON, [FILL, 'fill', book, out], { input: JSON.stringify(values) });

// Opens the workbook in LibreOffice Calc and saves it as .xlsx into dir, under the same name, with a profile of its own.
function saveInLibreOffice(book, dir) {
  const profile = path.join(dir, 'libreoffice-profile');
  execFileSync('soffice', [`-env:UserInstallation=file://${profile}`, '--headless', '--convert-to', 'xlsx', '--outdir', dir, book], {
    stdio: 'ignore',
    timeout: 120_000,
  });
  return path.join(dir, path.basename(book));
}

const csvCell = (value) => (/[",\n]/.test(String(value)) ? `"${String(value).replaceAll('"', '""')}"` : String(value));
const csv = (header, rows) => [header, ...rows.map((row) => row.map(csvCell).join(','))].join('\n') + '\n';

async function setUpClassWithRoster(server) {
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.Classes = [CLASS];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
  // The roster comes from a first English sheet, so the workbook's English sheet carries scores on file.
  const english = LEARNERS.map(([id, name], i) => [id, name, ...marks(20, i)]);
  await server.call('CommitImport', csv('StudentID,StudentName,ClassScore,ExamScore', english), 'JHS 2B', 'English Language', 'Setup', false);
}

async function waitForText(page, selector, text, timeout = 15_000) {
  try {
    await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.textContent.trim() === want, [selector, text], {
      timeout,
    });
  } catch {
    const got = await page.evaluate((sel) => document.querySelector(sel)?.textContent.trim() ?? null, selector);
    assert.fail(`${selector}: want ${JSON.stringify(text)}, got ${JSON.stringify(got)}`);
  }
}

const texts = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent.trim()));
const STATUS = '.import-scores .status-message';

// The saved path in a status line; browser mode adds that the browser downloads a copy.
const savedPath = (text) => text.replace(/^Saved to /, '').replace(/; your browser is downloading a copy\.$/, '');

// Presses a download button (the first of its key) and answers with the path of the file (ending in ext) the status line names.
// The status line must change first: the previous download's line may end in the same extension.
async function download(page, key, ext) {
  const before = await page.evaluate((sel) => document.querySelector(sel)?.textContent ?? '', STATUS);
  await page.locator(`button[data-download="${key}"]`).first().click();
  await page.waitForFunction(
    ([sel, end, previous]) => {
      const shown = document.querySelector(sel)?.textContent ?? '';
      const text = shown.replace(/; your browser is downloading a copy\.$/, '');
      return shown !== previous && text.startsWith('Saved to ') && text.endsWith(end);
    },
    [STATUS, ext, before],
  );
  return hostPath(savedPath(await page.locator(STATUS).textContent()));
}

// The table of sheets as [sheet, subject, what happens, new, on file] rows.
const sheetRows = (page) =>
  page.locator('.workbook-table tr.sheet-row').evaluateAll((rows) => rows.map((row) => [...row.cells].map((c) => c.textContent.trim())));

describe('Excel workbooks', () => {
  const journey = journeysInOneBrowser();

  test("a class workbook from the page, filled in, previewed and imported whole: every learner has every subject", async () => {
    await journey(setUpClassWithRoster, async (page, server) => {
      const exports = path.join(server.dataDir, 'exports');
      await page.click('.nav-item[data-view="import"]');
      assert.equal(await page.locator('label[for="scores-file"]').textContent(), 'CSV or Excel File');
      assert.deepEqual(await texts(page, '.import-scores button[data-download]'), [
        'Download Template (.xlsx)',
        'Download Template (.csv)',
        'Download Class Workbook',
        'Class list template (.xlsx)',
        'Class list template (.csv)',
      ]);

      // A file named .xlsx that is no workbook is refused with the service's reason.
      await page.setInputFiles('#scores-file', { name: 'marks.xlsx', mimeType: 'text/csv', buffer: Buffer.from('StudentID,StudentName\n') });
      await page.waitForFunction(() => /^Could not read that workbook: ./.test(document.querySelector('.import-scores .status-message')?.textContent));
      assert.ok(await page.locator(`${STATUS}.error`).isVisible());
      assert.equal(await page.locator('#scores-sheet').count(), 0);

      // The CSV template of the chosen subject lists the class with the scores on file.
      const template = await download(page, 'csv', '.csv');
      assert.equal(path.dirname(template), exports);
      const lines = (await readFile(template, 'utf8')).replace(/^\uFEFF/, '').trim().split(/\r?\n/);
      const unquote = (cell) => cell.replace(/^"(.*)"$/, '$1');
      assert.deepEqual(lines[0].split(',').map(unquote).slice(0, 4), ['StudentID', 'StudentName', 'ClassScore', 'ExamScore']);
      assert.deepEqual(lines.slice(1).map((line) => unquote(line.split(',')[0])).sort(), IDS);

      // The class list template beside them lists the class's learners with their details' columns.
      const list = await download(page, 'classlist-csv', '.csv');
      assert.equal(path.dirname(list), exports);
      const listLines = (await readFile(list, 'utf8')).replace(/^\uFEFF/, '').trim().split(/\r?\n/);
      assert.deepEqual(listLines[0].split(',').map(unquote), ['StudentID', 'StudentName', 'Sex', 'Age', 'HouseSection']);
      assert.deepEqual(listLines.slice(1).map((line) => unquote(line.split(',')[0])).sort(), IDS);

      // The class workbook: one sheet per subject of the level, then attendance; buttons wait while it is made.
      await page.route('**/api/call/DownloadClassWorkbook', async (route) => {
        await page.waitForFunction(() => document.querySelector('button[data-download="workbook"]')?.textContent === 'Generating…');
        assert.deepEqual(
          await page.locator('.import-scores button[data-download]').evaluateAll((bs) => bs.map((b) => b.disabled)),
          [true, true, true, true, true],
        );
        await route.continue();
      });
      const book = await download(page, 'workbook', '.xlsx');
      await page.unroute('**/api/call/DownloadClassWorkbook');
      assert.equal(path.dirname(book), exports);
      assert.equal(await page.locator('button[data-download="workbook"]').textContent(), 'Download Class Workbook');
      const sheets = inspectBook(book).filter((s) => !s.hidden);
      assert.deepEqual(
        sheets.map((s) => s.name),
        [...JHS_SUBJECTS.map(sheetOf), 'Attendance'],
      );
      for (const s of sheets) assert.deepEqual([...s.ids].sort(), IDS, s.name);

      // Filled in, with one mark over the maximum in Mathematics; English gets new marks over those on file.
      const filled = (mathsExamOfFirst) => {
        const values = {};
        JHS_SUBJECTS.forEach((subject, k) => {
          const rows = Object.fromEntries(IDS.map((id, i) => [id, marks(k, i)]));
          if (subject === 'Mathematics' && mathsExamOfFirst !== undefined) rows[IDS[0]] = [30, mathsExamOfFirst];
          values[sheetOf(subject)] = { columns: ['ClassScore', 'ExamScore'], rows };
        });
        values.Attendance = { columns: ['DaysPresent', 'TotalSchoolDays'], rows: Object.fromEntries(IDS.map((id, i) => [id, days(i)])) };
        return values;
      };
      const withError = path.join(server.dataDir, 'JHS 2B marks.xlsx');
      fillBook(book, withError, filled(75));

      await page.fill('#import-by', 'Mrs. Owusu');
      await page.setInputFiles('#scores-file', withError);
      await page.locator('#scores-sheet').waitFor();
      assert.deepEqual(await texts(page, '#scores-sheet option'), [
        'Whole workbook (every subject)',
        ...JHS_SUBJECTS.map(sheetOf),
        'Attendance',
      ]);
      assert.equal(await page.inputValue('#scores-sheet'), '');
      await page.click('#import-preview');
      await waitForText(page, STATUS, 'Previewed JHS 2B marks.xlsx.');
      const preview = (maths) =>
        JHS_SUBJECTS.map((subject) =>
          subject === 'Mathematics' && maths
            ? [sheetOf(subject), subject, maths, '—', '—']
            : subject === 'English Language'
              ? [subject, subject, 'scores to import', '0', '60']
              : [sheetOf(subject), subject, 'scores to import', '60', '0'],
        ).concat([['Attendance', '—', 'attendance to import', '60', '—']]);
      assert.deepEqual(await sheetRows(page), preview('rows with errors — fix them first'));
      const problems = await texts(page, '.workbook-table .sheet-problems .row-errors > div');
      assert.equal(problems[0], '1 row(s) failed validation:');
      assert.match(problems[1], /ExamScore: 75 exceeds the configured maximum of 60/);
      assert.equal(problems.length, 2);
      assert.equal(
        await page.locator('.workbook-blocked').textContent(),
        'Nothing is imported while a sheet has errors: fix them in the workbook, save it and choose it again.',
      );
      assert.ok(await page.locator('#import-commit').isDisabled());
      assert.equal(await page.locator('input[name="import-conflicts"]').count(), 0);
      await page.locator('.workbook-table').scrollIntoViewIfNeeded();
      await screenshot(page, 'workbook-preview-errors');
      await expectAccessible(page, 'Import Scores with a workbook preview with errors');

      // One sheet of several previews like a CSV sheet, for the subject chosen.
      await page.selectOption('#scores-sheet', 'French');
      assert.equal(await page.locator('.workbook-table').count(), 0, 'choosing a sheet drops the last preview');
      await page.selectOption('#import-subject', 'French');
      await page.click('#import-preview');
      await waitForText(page, STATUS, 'Previewed JHS 2B marks.xlsx, sheet French.');
      await waitForText(page, '#import-commit', 'Import 60 marks');
      assert.deepEqual(await texts(page, '.import-scores .preview-row .badge'), ['60 new']);

      // The corrected workbook, opened and saved again in LibreOffice, imported whole over the English marks on file.
      const typed = path.join(server.dataDir, 'typed', 'JHS 2B marks (fixed).xlsx');
      await mkdir(path.dirname(typed), { recursive: true });
      fillBook(book, typed, filled());
      const fixed = saveInLibreOffice(typed, server.dataDir);
      await page.setInputFiles('#scores-file', fixed);
      await page.locator('#scores-sheet').waitFor();
      await page.waitForFunction(() => document.querySelector('#scores-sheet')?.value === '');
      await page.click('#import-preview');
      await waitForText(page, STATUS, 'Previewed JHS 2B marks (fixed).xlsx.');
      assert.deepEqual(await sheetRows(page), preview());
      assert.equal(await page.locator('.workbook-table .sheet-problems').count(), 0);
      assert.equal(await page.locator('.workbook-blocked').count(), 0);
      assert.deepEqual(await texts(page, '.conflict-choice label'), ['Skip the 60 already on file', 'Overwrite them']);
      await page.check('input[name="import-conflicts"][value="overwrite"]');
      await waitForText(page, '#import-commit', 'Import 11 sheet(s)');
      assert.ok(await page.locator('#import-commit').isEnabled());
      await page.locator('#import-commit').scrollIntoViewIfNeeded();
      await screenshot(page, 'workbook-preview');
      await expectAccessible(page, 'Import Scores with a workbook preview');

      const commits = [];
      page.on('request', (req) => {
        if (req.url().includes('/api/call/CommitClassWorkbook')) commits.push(req.postDataJSON());
      });
      await page.click('#import-commit');
      const saved = JHS_SUBJECTS.map((subject) => `${subject} 60 saved`).join('; ');
      await waitForText(page, STATUS, `Imported the workbook: ${saved}; attendance for 60 student(s).`);
      assert.equal(commits.length, 1);
      assert.deepEqual(commits[0].slice(1), ['JHS 2B', 'Mrs. Owusu', true]);
      assert.deepEqual(Buffer.from(commits[0][0], 'base64'), await readFile(fixed));
      assert.equal(await page.inputValue('#scores-file'), '', 'the file is dropped');
      assert.equal(await page.locator('#scores-sheet').count(), 0);
      assert.equal(await page.locator('.workbook-table').count(), 0);
      await screenshot(page, 'workbook-imported');

      // The history lists each subject's batch; the roster shows every subject covered.
      const history = await page.locator('.history-table tbody tr').evaluateAll((rows) =>
        rows.map((row) => [row.cells[1].textContent.trim(), row.cells[2].textContent.trim(), row.cells[4].textContent.trim()]),
      );
      assert.deepEqual(
        history.filter(([, by]) => by === 'Mrs. Owusu').sort(),
        JHS_SUBJECTS.map((subject) => [subject, 'Mrs. Owusu', '60']).sort(),
      );
      await page.click('.subtab[data-section="roster"]');
      const coverage = await texts(page, '.roster-table tbody tr[data-student] .coverage-cell');
      assert.equal(coverage.length, 60);
      assert.deepEqual([...new Set(coverage)], ['10 / 10']);
      await screenshot(page, 'workbook-roster');

      // What was typed is what is stored: every mark, the overwritten English ones, and the days.
      const summary = await server.call('GetClassSummary', 'JHS 2B');
      assert.equal(summary.length, 60);
      for (const s of summary) {
        const i = IDS.indexOf(s.Student.ID);
        const bySubject = (a, b) => (a[0] < b[0] ? -1 : 1);
        assert.deepEqual(
          s.Subjects.map((r) => [r.Subject, r.ClassScore, r.ExamScore]).sort(bySubject),
          JHS_SUBJECTS.map((subject, k) => [subject, ...marks(k, i)]).sort(bySubject),
          s.Student.ID,
        );
      }
      for (const i of [0, 3, 59]) {
        const meta = await server.call('GetStudentTermMeta', IDS[i]);
        assert.deepEqual([meta.DaysPresent, meta.TotalSchoolDays], days(i), IDS[i]);
      }
    }, { expectedProblems: [/status of 400 .*\/api\/call\/ListWorkbookSheets$/] });
  });
});
