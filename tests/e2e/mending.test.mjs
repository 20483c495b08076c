// Mending in headless Chromium against the real program in browser mode: a sheet
// committed with a mistyped ID (a letter O for a zero) mended by a merge so every
// card's position and class size are right again; one mark corrected in the page
// changing the card; a term's dates corrected and a term made by mistake deleted.
// Each new screen is checked with axe.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile, readdir } from 'node:fs/promises';
import path from 'node:path';

import { journeysInOneBrowser, screenshot, waitForText } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { startServer } from './server.mjs';

const SAMPLES = path.resolve(import.meta.dirname, '../../../shared/samples');
const CLASS = 'JHS 2B';
const TERM = { AcademicYear: '2024/2025', Label: 'Third Term', VacationDate: '', ReopeningDate: '', Current: false };
const TERM_KEY = `${TERM.AcademicYear} ${TERM.Label}`;

// The sample class's score sheets: subject → CSV text.
async function sampleSheets() {
  const sheets = new Map();
  for (const name of (await readdir(SAMPLES)).sort()) {
    const match = /^JHS 2B - (.+)\.csv$/.exec(name);
    if (match && match[1] !== 'attendance') sheets.set(match[1].replace('Computing-ICT', 'Computing/ICT'), await readFile(path.join(SAMPLES, name), 'utf8'));
  }
  return sheets;
}

async function setUpSchool(server) {
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.Classes = [{ Name: CLASS, Level: 'JHS', ClassTeacherName: 'Mr. Emmanuel K. Tetteh', ClassTeacherSignaturePath: '' }];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', TERM_KEY);
  return settings;
}

// The class's results as the cards print them: ID → "position/size total".
async function cards(server) {
  const summary = await server.call('GetClassSummary', CLASS);
  return Object.fromEntries(summary.map((s) => [s.Student.ID, `${s.Position}/${s.ClassSize} ${s.TotalScore}`]));
}

async function importAll(server, sheets, by) {
  const subjects = new Set((await server.call('GetSettings')).LevelSubjects.find((l) => l.Level === 'JHS').Subjects);
  for (const [subject, text] of sheets) {
    assert.ok(subjects.has(subject), `${subject} is a JHS subject`);
    await server.call('CommitImport', text, CLASS, subject, by, false);
  }
}

async function openRoster(page) {
  await page.click('.nav-item[data-view="import"]');
  await page.click('.subtab[data-section="roster"]');
  await page.locator('.roster-table').waitFor();
}

