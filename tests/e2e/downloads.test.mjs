// Exports in browser mode reach the user: the program saves into its own exports
// folder, and the browser downloads a copy under the same name with the same bytes.
// In headless Chromium against the real program.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import path from 'node:path';

import { journeysInOneBrowser, screenshot } from './browser.mjs';
import { hostPath } from './server.mjs';
import { expectAccessible } from './axe.mjs';

const CLASS = { Name: 'JHS 2B', Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' };
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };
const SCORES = ['StudentID,StudentName,ClassScore,ExamScore', 'JHS/01,Abena Owusu,30,50', 'JHS/02,Ɛkua Mensah,25,41'];
const DOWNLOADING = '; your browser is downloading a copy.';

async function setUpScoredClass(server) {
  const settings = await server.call('GetSettings');
  settings.Classes = [CLASS];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
  await server.call('CommitImport', SCORES.join('\n'), CLASS.Name, 'Mathematics', 'Setup', true);
}

/**
 * Clicks the button and answers the download it started and the file the status line
 * names, once that line says the file was saved and is being downloaded.
 */
async function exportAndDownload(page, button, status) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
  const line = page.locator(status);
  await line.filter({ hasText: DOWNLOADING }).waitFor();
  const text = await line.textContent();
  assert.match(text, /^Saved to .+; your browser is downloading a copy\.$/);
  assert.ok(!(await line.evaluate((el) => el.classList.contains('error'))), text);
  const saved = hostPath(text.slice('Saved to '.length, -DOWNLOADING.length));
  return { download, saved };
}

// The downloaded copy has the saved file's name and bytes; answers the copy's path.
async function assertSameFile(download, saved, exportsDir) {
  assert.equal(path.dirname(saved), exportsDir);
  assert.equal(download.suggestedFilename(), path.basename(saved));
  assert.equal(await download.failure(), null);
  const copy = await download.path();
  assert.ok((await readFile(copy)).equals(await readFile(saved)), `${path.basename(saved)}: the same bytes`);
  return copy;
}

describe('downloads in browser mode', () => {
  const journey = journeysInOneBrowser();

  test('an order of merit and score templates reach the browser as downloads', async () => {
    await journey(setUpScoredClass, async (page, server) => {
      const exportsDir = path.join(server.dataDir, 'exports');

      await page.click('.nav-item[data-view="reportcard"]');
      await page.locator('#rc-class').waitFor();
      const merit = await exportAndDownload(page, '[data-export="merit"]', '.rc-exports .status-message');
      assert.equal(path.basename(merit.saved), 'Order of Merit - JHS 2B - 2025-2026 Term 1.pdf');
      const meritCopy = await assertSameFile(merit.download, merit.saved, exportsDir);
      const info = execFileSync('pdfinfo', [meritCopy], { encoding: 'utf8' });
      assert.match(info, /^Pages:\s+1$/m);
      await screenshot(page, 'downloads-order-of-merit');

      const all = await exportAndDownload(page, '[data-export="allclasses"]', '.rc-exports .status-message');
      assert.equal(path.basename(all.saved), 'All Classes - 2025-2026 Term 1.zip');
      const allCopy = await assertSameFile(all.download, all.saved, exportsDir);
      const listing = execFileSync('unzip', ['-Z1', allCopy], { encoding: 'utf8' });
      assert.deepEqual(listing.trim().split('\n'), ['JHS 2B Report Cards - 2025-2026 Term 1.pdf']);
      await screenshot(page, 'downloads-all-classes');

      await page.click('.nav-item[data-view="import"]');
      for (const [key, ext] of [
        ['csv', '.csv'],
        ['xlsx', '.xlsx'],
      ]) {
        const template = await exportAndDownload(page, `button[data-download="${key}"]`, '.import-scores .status-message');
        assert.equal(path.extname(template.saved), ext);
        const copy = await assertSameFile(template.download, template.saved, exportsDir);
        if (key === 'csv') assert.match(await readFile(copy, 'utf8'), /Ɛkua Mensah/);
      }
      await screenshot(page, 'downloads-template');

      // The attendance panel offers the class's attendance template the same way.
      await page.click('.subtab[data-section="attendance"]');
      for (const [key, ext] of [
        ['attendance-csv', '.csv'],
        ['attendance-xlsx', '.xlsx'],
      ]) {
        const template = await exportAndDownload(page, `button[data-download="${key}"]`, '.import-attendance .status-message');
        assert.equal(path.extname(template.saved), ext);
        assert.match(path.basename(template.saved), /^JHS 2B Attendance - 2025-2026 Term 1\./);
        const copy = await assertSameFile(template.download, template.saved, exportsDir);
        if (ext === '.csv') assert.match(await readFile(copy, 'utf8'), /^\uFEFFStudentID,StudentName,DaysPresent,TotalSchoolDays\r\n.*Ɛkua Mensah/s);
      }
      await screenshot(page, 'downloads-attendance-template');
      await expectAccessible(page, 'Attendance with its templates');
    });
  });
});
