// Backups in headless Chromium against the real program in browser mode: classes
// imported and promoted through the page, then the backup taken before the
// promotion restored from the Settings view's Backups section.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { readFile } from 'node:fs/promises';

import { expectAccessible } from './axe.mjs';
import { journeysInOneBrowser, screenshot } from './browser.mjs';

const CLASS = (Name) => ({ Name, Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = { AcademicYear: '2024-2025', Label: 'Term 3', VacationDate: '', ReopeningDate: '', Current: false };

// Learners by class, with the promotion status their report cards record; one name carries markup.
const LEARNERS = {
  'JHS 1A': [
    ['S001', 'Kwame Mensah', 'Promoted'],
    ['S002', 'Akosua Boateng', 'Repeated'],
    ['S003', 'Yaw <b>Darko</b> & "Jnr"', 'Promoted'],
  ],
  'JHS 2A': [
    ['S101', 'Kofi Asante', 'Promoted'],
    ['S102', 'Efua Quaye', 'Promoted'],
  ],
};

const csvCell = (value) => (/[",\n]/.test(value) ? `"${value.replaceAll('"', '""')}"` : value);
const scoreSheet = (rows) =>
  ['StudentID,StudentName,ClassScore,ExamScore', ...rows.map(([id, name]) => `${id},${csvCell(name)},30,50`)].join('\n') + '\n';

const texts = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent.trim()));

// Shows the class on the roster and waits until it lists exactly these names (in its order, by name).
async function expectRoster(page, className, names) {
  await page.selectOption('#roster-class', className);
  const shown = () => texts(page, '.import-roster .roster-table tbody tr[data-student] .name-cell');
  try {
    await page.waitForFunction(
      ([cls, want]) =>
        document.querySelector('#roster-class')?.value === cls &&
        JSON.stringify([...document.querySelectorAll('.import-roster .roster-table tbody tr[data-student] .name-cell')].map((td) => td.textContent.trim())) ===
          JSON.stringify(want),
      [className, names],
      { timeout: 5_000 },
    );
  } catch {
    assert.deepEqual(await shown(), names, className);
  }
}

const sortedNames = (className) => LEARNERS[className].map(([, name]) => name).sort();

async function openSettingsTab(page, key) {
  await page.click('.nav-item[data-view="settings"]');
  await page.click(`.subtab[data-section="${key}"]`);
  await page.locator(`.tab-section[data-section="${key}"]`).waitFor({ state: 'visible' });
}

describe('backups', () => {
  const journey = journeysInOneBrowser();

  test('a promotion undone: the backup taken before it restored from the Backups section', async () => {
    const setup = async (server) => {
      const settings = await server.call('GetSettings');
      settings.School.Name = 'Asempa Methodist Junior High School';
      settings.Classes = ['JHS 1A', 'JHS 2A', 'JHS 3A'].map(CLASS);
      await server.call('SaveSettings', settings);
      await server.call('CreateTerm', TERM);
      await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
    };
    await journey(setup, async (page, server) => {
      // Each class's score sheet imported through Import & Roster.
      await page.click('.nav-item[data-view="import"]');
      for (const [className, rows] of Object.entries(LEARNERS)) {
        await page.selectOption('#import-class', className);
        await page.setInputFiles('#scores-file', {
          name: `${className} - Mathematics.csv`,
          mimeType: 'text/csv',
          buffer: Buffer.from(scoreSheet(rows)),
        });
        await page.click('#import-preview');
        await page.locator('#import-commit').waitFor();
        await page.click('#import-commit');
        await page.locator('.import-scores .status-message', { hasText: `Imported: ${rows.length} saved, 0 skipped.` }).waitFor();
        for (const [id, , status] of rows) await server.call('SaveStudentTermMeta', { StudentID: id, PromotionStatus: status });
      }

      // A fresh data folder has no backup yet; one made by hand shows at once.
      await openSettingsTab(page, 'backups');
      const section = page.locator('.tab-section[data-section="backups"]');
      assert.equal(await section.locator('.hint').last().textContent(), 'No backups yet.');
      await section.locator('[data-action="back-up-now"]').click();
      await section.locator('.status-message', { hasText: 'Backup made: ' }).waitFor();
      assert.deepEqual(await texts(page, '.backup-table tbody tr td:nth-child(2)'), ['By hand']);

      // The promotion: JHS 1A into JHS 2A, JHS 2A into JHS 3A.
      await openSettingsTab(page, 'promotion');
      await page.selectOption('[data-target-for="0"]', 'JHS 2A');
      await page.selectOption('[data-target-for="1"]', 'JHS 3A');
      await page.click('[data-action="preview-promotion"]');
      await page.locator('.promotion-preview').waitFor();
      await page.click('[data-action="confirm-promotion"]');
      const promotionStatus = page.locator('.tab-section[data-section="promotion"] .status-message');
      await promotionStatus.filter({ hasText: '4 promoted, 1 repeated, 0 skipped.' }).waitFor();
      const roster = async (cls) => (await server.call('GetRoster', cls)).map((e) => e.Student.ID).sort();
      assert.deepEqual(await roster('JHS 3A'), ['S101', 'S102']);

      // The list, newest first, has the backup the promotion made.
      await openSettingsTab(page, 'backups');
      const backups = await server.call('ListBackups');
      assert.deepEqual(
        backups.map((b) => b.Reason),
        ['before promotion', 'by hand'],
      );
      const rows = await page.locator('.backup-table tbody tr[data-backup]').evaluateAll((trs) =>
        trs.map((tr) => [tr.dataset.backup, ...[...tr.cells].slice(0, 3).map((td) => td.textContent.trim())]),
      );
      assert.deepEqual(
        rows.map(([name, , why]) => [name, why]),
        backups.map((b) => [b.Name, b.Reason === 'by hand' ? 'By hand' : 'Before promotion']),
      );
      for (const [, when, , size] of rows) {
        assert.match(when, /\d/, 'a date and time');
        assert.doesNotMatch(when, /T\d\d:/, 'in the local format, not as the service wrote it');
        assert.match(size, /^\d+(\.\d)? KB$/);
      }
      const beforePromotion = backups[0].Name;
      const row = page.locator(`.backup-table tr[data-backup="${beforePromotion}"]`);

      // Restore asks first; Cancel leaves everything as it is.
      await row.locator('[data-restore]').click();
      const question = page.locator('.restore-confirm .note');
      assert.match(await question.textContent(), /^Restore the backup of .+ \(Before promotion\)\? Everything entered since then is replaced/);
      await screenshot(page, 'settings-backups');
      await page.click('[data-action="cancel-restore"]');
      assert.equal(await page.locator('.restore-confirm').count(), 0);
      assert.deepEqual(await roster('JHS 1A'), ['S002']);

      // Confirmed: the page starts afresh over the restored data.
      await row.locator('[data-restore]').click();
      const reloaded = page.waitForEvent('load');
      await page.click('[data-action="confirm-restore"]');
      await reloaded;
      await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
      // It starts on the Backups section, saying what was restored.
      const status = page.locator('.tab-section[data-section="backups"].active .status-message');
      await status.filter({ hasText: 'Restored' }).waitFor();
      assert.match(await status.textContent(), /^Restored the backup of .+ \(Before promotion\)\.$/);

      // Every learner is back in the class they were in before the promotion.
      await page.click('.nav-item[data-view="import"]');
      await page.click('.subtab[data-section="roster"]');
      for (const className of ['JHS 1A', 'JHS 2A']) await expectRoster(page, className, sortedNames(className));
      await expectRoster(page, 'JHS 3A', []);

      // The state the restore replaced was backed up first.
      await openSettingsTab(page, 'backups');
      assert.deepEqual(await texts(page, '.backup-table tbody tr td:nth-child(2)'), ['Before restore', 'Before promotion', 'By hand']);
      await screenshot(page, 'settings-backups-restored');
    });
  });

  test('a copy saved to a file, downloaded, and restored from that file', async () => {
    const setup = async (server) => {
      const settings = await server.call('GetSettings');
      settings.School.Name = 'Asempa Methodist Junior High School';
      settings.Classes = ['JHS 1A', 'JHS 2A'].map(CLASS);
      await server.call('SaveSettings', settings);
    };
    await journey(setup, async (page, server) => {
      await openSettingsTab(page, 'backups');
      const section = page.locator('.tab-section[data-section="backups"]');
      await expectAccessible(page, 'Settings → backups');

      // With no backup yet, one is made and copied; the browser downloads the copy.
      const downloaded = page.waitForEvent('download');
      await section.locator('[data-action="save-backup-copy"]').click();
      const download = await downloaded;
      await section.locator('.status-message', { hasText: 'Saved to ' }).waitFor();
      const status = await section.locator('.status-message').textContent();
      assert.match(status, /^Saved to .+\.zip; your browser is downloading a copy\.$/);
      assert.match(download.suggestedFilename(), /^radaruv Ruro backup .+\.zip$/);
      const copy = await readFile(await download.path());
      assert.deepEqual(await texts(page, '.backup-table tbody tr td:nth-child(2)'), ['By hand']);
      await screenshot(page, 'settings-backups-copy');

      // The school changes after the copy.
      const changed = await server.call('GetSettings');
      changed.School.Name = 'Renamed School';
      changed.Classes = [CLASS('JHS 3A')];
      await server.call('SaveSettings', changed);

      // Restore from a file asks first; Cancel changes nothing.
      await section.locator('[data-action="restore-from-file"]').click();
      const question = section.locator('.file-restore-confirm .note');
      assert.match(await question.textContent(), /^Restore from a backup file\? Everything entered since that copy was made is replaced/);
      await expectAccessible(page, 'Settings → backups, restore from a file asked');
      await screenshot(page, 'settings-backups-restore-file');
      await section.locator('[data-action="cancel-file-restore"]').click();
      assert.equal(await section.locator('.file-restore-confirm').count(), 0);

      // A chooser closed without a file changes nothing either.
      await section.locator('[data-action="restore-from-file"]').click();
      let chooser = page.waitForEvent('filechooser');
      await section.locator('[data-action="confirm-file-restore"]').click();
      await (await chooser).setFiles([]);
      await section.locator('[data-action="restore-from-file"]:not([disabled])').waitFor();
      assert.equal((await server.call('GetSettings')).School.Name, 'Renamed School');

      // A file that is no backup is refused in the service's words, and changes nothing.
      await section.locator('[data-action="restore-from-file"]').click();
      chooser = page.waitForEvent('filechooser');
      await section.locator('[data-action="confirm-file-restore"]').click();
      await (await chooser).setFiles({ name: 'notes.zip', mimeType: 'application/zip', buffer: Buffer.from('not a zip') });
      await section.locator('.status-message.error', { hasText: 'Could not restore: ' }).waitFor();
      assert.equal((await server.call('GetSettings')).School.Name, 'Renamed School');

      // The copy chosen: the page starts afresh over its data.
      await section.locator('[data-action="restore-from-file"]').click();
      chooser = page.waitForEvent('filechooser');
      await section.locator('[data-action="confirm-file-restore"]').click();
      const reloaded = page.waitForEvent('load');
      await (await chooser).setFiles({ name: download.suggestedFilename(), mimeType: 'application/zip', buffer: copy });
      await reloaded;
      await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
      const restored = page.locator('.tab-section[data-section="backups"].active .status-message');
      await restored.filter({ hasText: 'Restored' }).waitFor();
      assert.equal(await restored.textContent(), 'Restored the data from the backup file.');
      const back = await server.call('GetSettings');
      assert.equal(back.School.Name, 'Asempa Methodist Junior High School');
      assert.deepEqual(
        back.Classes.map((c) => c.Name),
        ['JHS 1A', 'JHS 2A'],
      );
      assert.equal(await page.locator('#sidebar-school-name').textContent(), 'Asempa Methodist Junior High School');
      assert.equal((await texts(page, '.backup-table tbody tr td:nth-child(2)'))[0], 'Before restore');
    }, { expectedProblems: [/status of 400/] });
  });
});
