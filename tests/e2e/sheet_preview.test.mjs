// A score sheet's preview in headless Chromium with the sample class: the rows it
// will write, the marks on file they replace, and its warnings — a mistyped ID, a
// file named for another subject — before anything is stored; and a class list's
// preview with the details it read.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';

import { journeysInOneBrowser, screenshot, waitForText } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { REPO } from './server.mjs';

const SAMPLES = path.resolve(REPO, '..', 'shared', 'samples');
const missing = existsSync(SAMPLES) ? false : `no sample class at ${SAMPLES}`;
const sample = (subject) => readFileSync(path.join(SAMPLES, `JHS 2B - ${subject}.csv`), 'utf8');

const CLASS = (Name) => ({ Name, Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };
const sheetFile = (name, text) => ({ name, mimeType: 'text/csv', buffer: Buffer.from(text) });
const texts = (page, selector) => page.locator(selector).evaluateAll((els) => els.map((el) => el.textContent.trim()));

// The sample class, its English marks already on file.
async function sampleSchool(server) {
  const settings = await server.call('GetSettings');
  // A school that is set up opens on Import & Roster.
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.School.LogoPath = '/nowhere/logo.png';
  settings.Classes = [CLASS('JHS 2B'), CLASS('JHS 2A')];
  await server.call('SaveSettings', settings);
  await server.call('CreateTerm', TERM);
  await server.call('SetCurrentTerm', `${TERM.AcademicYear} ${TERM.Label}`);
  await server.call('CommitImport', sample('English Language'), 'JHS 2B', 'English Language', 'Mr. Tetteh', false);
}

// The preview's rows, cell by cell.
const previewRows = (page) =>
  page.locator('.import-rows-table tbody tr').evaluateAll((rows) => rows.map((row) => [...row.cells].map((c) => c.textContent.trim())));

describe('A score sheet preview', { skip: missing }, () => {
  const journey = journeysInOneBrowser();

  test('a mistyped ID is warned of before it is stored', async () => {
    await journey(sampleSchool, async (page, server) => {
      await page.selectOption('#import-subject', 'Mathematics');
      const mistyped = sample('Mathematics').replace('AMJ/24/101,', 'AMJ/24/1O1,');
      await page.setInputFiles('#scores-file', sheetFile('JHS 2B - Mathematics.csv', mistyped));
      await page.click('#import-preview');
      await waitForText(page, '#import-commit', 'Import 60 marks');
      assert.deepEqual(await texts(page, '.import-warnings li'), [
        'AMJ/24/1O1 "Ebo Daniel Agyeman" is new, but Ebo Daniel Agyeman is on file as AMJ/24/101: a mistyped ID?',
      ]);
      const rows = await previewRows(page);
      assert.equal(rows.length, 60);
      assert.deepEqual(rows[0], ['AMJ/24/1O1', 'Ebo Daniel Agyeman new', '33', '50.5', '83.5']);
      assert.deepEqual(await texts(page, '.import-rows-table .badge'), ['new'], 'only the mistyped ID is new');
      await screenshot(page, 'preview-mistyped-id');
      await expectAccessible(page, 'Import Scores with a warned preview');
      // Nothing was stored by the preview.
      assert.equal((await server.call('GetRoster', 'JHS 2B')).length, 60);
    });
  });

  test('a sheet picked under another subject warns, its button chooses the file’s subject, and a changed choice drops the preview', async () => {
    await journey(sampleSchool, async (page, server) => {
      const previews = [];
      page.on('request', (req) => {
        if (req.url().includes('/api/call/PreviewImport')) previews.push(req.postDataJSON());
      });
      assert.equal(await page.locator('#import-subject').inputValue(), 'English Language');
      const maths = sample('Mathematics');
      await page.setInputFiles('#scores-file', sheetFile('JHS 2B - Mathematics.csv', maths));
      await page.click('#import-preview');
      await page.locator('#import-use-file-choice').waitFor();
      assert.deepEqual(await texts(page, '.import-warnings li'), [
        "The file's name says Mathematics; you chose English Language. Use JHS 2B · Mathematics",
      ]);
      // Under English the marks on file show beside the sheet's.
      await waitForText(page, '#import-commit', 'Import 0 marks, skip 60');
      assert.deepEqual((await previewRows(page))[0], ['AMJ/24/101', 'Ebo Daniel Agyeman', '34 → 33', '47 → 50.5', '81 → 83.5']);
      await screenshot(page, 'preview-other-subject');
      await expectAccessible(page, 'Import Scores with a file named for another subject');

      await page.click('#import-use-file-choice');
      await waitForText(page, '#import-commit', 'Import 60 marks');
      assert.equal(await page.locator('#import-subject').inputValue(), 'Mathematics');
      assert.equal(await page.locator('.import-warnings').count(), 0);
      assert.deepEqual(previews.at(-1), [maths, 'JHS 2B', 'Mathematics']);

      // Another subject or class drops the preview, so an import can only go where it was previewed.
      await page.selectOption('#import-subject', 'French');
      assert.equal(await page.locator('.import-rows-table').count(), 0);
      assert.equal(await page.locator('#import-commit').count(), 0);
      await page.selectOption('#import-subject', 'Mathematics');
      await page.click('#import-preview');
      await waitForText(page, '#import-commit', 'Import 60 marks');
      await page.selectOption('#import-class', 'JHS 2A');
      assert.equal(await page.locator('#import-commit').count(), 0);
      await page.click('#import-preview');
      await page.locator('#import-use-file-choice').waitFor();
      // The file's name first, then each learner the import would move out of JHS 2B.
      const warnings = await texts(page, '.import-warnings li');
      assert.deepEqual(warnings.slice(0, 2), [
        "The file's name says JHS 2B · Mathematics; you chose JHS 2A · English Language. Use JHS 2B · Mathematics",
        'Ebo Daniel Agyeman (AMJ/24/101) is in JHS 2B; importing moves them to JHS 2A.',
      ]);
      assert.equal(warnings.length, 61);
      await page.click('#import-use-file-choice');
      await waitForText(page, '#import-commit', 'Import 60 marks');
      assert.equal(await page.locator('#import-class').inputValue(), 'JHS 2B');
      await page.click('#import-commit');
      await waitForText(page, '.import-scores .status-message', 'Imported: 60 saved, 0 skipped.');
      const history = await server.call('GetImportHistory');
      assert.deepEqual([history[0].Class, history[0].Subject, history[0].RowCount], ['JHS 2B', 'Mathematics', 60]);
    });
  });

  test('a class list preview shows the sex, age and house it read', async () => {
    await journey(sampleSchool, async (page) => {
      await page.click('.subtab[data-section="classlist"]');
      await page.selectOption('#classlist-class', 'JHS 2A');
      const list = 'StudentID,StudentName,Sex,Age,HouseSection\nS1,Ama <i>Mensah</i>,Girl,12,Aggrey\nS2,Kofi Boateng,,,\n';
      await page.setInputFiles('#classlist-file', sheetFile('JHS 2A list.csv', list));
      await page.click('#classlist-preview');
      await page.locator('#classlist-commit').waitFor();
      const rows = await page
        .locator('.import-classlist .import-rows-table tbody tr')
        .evaluateAll((trs) => trs.map((tr) => [...tr.cells].map((c) => c.textContent.trim())));
      assert.deepEqual(rows, [
        ['S1', 'Ama <i>Mensah</i> new', 'F', '12', 'Aggrey'],
        ['S2', 'Kofi Boateng new', '—', '—', '—'],
      ]);
      await screenshot(page, 'preview-class-list');
      await expectAccessible(page, 'Class List with its preview');
    });
  });
});
