// Learners' own details in headless Chromium against the real program in browser
// mode: a class enrolled from a class list before any marks, a learner added by
// hand, sex, age and house edited on the roster and printed on the card, unsaved
// edits guarded, and each screen checked with axe.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';

import { journeysInOneBrowser, screenshot, waitForText } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { hostPath } from './server.mjs';

const CLASS = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };

const csvCell = (value) => (/[",\n]/.test(String(value)) ? `"${String(value).replaceAll('"', '""')}"` : String(value));
const csv = (header, rows) => [header, ...rows.map((row) => row.map(csvCell).join(','))].join('\n') + '\n';
const classList = (rows) => csv('StudentID,StudentName,Sex,Age,HouseSection', rows);
const sheetFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });

const ENROLLED = [
  ['JHS/001', 'Abena Mensah', 'F', '13', 'Aggrey'],
  ['JHS/002', 'Kwame Boateng', 'M', '', 'Guggisberg'],
  ['JHS/003', 'Kojo <b>Antwi</b> & "Jnr"', '', '14', ''],
];

async function setUp(server) {
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.Classes = [CLASS('JHS 2B', 'JHS'), CLASS('Basic 4', 'Primary')];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
}

const texts = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent.trim()));
const details = (roster) =>
  Object.fromEntries(roster.map(({ Student: s }) => [s.ID, [s.Name, s.Class, s.Sex, s.Age, s.HouseSection]]));