describe('mending', () => {
  const journey = journeysInOneBrowser();

  test('a mistyped ID committed is merged into the right learner, and every card is right again', async () => {
    const sheets = await sampleSheets();
    // What the cards say when the sheets are right.
    const clean = await startServer();
    let want;
    try {
      await setUpSchool(clean);
      await importAll(clean, sheets, 'Mr. Tetteh');
      want = await cards(clean);
    } finally {
      await clean.stop();
    }
    assert.equal(Object.keys(want).length, 60);

    const setUp = async (server) => {
      await setUpSchool(server);
      const mistyped = new Map(sheets);
      mistyped.set('Mathematics', sheets.get('Mathematics').replace('AMJ/24/101,', 'AMJ/24/1O1,'));
      await importAll(server, mistyped, 'Mr. Tetteh');
      const wrong = await cards(server);
      assert.equal(Object.keys(wrong).length, 61, 'the mistyped ID made a learner of its own');
      assert.notDeepEqual(wrong, want);
    };
    await journey(setUp, async (page, server) => {
      await openRoster(page);
      await page.click('button[data-edit="AMJ/24/1O1"]');
      await page.click('#mend-merge');
      // The learner of the same name comes first among those to merge into.
      assert.equal(await page.locator('#mend-into option').nth(1).getAttribute('value'), 'AMJ/24/101');
      await page.selectOption('#mend-into', 'AMJ/24/101');
      await page.click('#mend-merge-check');
      await waitForText(
        page,
        '.mend-summary',
        'Ebo Daniel Agyeman (AMJ/24/1O1) has 1 mark and 0 term records; they go to Ebo Daniel Agyeman (AMJ/24/101), who keeps their own details and class. Then AMJ/24/1O1 is removed.',
      );
      await expectAccessible(page, "Import & Roster → a learner's merge");
      await screenshot(page, 'mending-merge');
      await page.click('#mend-merge-confirm');
      await waitForText(
        page,
        '.import-roster .status-message',
        'Merged Ebo Daniel Agyeman (AMJ/24/1O1) into Ebo Daniel Agyeman (AMJ/24/101): 1 mark and 0 term records moved.',
      );
      assert.equal(await page.locator('tr[data-student="AMJ/24/1O1"]').count(), 0);
      assert.equal(await page.locator('.roster-table tr[data-student]').count(), 60);

      assert.deepEqual(await cards(server), want, 'every position and class size as with the right sheet');
      const card = await server.call('GetReportCard', 'AMJ/24/101');
      assert.equal(card.Summary.Subjects.length, 10);
      assert.equal(`${card.Summary.Position}/${card.Summary.ClassSize} ${card.Summary.TotalScore}`, want['AMJ/24/101']);

      // The history says what was done; the day's mending made one backup first.
      await page.click('.subtab[data-section="scores"]');
      const what = await page.locator('.history-table tbody tr td:last-child').allTextContents();
      assert.equal(what[0].trim(), 'merged Ebo Daniel Agyeman (AMJ/24/1O1) into Ebo Daniel Agyeman (AMJ/24/101)');
      assert.deepEqual(
        (await server.call('ListBackups')).map((b) => b.Reason),
        ['before mending'],
      );
    });
  });

  test('a learner with marks of this term alone is removed once confirmed', async () => {
    const setUp = async (server) => {
      await setUpSchool(server);
      await server.call('CommitImport', 'StudentID,StudentName,ClassScore,ExamScore\nS1,Ama Mensah,30,50\nS2,Kofi Boateng,20,40\n', CLASS, 'Mathematics', '', false);
      await server.call('UpdateStudentDetails', { ID: 'S2', Name: 'Kofi Boateng', Class: CLASS, Sex: 'M', Age: 0, HouseSection: '', PhotoPath: '' });
    };
    await journey(setUp, async (page, server) => {
      await openRoster(page);
      await page.click('button[data-edit="S2"]');
      await page.click('#mend-remove');
      await waitForText(page, '#mend-remove-question', 'Remove Kofi Boateng (S2) and his 1 mark of this term?');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'mend-remove-confirm');
      await expectAccessible(page, "Import & Roster → a learner's removal");
      await screenshot(page, 'mending-remove');
      await page.click('#mend-remove-confirm');
      await waitForText(page, '.import-roster .status-message', 'Removed Kofi Boateng (S2).');
      assert.deepEqual(
        (await server.call('GetRoster', CLASS)).map((e) => e.Student.ID),
        ['S1'],
      );
    });
  });

  test('one mark corrected in the page changes the card', async () => {
    const setUp = async (server) => {
      await setUpSchool(server);
      const sheets = await sampleSheets();
      await server.call('CommitImport', sheets.get('Mathematics'), CLASS, 'Mathematics', 'Mr. Tetteh', false);
    };
    await journey(setUp, async (page, server) => {
      const before = await server.call('GetReportCard', 'AMJ/24/102');
      const maths = (card) => card.Summary.Subjects.find((s) => s.Subject === 'Mathematics');
      assert.deepEqual([maths(before).ClassScore, maths(before).ExamScore], [30, 36.5]);

      await openRoster(page);
      await page.selectOption('#marks-subject', 'Mathematics');
      await page.click('#marks-open');
      await page.locator('.mark-sheet-table').waitFor();
      assert.equal(await page.locator('.mark-sheet-table tbody tr').count(), 60);
      await expectAccessible(page, 'Import & Roster → a class\'s marks');
      await screenshot(page, 'mending-marks');

      const exam = (id) => page.locator(`tr:has(th:has-text("${id}")) .mark-cell[data-field="ExamScore"]`);
      assert.equal(await exam('AMJ/24/102').getAttribute('inputmode'), 'decimal');
      await exam('AMJ/24/102').fill('46.5');
      await exam('AMJ/24/102').press('Enter');
      const focused = await page.evaluate(() => [document.activeElement?.dataset.field, Number(document.activeElement?.dataset.row)]);
      const row = await exam('AMJ/24/102').getAttribute('data-row');
      assert.deepEqual(focused, ['ExamScore', Number(row) + 1], 'Enter moves down the column');
      await page.keyboard.press('ArrowUp');
      assert.equal(await page.evaluate(() => Number(document.activeElement?.dataset.row)), Number(row));

      // A mark over the maximum is refused with the import's words, and nothing is saved.
      await exam('AMJ/24/103').fill('61');
      await page.click('#marks-save');
      await waitForText(
        page,
        '.import-roster .status-message',
        'Could not save the marks: Nothing was saved: Ewurabena Bonsu (AMJ/24/103): ExamScore: 61 exceeds the configured maximum of 60.',
      );
      assert.equal(maths(await server.call('GetReportCard', 'AMJ/24/102')).ExamScore, 36.5);
      assert.equal(await exam('AMJ/24/103').getAttribute('aria-invalid'), 'true', 'the refused row is marked');
      assert.equal(await exam('AMJ/24/102').getAttribute('aria-invalid'), null);
      await expectAccessible(page, "Import & Roster → a class's marks refused");

      await exam('AMJ/24/103').fill('28');
      await page.fill('#marks-by', 'Mrs. Owusu');
      await page.click('#marks-save');
      await waitForText(page, '.import-roster .status-message', 'Saved 1 mark.');
      const after = await server.call('GetReportCard', 'AMJ/24/102');
      assert.deepEqual([maths(after).ClassScore, maths(after).ExamScore, maths(after).Total], [30, 46.5, 76.5]);
      const line = (await server.call('GetImportHistory'))[0];
      assert.deepEqual([line.Change, line.ImportedBy, line.RowCount], ['edited in the page', 'Mrs. Owusu', 1]);

      // Another subject drops the open sheet.
      await page.selectOption('#marks-subject', 'English Language');
      assert.equal(await page.locator('.mark-sheet-table').count(), 0);
    }, { expectedProblems: [/api\/call\/SaveMarks/] });
  });

  test("a term's dates are corrected and a term made by mistake is deleted", async () => {
    const setUp = async (server) => {
      await setUpSchool(server);
      await server.call('CreateTerm', { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false });
    };
    await journey(setUp, async (page, server) => {
      await page.click('.nav-item[data-view="settings"]');
      await page.click('.subtab[data-section="terms"]');
      const rows = page.locator('.term-row');
      await rows.first().waitFor();
      // Only the last term, not current, can be deleted.
      assert.equal(await page.locator('[data-delete-term]').count(), 1);
      assert.equal(await page.locator('[data-delete-term]').getAttribute('data-delete-term'), '2025-2026 Term 1');

      await rows.nth(0).locator('[data-edit-dates]').click();
      await page.fill('#edit-term-VacationDate', 'Jul 23, 2025');
      await page.fill('#edit-term-ReopeningDate', 'Sep 9, 2025');
      await expectAccessible(page, "Settings → a term's dates");
      await screenshot(page, 'mending-term-dates');
      await page.click('[data-action="save-term-dates"]');
      await page.locator('.terms-status .status-message', { hasText: `The dates of "${TERM_KEY}" are saved.` }).waitFor();
      const [first] = await server.call('ListTerms');
      assert.deepEqual([first.Key, first.VacationDate, first.ReopeningDate], [TERM_KEY, 'Jul 23, 2025', 'Sep 9, 2025']);

      await page.click('[data-delete-term]');
      await waitForText(page, '#term-delete-question', 'Delete 2025-2026 Term 1? It holds no marks.');
      await expectAccessible(page, 'Settings → a term deletion');
      await screenshot(page, 'mending-term-delete');
      await page.click('[data-action="confirm-delete-term"]');
      await page.locator('.terms-status .status-message', { hasText: 'Term "2025-2026 Term 1" deleted.' }).waitFor();
      assert.deepEqual(
        (await server.call('ListTerms')).map((t) => t.Key),
        [TERM_KEY],
      );
      assert.equal(await page.locator('[data-delete-term]').count(), 0, 'the current term is never offered');
    });
  });
});
