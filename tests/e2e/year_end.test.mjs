// The year end in headless Chromium against the real program in browser mode: the
// statuses each card suggests recorded in one step and committed, a JHS 3 class that
// completes basic school, and a learner who left the school, gone from the roster of
// the next term and listed under "Show learners who left".
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { expectAccessible } from './axe.mjs';
import { journeysInOneBrowser, openApp, screenshot } from './browser.mjs';

const CLASS = (Name) => ({ Name, Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = (AcademicYear, Label) => ({ AcademicYear, Label, VacationDate: '', ReopeningDate: '', Current: false });
const PROMOTION_TERM = '2024-2025 Term 3';

// Learners by class: [ID, name, class score, exam score]; the minimum average to promote is 40.
const MARKS = {
  'JHS 1A': [
    ['S001', 'Kwame Mensah', 30, 50],
    ['S002', 'Akosua <b>Boateng</b>', 10, 15],
    ['S003', 'Yaw Darko', 25, 40],
  ],
  'JHS 3A': [
    ['S301', 'Efua Quaye', 30, 45],
    ['S302', 'Kofi Asante', 20, 35],
  ],
};

async function setUp(server) {
  const settings = await server.call('GetSettings');
  settings.Classes = ['JHS 1A', 'JHS 2A', 'JHS 3A'].map(CLASS);
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM('2024-2025', 'Term 3'));
  await server.call('SetCurrentTerm', PROMOTION_TERM);
  for (const [cls, rows] of Object.entries(MARKS)) {
    const csv = ['StudentID,StudentName,ClassScore,ExamScore', ...rows.map(([id, name, c, e]) => `${id},"${name}",${c},${e}`)].join('\n');
    await server.call('CommitImport', csv, cls, 'Mathematics', 'Mr. Tetteh', false);
  }
  // One status is on file already and stays as it is.
  await server.call('SaveStudentTermMeta', { StudentID: 'S003', PromotionStatus: 'Repeated' });
}

async function openPromotion(page) {
  await page.click('.nav-item[data-view="settings"]');
  await page.click('.subtab[data-section="promotion"]');
  await page.locator('.tab-section[data-section="promotion"]').first().waitFor({ state: 'visible' });
}

const promotionStatus = (page) => page.locator('.tab-section[data-section="promotion"] .status-message');
const roster = async (server, cls) => (await server.call('GetRoster', cls)).map((e) => e.Student.ID);

describe('the year end', () => {
  const journey = journeysInOneBrowser();

  test('the statuses the cards suggest are recorded in one step, then committed', async () => {
    await journey(setUp, async (page, server) => {
      const cards = {};
      for (const id of ['S001', 'S002']) cards[id] = (await server.call('GetReportCard', id)).SuggestedPromotionStatus;
      assert.deepEqual(cards, { S001: 'Promoted', S002: 'Repeated' });

      await openPromotion(page);
      await page.selectOption('[data-target-for="0"]', 'JHS 2A');
      await page.click('[data-action="preview-promotion"]');
      const preview = page.locator('.promotion-preview');
      await preview.waitFor();
      assert.equal(await preview.locator('.note').textContent(), '0 to promote, 1 to repeat, 2 skipped (no promotion status recorded).');
      const record = page.locator('[data-action="record-suggested"]');
      assert.equal(await record.textContent(), 'Record the suggested statuses (2)');
      // An override chosen before recording stays.
      await page.selectOption('[data-override="S003"]', 'Promote');

      await record.click();
      const recorded = page.locator('.recorded-statuses');
      await recorded.waitFor();
      assert.equal(await recorded.locator('p').textContent(), 'Recorded the suggested status of 2 learners.');
      assert.deepEqual(await recorded.locator('li').allTextContents(), [
        'Akosua <b>Boateng</b> (JHS 1A): Repeated',
        'Kwame Mensah (JHS 1A): Promoted',
      ]);
      assert.equal(await preview.locator('.note').textContent(), '1 to promote, 2 to repeat, 0 skipped (no promotion status recorded).');
      assert.equal(await record.count(), 0, 'nothing is left to record');
      assert.equal(await page.inputValue('[data-override="S003"]'), 'Promote');
      await expectAccessible(page, 'Settings → promotion, suggested statuses recorded');
      await screenshot(page, 'year-end-recorded');
      // What is recorded is what each card prints.
      for (const [id, status] of Object.entries(cards)) {
        assert.equal((await server.call('GetStudentTermMeta', id)).PromotionStatus, status, id);
      }

      await page.click('[data-action="confirm-promotion"]');
      await promotionStatus(page).filter({ hasText: 'promoted' }).waitFor();
      assert.equal(await promotionStatus(page).textContent(), '2 promoted, 1 repeated, 0 skipped.');
      assert.deepEqual(await roster(server, 'JHS 1A'), ['S002']);
      assert.deepEqual((await roster(server, 'JHS 2A')).sort(), ['S001', 'S003']);
    });
  });

  test('outside the promotion term the cards suggest nothing, and nothing is offered', async () => {
    const setup = async (server) => {
      await setUp(server);
      await server.call('CreateTerm', TERM('2025-2026', 'Term 1'));
    };
    await journey(setup, async (page) => {
      await openPromotion(page);
      await page.selectOption('#promotion-source', '2025-2026 Term 1');
      await page.selectOption('[data-target-for="0"]', 'JHS 2A');
      await page.click('[data-action="preview-promotion"]');
      await page.locator('.promotion-preview').waitFor();
      assert.equal(await page.locator('[data-action="record-suggested"]').count(), 0);
    });
  });

  test('a JHS 3 class completes basic school', async () => {
    await journey(setUp, async (page, server) => {
      await openPromotion(page);
      assert.deepEqual(await page.locator('[data-target-for="2"] option').allTextContents(), [
        '— Not promoting this class —',
        '— Completed basic school —',
        'JHS 1A',
        'JHS 2A',
      ]);
      assert.deepEqual(await page.locator('[data-target-for="0"] option').allTextContents(), [
        '— Not promoting this class —',
        'JHS 2A',
        'JHS 3A',
        '— Completed basic school —',
      ]);
      await page.selectOption('[data-target-for="2"]', { label: '— Completed basic school —' });
      await page.click('[data-action="preview-promotion"]');
      const preview = page.locator('.promotion-preview');
      await preview.waitFor();
      assert.deepEqual(await preview.locator('.promotion-group h3').allTextContents(), ['JHS 3A → Completed basic school']);
      await page.click('[data-action="record-suggested"]');
      await page.locator('.recorded-statuses').waitFor();
      assert.equal(await preview.locator('.note').textContent(), '2 to promote, 0 to repeat, 0 skipped (no promotion status recorded).');
      await expectAccessible(page, 'Settings → promotion, a class completing');
      await screenshot(page, 'year-end-completed-preview');

      await page.click('[data-action="confirm-promotion"]');
      await promotionStatus(page).filter({ hasText: 'completed' }).waitFor();
      assert.equal(await promotionStatus(page).textContent(), '0 promoted, 2 completed basic school, 0 repeated, 0 skipped.');
      // The term on file keeps them; the next one does not.
      assert.deepEqual(await roster(server, 'JHS 3A'), ['S301', 'S302']);
      await server.call('CreateTerm', TERM('2025-2026', 'Term 1'));
      await server.call('SetCurrentTerm', '2025-2026 Term 1');
      assert.deepEqual(await roster(server, 'JHS 3A'), []);
      const leavers = await server.call('ListLeavers', 'JHS 3A');
      assert.deepEqual(
        leavers.map((l) => [l.Student.ID, l.Reason, l.InRoster]),
        [
          ['S301', 'Completed basic school', false],
          ['S302', 'Completed basic school', false],
        ],
      );
    });
  });

  test('a learner who left is gone from the next term’s roster and listed under the switch', async () => {
    await journey(setUp, async (page, server) => {
      await page.click('.nav-item[data-view="import"]');
      await page.click('.subtab[data-section="roster"]');
      await page.locator('.roster-table').waitFor();
      await page.click('button[data-edit="S001"]');
      await page.locator('#left-day').waitFor();
      // Without a day nothing is sent.
      await page.click('#left-save');
      const status = page.locator('.import-roster .status-message');
      assert.equal(await status.textContent(), 'Enter the day the learner left.');
      await page.fill('#left-day', '2025-03-02');
      await expectAccessible(page, 'Import & Roster → learner form with the leaving field');
      await page.click('#left-save');
      await status.filter({ hasText: 'Recorded that' }).waitFor();
      assert.equal(
        await status.textContent(),
        'Recorded that Kwame Mensah left the school on 2025-03-02. From the next term created, Kwame Mensah is in no roster.',
      );
      await page.locator('.left-school .note', { hasText: 'Left the school on 2025-03-02.' }).waitFor();
      // This term's roster and results are as they were.
      assert.deepEqual(await roster(server, 'JHS 1A'), ['S002', 'S001', 'S003']);
      assert.equal((await server.call('GetReportCard', 'S001')).Summary.Position, 1);

      await server.call('CreateTerm', TERM('2025-2026', 'Term 1'));
      await server.call('SetCurrentTerm', '2025-2026 Term 1');
      await openApp(page, server.url);
      await page.click('.nav-item[data-view="import"]');
      await page.click('.subtab[data-section="roster"]');
      await page.locator('.roster-table').waitFor();
      assert.deepEqual(await page.locator('.roster-table tbody tr[data-student]').evaluateAll((rows) => rows.map((r) => r.dataset.student)), [
        'S002',
        'S003',
      ]);
      await page.click('#show-leavers');
      const list = page.locator('.leavers-table');
      await list.waitFor();
      assert.deepEqual(await list.locator('tbody td').allTextContents(), ['Kwame Mensah', 'S001', 'Left the school on 2025-03-02']);
      await expectAccessible(page, 'Import & Roster → learners who left');
      await screenshot(page, 'year-end-leavers');
      // The switch stays on for another class, whose own list is read.
      await page.selectOption('#roster-class', 'JHS 3A');
      await page.locator('.leavers-empty', { hasText: 'No learner of this class has left the school.' }).waitFor();
    });
  });
});