describe('learners', () => {
  const journey = journeysInOneBrowser();

  test('a class list enrols a class; learners are added and edited by hand; the card shows their details', async () => {
    await journey(setUp, async (page, server) => {
      await page.click('.nav-item[data-view="import"]');
      await page.click('.subtab[data-section="classlist"]');
      const panel = page.locator('.import-classlist');
      await panel.locator('h2', { hasText: 'Import Class List' }).waitFor();
      assert.deepEqual(await texts(page, '.import-classlist button[data-download]'), [
        'Class list template (.xlsx)',
        'Class list template (.csv)',
      ]);
      await expectAccessible(page, 'Import & Roster → Class List');

      // A bad row first: its message shows as typed, and nothing is stored.
      const bad = [['JHS/009', '<img src=x onerror=alert(1)>', 'X', '200', ''], ...ENROLLED];
      await page.setInputFiles('#classlist-file', sheetFile('JHS 2B class list.csv', classList(bad)));
      await waitForText(page, '.import-classlist .file-name', 'JHS 2B class list.csv');
      await page.click('#classlist-preview');
      const note = panel.locator('.row-errors');
      await note.waitFor();
      assert.match(await note.textContent(), /failed validation:row 2:/);
      assert.equal(await panel.locator('.row-errors img').count(), 0, 'the sheet text is escaped');
      assert.equal(await page.locator('#classlist-commit').count(), 0, 'no import while a row fails');
      await expectAccessible(page, 'Import & Roster → Class List with row errors');
      await screenshot(page, 'roster-classlist-errors');
      assert.deepEqual(await server.call('GetRoster', 'JHS 2B'), []);

      // Fixed, it is committed in one go.
      await page.setInputFiles('#classlist-file', sheetFile('JHS 2B class list (fixed).csv', classList(ENROLLED)));
      await page.click('#classlist-preview');
      await panel.locator('.badge', { hasText: '3 new' }).waitFor();
      await page.click('#classlist-commit');
      await waitForText(page, '.import-classlist .status-message', 'Enrolled in JHS 2B: 3 added, 0 updated.');
      assert.deepEqual(details(await server.call('GetRoster', 'JHS 2B')), {
        'JHS/001': ['Abena Mensah', 'JHS 2B', 'F', 13, 'Aggrey'],
        'JHS/002': ['Kwame Boateng', 'JHS 2B', 'M', 0, 'Guggisberg'],
        'JHS/003': ['Kojo <b>Antwi</b> & "Jnr"', 'JHS 2B', '', 14, ''],
      });
      await screenshot(page, 'roster-classlist-enrolled');

      // The roster shows them with their details before any mark exists.
      await page.click('.subtab[data-section="roster"]');
      const row = (id) => page.locator(`.roster-table tr[data-student="${id}"]`);
      await row('JHS/001').waitFor();
      const facts = (id) => row(id).locator('.learner-facts');
      assert.deepEqual(await texts(page, '.roster-table .name-cell'), [
        'Abena MensahFemale · 13 yrs · Aggrey',
        'Kojo <b>Antwi</b> & "Jnr"14 yrs',
        'Kwame BoatengMale · Guggisberg',
      ]);
      assert.equal(await page.locator('.roster-table b').count(), 0, 'names are shown as typed');
      await expectAccessible(page, 'Import & Roster → Roster');

      // A learner added by hand; a refusal of the page's own comes before any call.
      await page.click('#add-learner');
      await page.locator('.new-learner').waitFor();
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'new-ID');
      await page.fill('#new-ID', 'JHS/004');
      await page.fill('#new-Name', 'Esi Owusu');
      await page.fill('#new-Age', '0');
      await waitForText(page, '[data-unsaved="learner"]', 'Unsaved changes');
      await page.click('#new-learner-save');
      // Said inside the form, the field at fault marked and given the keyboard.
      await waitForText(page, '.new-learner .form-problem', 'Age must be a whole number from 2 to 30, or left empty.');
      assert.equal(await page.getAttribute('#new-Age', 'aria-invalid'), 'true');
      assert.equal(await page.getAttribute('#new-Age', 'aria-describedby'), 'new-problem');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'new-Age');
      assert.equal(await page.getAttribute('#new-Name', 'aria-invalid'), null);
      await page.fill('#new-Age', '12');
      await page.selectOption('#new-Sex', 'F');
      await page.fill('#new-HouseSection', 'Aggrey');
      await expectAccessible(page, 'Import & Roster → Roster with the new learner form');
      await screenshot(page, 'roster-add-learner');
      await page.click('#new-learner-save');
      await waitForText(page, '.import-roster .status-message', 'Added Esi Owusu (JHS/004) to JHS 2B.');
      assert.equal(await page.locator('.new-learner').count(), 0);
      await row('JHS/004').waitFor();

      // Sex, age and house edited in the learner's form, which opens inline under the learner.
      await page.click('button[data-edit="JHS/002"]');
      await page.locator('.meta-form').waitFor();
      // The redraw keeps the keyboard on the button just pressed, now "Close".
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.edit), 'JHS/002');
      assert.deepEqual(
        await page.evaluate(() => [...document.querySelectorAll('.roster-table tbody > tr')].map((tr) => tr.className || tr.dataset.student)),
        ['JHS/001', 'JHS/004', 'JHS/003', 'editing', 'meta-form-row'],
        'the form sits under its learner and hides no row',
      );
      assert.equal(await page.inputValue('#meta-Name'), 'Kwame Boateng');
      assert.equal(await page.inputValue('#meta-Age'), '');
      assert.equal(await page.textContent('[data-unsaved="form"]'), '');
      await page.selectOption('#meta-Sex', '');
      await page.fill('#meta-Age', '14');
      await page.fill('#meta-HouseSection', 'Aggrey & "Co"');
      await waitForText(page, '[data-unsaved="form"]', 'Unsaved changes');
      await expectAccessible(page, "Import & Roster → Roster with a learner's form");
      await screenshot(page, 'roster-learner-form');

      // Switching class with that edit asks first; staying keeps it, leaving drops it.
      await page.selectOption('#roster-class', 'Basic 4');
      const dialog = page.locator('dialog.confirm-dialog');
      await dialog.waitFor();
      await screenshot(page, 'roster-unsaved-dialog');
      await dialog.locator('[data-answer="stay"]').click();
      await dialog.waitFor({ state: 'detached' });
      assert.equal(await page.inputValue('#roster-class'), 'JHS 2B');
      assert.equal(await page.evaluate(() => document.activeElement?.id), 'roster-class', 'focus goes back to the selector');
      assert.equal(await page.inputValue('#meta-Age'), '14');
      await page.click('#meta-save');
      await waitForText(page, '.import-roster .status-message', 'Saved details for JHS/002.');
      assert.equal(await page.locator('.meta-form').count(), 0, 'the form closes');
      assert.deepEqual(details(await server.call('GetRoster', 'JHS 2B'))['JHS/002'], ['Kwame Boateng', 'JHS 2B', '', 14, 'Aggrey & "Co"']);
      assert.equal(await facts('JHS/002').textContent(), '14 yrs · Aggrey & "Co"');

      await page.click('button[data-edit="JHS/001"]');
      await page.fill('#meta-Name', 'Abena Mensah-Ofori');
      await page.selectOption('#roster-class', 'Basic 4');
      await dialog.locator('[data-answer="leave"]').click();
      await page.locator('.import-roster .roster-empty').waitFor();
      assert.equal(details(await server.call('GetRoster', 'JHS 2B'))['JHS/001'][0], 'Abena Mensah', 'a left edit is not saved');

      // A score import afterwards leaves the details alone; only one core subject has marks.
      const english = csv(
        'StudentID,StudentName,ClassScore,ExamScore',
        ENROLLED.map(([id, name], i) => [id, name, 30 + i, 50 + i]),
      );
      await server.call('CommitImport', english, 'JHS 2B', 'English Language', 'Mr. Mensah', false);
      const after = details(await server.call('GetRoster', 'JHS 2B'));
      assert.deepEqual(after['JHS/001'], ['Abena Mensah', 'JHS 2B', 'F', 13, 'Aggrey']);
      assert.deepEqual(after['JHS/002'], ['Kwame Boateng', 'JHS 2B', '', 14, 'Aggrey & "Co"']);
      await page.selectOption('#roster-class', 'JHS 2B');
      await row('JHS/001').waitFor();
      const missingCore = 'No Mathematics, Integrated Science or Social Studies mark: the aggregate counts the other subjects only.';
      assert.equal(await row('JHS/001').locator('.core-warning').textContent(), missingCore);
      assert.equal(await row('JHS/004').locator('.core-warning').count(), 0, 'a learner without marks has no aggregate yet');
      await screenshot(page, 'roster-core-warning');

      // The report card shows sex and house (age is kept, not printed), and says what the aggregate leaves out.
      await page.click('.nav-item[data-view="reportcard"]');
      await page.locator('#report-card').waitFor();
      const pairs = async () =>
        Object.fromEntries(
          await page.locator('#report-card .rc-pair').evaluateAll((els) =>
            els.map((el) => [el.querySelector('.rc-label').textContent, el.querySelector('.rc-value').textContent]),
          ),
        );
      const first = await pairs();
      assert.deepEqual([first.Learner, first.Sex, first.Age, first['House/Section']], ['Abena Mensah', 'F', undefined, 'Aggrey']);
      assert.equal(await page.locator('.rc-core-warning').textContent(), missingCore);
      await expectAccessible(page, 'Report Card with a preview');
      await screenshot(page, 'roster-report-card');
      await page.selectOption('#rc-student', 'JHS/002');
      await page.locator('#report-card .rc-value', { hasText: 'Kwame Boateng' }).waitFor();
      const second = await pairs();
      assert.deepEqual([second.Sex, second.Age, second['House/Section']], ['—', undefined, 'Aggrey & "Co"']);

      await page.selectOption('#rc-student', 'JHS/001');
      await page.locator('#report-card .rc-value', { hasText: 'Abena Mensah' }).waitFor();
      await page.click('#rc-download');
      const status = page.locator('.rc-picker .status-message, .rc-exports .status-message').filter({ hasText: 'Saved to ' });
      await status.first().waitFor();
      const saved = hostPath((await status.first().textContent()).replace(/^Saved to /, '').replace(/; your browser.*$/, ''));
      const text = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' });
      assert.match(text, /Sex:\s+F\b/);
      assert.match(text, /House\/Section:\s+Aggrey/);
    },
    // A learner without marks has no report card to suggest remarks from; the form opens without them.
    { expectedProblems: [/status of 400.*GetReportCard/] });
  });
});
