// Import & Roster in headless Chromium against the real program in browser mode:
// a term's work from the first score sheet to the class's ratings, and the view
// before a term or a class exists.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { journeysInOneBrowser, screenshot, waitForText } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { JHS_SUBJECTS } from '../stress/school.mjs';

const CLASS = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });
// Term 3 is the promotion term, so the learner form also gets a suggested promotion status.
const TERM = { AcademicYear: '2025-2026', Label: 'Term 3', VacationDate: '', ReopeningDate: '', Current: false };

// Eight learners; one name carries markup and quotes, which must show as typed.
const LEARNERS = [
  ['ASM/2024/001', 'Abena Mensah'],
  ['ASM/2024/002', 'Kwame Boateng'],
  ['ASM/2024/003', 'Esi Owusu'],
  ['ASM/2024/004', 'Yaw Asante'],
  ['ASM/2024/005', 'Akosua Darko'],
  ['ASM/2024/006', 'Kofi Agyeman'],
  ['ASM/2024/007', 'Ama Serwaa Nkrumah-Osei Agyemang-Boakye Danquah-Ofori'],
  ['ASM/2024/008', 'Kojo <b>Antwi</b> & "Jnr"'],
];

const csvCell = (value) => (/[",\n]/.test(String(value)) ? `"${String(value).replaceAll('"', '""')}"` : String(value));
const csv = (header, rows) => [header, ...rows.map((row) => row.map(csvCell).join(','))].join('\n') + '\n';
const scoreSheet = (rows) => csv('StudentID,StudentName,ClassScore,ExamScore', rows);
const sheetFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });

// Learners n..m (1-based) with scores from a function of n.
const scoresFor = (from, to, score) =>
  LEARNERS.slice(from - 1, to).map(([id, name], i) => [id, name, ...score(from + i)]);

async function setUpSchool(server, classes) {
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.School.LogoPath = '/nowhere/logo.png';
  settings.Classes = classes;
  await server.call('SaveSettings', settings);
}

async function setUpTerm(server) {
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
}

const refusal = { status: 400, contentType: 'application/json', body: '{"error":"database is locked"}' };

const texts = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent.trim()));

// Holds every call of one operation until release(); seen collects their argument lists.
async function holdCalls(page, name) {
  let open;
  const gate = new Promise((resolve) => {
    open = resolve;
  });
  const seen = [];
  const passing = [];
  const pattern = `**/api/call/${name}`;
  await page.route(pattern, (route) => {
    seen.push(route.request().postDataJSON());
    const passed = gate.then(() => route.continue());
    passing.push(passed);
    return passed;
  });
  return {
    seen,
    async release() {
      open();
      await Promise.all(passing);
      await page.unroute(pattern);
    },
  };
}

describe('Import & Roster', () => {
  const journey = journeysInOneBrowser();

  test("a term's work: score sheets, attendance, the roster, a learner's details and the class's ratings", async () => {
    await journey(
      async (server) => {
        await setUpSchool(server, [CLASS('JHS 2B', 'JHS'), CLASS('Basic 4', 'Primary')]);
        await setUpTerm(server);
      },
      async (page, server) => {
        const commits = [];
        page.on('request', (req) => {
          if (req.url().includes('/api/call/CommitImport')) commits.push(req.postDataJSON());
        });

        // The view opens first, on its score import, for the first class and its first subject.
        assert.equal(await page.locator('#topbar-title').textContent(), 'Import & Roster');
        assert.deepEqual(await texts(page, '.subtab'), ['Import Scores', 'Attendance', 'Class List', 'Roster & Coverage']);
        assert.equal(await page.locator('.subtab.active').getAttribute('data-section'), 'scores');
        assert.equal(await page.locator('#import-class').inputValue(), 'JHS 2B');
        assert.equal(await page.locator('.import-scores .level-pill').textContent(), 'JHS');
        assert.deepEqual(await texts(page, '#import-subject option'), JHS_SUBJECTS);
        assert.equal(await page.locator('#import-subject').inputValue(), 'English Language');
        assert.equal(await page.locator('.import-history .hint').textContent(), 'No imports yet this term.');

        // Another class offers its own level's subjects, the first chosen; coming back does the same.
        await page.selectOption('#import-class', 'Basic 4');
        assert.equal(await page.locator('.import-scores .level-pill').textContent(), 'Primary');
        assert.equal(await page.locator('#import-subject').inputValue(), 'English Language');
        assert.equal(await page.locator('#import-subject option').count(), 9);
        await page.selectOption('#import-class', 'JHS 2B');
        assert.equal(await page.locator('#import-subject option').count(), 10);

        await page.click('#import-preview');
        await waitForText(page, '.import-scores .status-message', 'Choose a CSV file first.');
        assert.ok(await page.locator('.import-scores .status-message.error').isVisible());

        // A sheet with 13 failing rows: the first 10 messages, the rest counted, nothing to import.
        const failing = [
          ...Array.from({ length: 13 }, (_, i) => [`ASM/2024/1${String(i).padStart(2, '0')}`, `Learner ${i}`, 41 + i, 50]),
          ['ASM/2024/150', 'Good Row', 30, 50],
          ['ASM/2024/151', 'Another Good Row', 31, 51],
        ];
        await page.setInputFiles('#scores-file', sheetFile('JHS 2B - English (draft).csv', scoreSheet(failing)));
        await page.click('#import-preview');
        await waitForText(page, '.import-scores .status-message', 'Previewed JHS 2B - English (draft).csv.');
        assert.deepEqual(await texts(page, '.import-scores .row-errors > div'), [
          '13 row(s) failed validation:',
          ...Array.from({ length: 10 }, (_, i) => `row ${i + 2}: ClassScore: ${41 + i} exceeds the configured maximum of 40`),
          '...and 3 more',
        ]);
        assert.equal(await page.locator('#import-commit').count(), 0, 'no import button');
        assert.equal(await page.locator('input[name="import-conflicts"]').count(), 0);
        await screenshot(page, 'import-row-errors');
        await expectAccessible(page, 'Import & Roster → Import Scores with row errors');

        // A clean first sheet: no conflicts, no choice, and the import does not overwrite.
        await page.fill('#import-by', '  Mr. Mensah ');
        const englishA = scoreSheet(scoresFor(1, 6, (n) => [20 + n, 30 + 2 * n]));
        await page.setInputFiles('#scores-file', sheetFile('JHS 2B - English Language.csv', englishA));
        assert.equal(await page.locator('.row-errors').count(), 0, 'choosing a sheet drops the last preview');
        await page.click('#import-preview');
        await waitForText(page, '#import-commit', 'Import 6 marks');
        assert.deepEqual(await texts(page, '.import-scores .preview-row .badge'), ['6 new']);
        assert.equal(await page.locator('input[name="import-conflicts"]').count(), 0);
        await page.click('#import-commit');
        await waitForText(page, '.import-scores .status-message', 'Imported: 6 saved, 0 skipped.');
        assert.deepEqual(commits.at(-1), [englishA, 'JHS 2B', 'English Language', 'Mr. Mensah', false]);
        assert.equal(await page.locator('#import-commit').count(), 0, 'the sheet is dropped');
        assert.equal(await page.locator('#scores-file').inputValue(), '');

        // Four of the next six already have an English score: skip them first, then overwrite.
        const englishB = scoreSheet(scoresFor(3, 8, (n) => [30 + n, 40 + n]));
        await page.setInputFiles('#scores-file', sheetFile('JHS 2B - English Language (2).csv', englishB));
        await page.click('#import-preview');
        await waitForText(page, '#import-commit', 'Import 2 marks, skip 4');
        assert.deepEqual(await texts(page, '.import-scores .preview-row .badge'), ['2 new', '4 already on file']);
        const conflictLook = await page.locator('.badge--conflict').evaluate((el) => {
          const s = getComputedStyle(el);
          return [s.backgroundColor, s.color, s.borderTopColor];
        });
        assert.deepEqual(conflictLook, ['rgb(253, 236, 234)', 'rgb(179, 38, 30)', 'rgb(243, 196, 190)']);
        assert.deepEqual(await texts(page, '.conflict-choice label'), ['Skip the 4 already on file', 'Overwrite them']);
        assert.ok(await page.locator('input[name="import-conflicts"][value="skip"]').isChecked());
        await screenshot(page, 'import-conflicts');
        await expectAccessible(page, 'Import & Roster → Import Scores with conflicts');
        await page.click('#import-commit');
        await waitForText(page, '.import-scores .status-message', 'Imported: 2 saved, 4 skipped.');
        assert.equal(commits.at(-1)[4], false);

        await page.setInputFiles('#scores-file', sheetFile('JHS 2B - English Language (2).csv', englishB));
        await page.click('#import-preview');
        await waitForText(page, '.import-scores .badge--conflict', '6 already on file');
        assert.deepEqual(await texts(page, '.import-scores .preview-row .badge'), ['0 new', '6 already on file']);
        await page.check('input[name="import-conflicts"][value="overwrite"]');
        await waitForText(page, '#import-commit', 'Import 0 marks, overwrite 6');
        await page.click('#import-commit');
        await waitForText(page, '.import-scores .status-message', 'Imported: 6 saved, 0 skipped.');
        assert.equal(commits.at(-1)[4], true);

        // A second subject. The import button stays busy until the answer: a second press sends nothing.
        await page.selectOption('#import-subject', 'Mathematics');
        const maths = scoreSheet(scoresFor(1, 7, (n) => [25, 35 + n]));
        await page.setInputFiles('#scores-file', sheetFile('JHS 2B - Mathematics.csv', maths));
        await page.click('#import-preview');
        await waitForText(page, '#import-commit', 'Import 7 marks');
        // A refused commit is reported and keeps the sheet for another try.
        await page.route('**/api/call/CommitImport', (route) => route.fulfill(refusal), { times: 1 });
        await page.click('#import-commit');
        await waitForText(page, '.import-scores .status-message', 'Import failed: database is locked');
        assert.ok(await page.locator('.import-scores .status-message.error').isVisible());
        assert.equal(await page.locator('#import-commit').textContent(), 'Import 7 marks');
        const held = await holdCalls(page, 'CommitImport');
        await page.click('#import-commit');
        await page.locator('#import-commit:disabled').waitFor();
        await page.locator('#import-commit').dispatchEvent('click');
        await held.release();
        await waitForText(page, '.import-scores .status-message', 'Imported: 7 saved, 0 skipped.');
        assert.equal(held.seen.length, 1, 'one commit for two presses');
        assert.deepEqual(held.seen[0].slice(1, 3), ['JHS 2B', 'Mathematics']);

        // The history, newest first, with the trimmed importer's name and the browser's own date format.
        const history = await server.call('GetImportHistory');
        const historyRows = await page.locator('.history-table tbody tr').evaluateAll((rows) =>
          rows.map((row) => [...row.cells].map((cell) => cell.textContent.trim())),
        );
        const when = await page.evaluate(
          (stamps) => stamps.map((s) => new Date(s.replace(/(\.\d{3})\d+/, '$1')).toLocaleString()),
          history.map((b) => b.ImportedAt),
        );
        assert.deepEqual(
          historyRows,
          history.map((b, i) => [b.Class, b.Subject, b.ImportedBy, when[i], String(b.RowCount), 'Score sheet (CSV)']),
        );
        assert.deepEqual(
          historyRows.map((row) => [row[1], row[2], row[4]]),
          [
            ['Mathematics', 'Mr. Mensah', '7'],
            ['English Language', 'Mr. Mensah', '6'],
            ['English Language', 'Mr. Mensah', '2'],
          ],
        );

        // Attendance: a learner nobody imported yet blocks the sheet; without them it goes in.
        await page.click('.subtab[data-section="attendance"]');
        const attendance = LEARNERS.map(([id], i) => [id, 63 - i, 64]);
        const withStranger = csv('StudentID,DaysPresent,TotalSchoolDays', [...attendance, ['ASM/2024/099', 50, 64]]);
        await page.setInputFiles('#attendance-file', sheetFile('JHS 2B - attendance.csv', withStranger));
        await page.click('#attendance-preview');
        await waitForText(page, '.import-attendance .status-message', 'Previewed JHS 2B - attendance.csv.');
        assert.deepEqual(await texts(page, '.import-attendance .row-errors > div'), [
          '1 row(s) failed validation:',
          'ASM/2024/099: not a known student yet - import a subject score for them first, or add them to the roster',
        ]);
        assert.equal(await page.locator('#attendance-commit').count(), 0);
        await screenshot(page, 'import-attendance-unknown');
        await expectAccessible(page, 'Import & Roster → Attendance with row errors');
        // The advice leads to the roster's new learner form, and back without adding anyone.
        await page.click('#attendance-add-learner');
        await page.locator('.import-roster .new-learner').waitFor();
        assert.equal(await page.locator('.subtab.active').getAttribute('data-section'), 'roster');
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'new-ID');
        await page.click('#new-learner-cancel');
        assert.equal(await page.locator('.new-learner').count(), 0, 'an untouched form closes without asking');
        await page.click('.subtab[data-section="attendance"]');

        await page.setInputFiles('#attendance-file', sheetFile('attendance fixed.csv', csv('StudentID,DaysPresent,TotalSchoolDays', attendance)));
        await page.click('#attendance-preview');
        await waitForText(page, '#attendance-commit', 'Import 8 row(s)');
        assert.deepEqual(await texts(page, '.import-attendance .preview-row .badge'), ['8 ready']);
        await page.click('#attendance-commit');
        await waitForText(page, '.import-attendance .status-message', 'Imported attendance for 8 student(s).');

        // The roster: learners by name, their coverage against the level's subjects, and their results.
        await page.click('.subtab[data-section="roster"]');
        assert.equal(await page.locator('#roster-class').inputValue(), 'JHS 2B');
        const summary = await server.call('GetClassSummary', 'JHS 2B');
        const byId = new Map(summary.map((s) => [s.Student.ID, s]));
        const rows = await page.locator('.roster-table tbody tr[data-student]').evaluateAll((trs) =>
          trs.map((tr) => [...tr.cells].map((cell) => cell.textContent.trim())),
        );
        const sorted = [...LEARNERS].sort((a, b) => (a[1] < b[1] ? -1 : 1));
        const missingAfter = (have) => JHS_SUBJECTS.filter((s) => !have.includes(s)).join(', ');
        assert.deepEqual(
          rows,
          sorted.map(([id, name]) => {
            const s = byId.get(id);
            const have = id === 'ASM/2024/008' ? ['English Language'] : ['English Language', 'Mathematics'];
            const core = id === 'ASM/2024/008' ? 'Mathematics, Integrated Science or Social Studies' : 'Integrated Science or Social Studies';
            return [
              name,
              id,
              `${have.length} / 10 (${missingAfter(have)})No ${core} mark: the aggregate counts the other subjects only.`,
              String(s.TotalScore),
              String(s.AverageScore),
              `${s.Position} / 8`,
              s.OverallGrade,
              String(s.Aggregate),
              'Edit',
            ];
          }),
        );
        // English 21 + 32, Mathematics 25 + 36; learner 3's English is the overwritten 33 + 43.
        assert.equal(byId.get('ASM/2024/001').TotalScore, 114);
        assert.equal(byId.get('ASM/2024/003').TotalScore, 33 + 43 + 25 + 38);
        assert.equal(await page.locator('.roster-table b').count(), 0, 'names are shown as typed');
        // Long names and missing-subject lists wrap inside the panel rather than push columns out of sight.
        const overflow = await page.locator('.table-page').evaluateAll((boxes) =>
          boxes.filter((box) => box.getClientRects().length > 0).map((box) => box.scrollWidth - box.clientWidth),
        );
        assert.deepEqual(overflow, [0, 0], 'the roster and the class table fit their width');
        // They read in the page's own scroll, with their column names kept under the top of the window.
        const boxes = await page.locator('.table-page').evaluateAll((els) =>
          els.map((el) => [getComputedStyle(el).overflowY, getComputedStyle(el.querySelector('th')).position]),
        );
        assert.deepEqual(boxes, [['visible', 'sticky'], ['visible', 'sticky']]);
        // A name of ordinary length stays on one line.
        const nameLines = await page.locator('.roster-table tr[data-student="ASM/2024/002"] .name-cell').evaluate((td) => {
          const range = document.createRange();
          range.selectNodeContents(td);
          return range.getClientRects().length;
        });
        assert.equal(nameLines, 1, 'one line for "Kwame Boateng"');
        await screenshot(page, 'import-roster');
        await expectAccessible(page, 'Import & Roster → Roster');

        // A learner's form, pre-filled from the attendance and the suggestions, then saved.
        const card = await server.call('GetReportCard', 'ASM/2024/001');
        assert.equal(card.SuggestedPromotionStatus, 'Promoted');
        await page.click('button[data-edit="ASM/2024/001"]');
        await page.locator('.meta-form').waitFor();
        assert.equal(await page.locator('button[data-edit="ASM/2024/001"]').textContent(), 'Close');
        assert.equal(await page.locator('.meta-form-row td').getAttribute('colspan'), '9');
        assert.deepEqual(await texts(page, '.meta-form label'), [
          'Name',
          'Sex',
          'Age',
          'House/Section',
          'Days Present',
          'Total School Days',
          'Conduct',
          'Attitude',
          'Interest',
          'Promotion Status',
          "Class Teacher's Remark",
          "Headteacher's Remark",
          'Left the school',
        ]);
        const form = async () => ({
          days: await page.inputValue('#meta-DaysPresent'),
          total: await page.inputValue('#meta-TotalSchoolDays'),
          promotion: await page.inputValue('#meta-PromotionStatus'),
          teacher: await page.inputValue('#meta-ClassTeacherRemark'),
          head: await page.inputValue('#meta-HeadteacherRemark'),
        });
        assert.deepEqual(await form(), {
          days: '63',
          total: '64',
          promotion: 'Promoted',
          teacher: card.SuggestedClassTeacherRemark,
          head: card.SuggestedHeadteacherRemark,
        });
        assert.deepEqual(await texts(page, '#meta-Conduct option'), [
          '(not set)',
          'Excellent',
          'Very Good',
          'Good',
          'Satisfactory',
          'Needs Improvement',
          'Poor',
        ]);
        // A refused save leaves the form open with the user's edits, still unsaved.
        await page.fill('#meta-DaysPresent', '10');
        await waitForText(page, '[data-unsaved="form"]', 'Unsaved changes');
        await page.route('**/api/call/SaveStudentTermMeta', (route) => route.fulfill(refusal), { times: 1 });
        await page.click('#meta-save');
        await waitForText(page, '.meta-form .form-problem', 'Could not save: database is locked');
        assert.equal(await page.inputValue('#meta-DaysPresent'), '10');
        assert.equal(await page.inputValue('#meta-ClassTeacherRemark'), card.SuggestedClassTeacherRemark);
        assert.equal(await page.textContent('[data-unsaved="form"]'), 'Unsaved changes');

        await page.fill('#meta-DaysPresent', '62');
        await page.selectOption('#meta-Conduct', 'Very Good');
        await page.selectOption('#meta-Interest', 'Debate / Public Speaking');
        await screenshot(page, 'import-learner-form');
        await expectAccessible(page, "Import & Roster → Roster with a learner's form");
        await page.click('#meta-save');
        await waitForText(page, '.import-roster .status-message', 'Saved details for ASM/2024/001.');
        assert.equal(await page.locator('.meta-form').count(), 0, 'the form closes');
        assert.deepEqual(await server.call('GetStudentTermMeta', 'ASM/2024/001'), {
          StudentID: 'ASM/2024/001',
          TermKey: '2025-2026 Term 3',
          DaysPresent: 62,
          TotalSchoolDays: 64,
          Conduct: 'Very Good',
          Attitude: '',
          Interest: 'Debate / Public Speaking',
          ClassTeacherRemark: card.SuggestedClassTeacherRemark,
          HeadteacherRemark: card.SuggestedHeadteacherRemark,
          PromotionStatus: 'Promoted',
        });

        // The class table shows what the form saved, and "Save All" keeps it while rating another learner.
        const tableRow = (id) => `.disposition-table tr[data-student="${id}"]`;
        // The class table's rows are built as it comes into view, as a teacher scrolls to it.
        await page.locator('.disposition-table').scrollIntoViewIfNeeded();
        assert.equal(await page.inputValue(`${tableRow('ASM/2024/001')} select[data-disposition="Conduct"]`), 'Very Good');
        await page.selectOption(`${tableRow('ASM/2024/002')} select[data-disposition="Conduct"]`, 'Good');
        await page.selectOption(`${tableRow('ASM/2024/002')} select[data-disposition="Attitude"]`, 'Calm');
        await page.selectOption(`${tableRow('ASM/2024/002')} select[data-disposition="Interest"]`, 'Arts & Crafts');
        const saving = await holdCalls(page, 'BulkSaveDisposition');
        await page.click('#disposition-save');
        await waitForText(page, '#disposition-save', 'Saving…');
        assert.ok(await page.locator('#disposition-save').isDisabled());
        await page.locator('#disposition-save').dispatchEvent('click');
        await saving.release();
        await waitForText(page, '.import-disposition .status-message', 'Saved for 8 student(s).');
        assert.equal(await page.locator('#disposition-save').textContent(), 'Save All');
        assert.equal(saving.seen.length, 1, 'one save for two presses');
        assert.deepEqual(
          saving.seen[0][0].map((r) => r.StudentID),
          sorted.map(([id]) => id),
          'one record per learner, in roster order',
        );
        const first = await server.call('GetStudentTermMeta', 'ASM/2024/001');
        assert.deepEqual([first.Conduct, first.Interest, first.DaysPresent, first.PromotionStatus], [
          'Very Good',
          'Debate / Public Speaking',
          62,
          'Promoted',
        ]);
        const second = await server.call('GetStudentTermMeta', 'ASM/2024/002');
        assert.deepEqual([second.Conduct, second.Attitude, second.Interest], ['Good', 'Calm', 'Arts & Crafts']);
        await screenshot(page, 'import-class-table');
        await expectAccessible(page, 'Import & Roster → class table');

        // Another class has no learners yet; coming back reloads the stored ratings.
        await page.selectOption('#roster-class', 'Basic 4');
        await waitForText(page, '.import-roster .roster-empty', 'No students in this class yet - they appear here automatically after their first score import, a class list, or "+ Add learner".');
        assert.ok(await page.locator('#disposition-save').isDisabled());
        assert.equal(await page.locator('.import-roster .level-pill').textContent(), 'Primary');
        await page.selectOption('#roster-class', 'JHS 2B');
        await page.locator('.roster-table').waitFor();
        await page.locator('.disposition-table').scrollIntoViewIfNeeded();
        await page.locator(tableRow('ASM/2024/002')).waitFor();
        assert.equal(await page.inputValue(`${tableRow('ASM/2024/002')} select[data-disposition="Attitude"]`), 'Calm');
        assert.equal(await page.locator('.subtab.active').getAttribute('data-section'), 'roster');
      },
      { expectedProblems: [/status of 400/] },
    );
  });

  test('without a current term only the set-up panel shows; without a class nothing can be previewed', async () => {
    await journey(
      (server) => setUpSchool(server, [CLASS('JHS 2B', 'JHS')]),
      async (page) => {
        await page.click('.nav-item[data-view="import"]');
        const panel = page.locator('#tab-content .panel');
        await panel.locator('h2', { hasText: 'Set up a term to get started' }).waitFor();
        assert.equal(await panel.count(), 1);
        assert.equal(await page.locator('#tab-content .subtab').count(), 0);
        assert.deepEqual(await panel.locator('.hint strong').allTextContents(), ['Settings', 'Terms', 'Make current']);
        assert.equal(
          await panel.locator('.hint').textContent(),
          'Importing scores and viewing the roster both need a current term. Go to the Settings tab, scroll to Terms, ' +
            'create one (e.g. Academic Year "2025-2026", Term "Term 1"), then click Make current on it. Come back here afterwards.',
        );
      },
    );
    await journey(
      async (server) => {
        await setUpSchool(server, []);
        await setUpTerm(server);
      },
      async (page) => {
        await page.click('.nav-item[data-view="import"]');
        await page.locator('#import-preview').waitFor();
        assert.ok(await page.locator('#import-preview').isDisabled());
        assert.ok(await page.locator('#attendance-preview').isDisabled());
        assert.equal(await page.locator('#import-class option').count(), 0);
        assert.equal(await page.locator('#roster-class option').count(), 0);
        await page.click('.subtab[data-section="roster"]');
        assert.equal(
          await page.locator('.import-disposition .hint').first().textContent(),
          'Pick a value for each student in "the selected class" (see the Class selector above to switch class), ' +
            'then save the whole list at once. Existing attendance, remarks, and promotion status are left untouched.',
        );
      },
    );
  });
});
