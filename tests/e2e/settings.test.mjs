// The Settings view in headless Chromium against the real program in browser
// mode: a school's first set-up from an empty data folder, and an end-of-year
// promotion over learners whose promotion statuses were recorded.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

import { expectAccessible } from './axe.mjs';
import { journeysInOneBrowser, screenshot } from './browser.mjs';
import { hostPath } from './server.mjs';
import { crestPng, signaturePng } from './pictures.mjs';

const SCHOOL = {
  Name: 'Asempa Methodist Junior High School',
  Motto: 'Knowledge, Discipline and Service',
  Address: 'P.O. Box AB 123, Abokobi, Accra',
  Phone: '030 296 1234',
  GESLine: 'Ghana Education Service - Ga East Municipal Education Directorate',
  HeadteacherName: 'Mrs. Gifty Ansah-Boateng',
};

const statusText = (page) => page.locator('.save-bar .status-message').textContent();
const unsavedShown = (page) => page.locator('.save-bar .unsaved-note').isVisible();
const TERM_1 = { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false };
const shownSections = (page) =>
  page
    .locator('.tab-section')
    .evaluateAll((sections) => [...new Set(sections.filter((s) => s.getClientRects().length > 0).map((s) => s.dataset.section))]);

// Opens the sub-tab and waits until its section shows.
async function openTab(page, key) {
  await page.click(`.subtab[data-section="${key}"]`);
  await page.locator(`.tab-section[data-section="${key}"]`).first().waitFor({ state: 'visible' });
}

// Opens the sub-tab and checks the screen with axe.
async function openAndCheck(page, key) {
  await openTab(page, key);
  await expectAccessible(page, `Settings → ${key}`);
}

// Presses a button that opens the file chooser and answers it with a picture.
async function choosePicture(page, button, name, buffer) {
  const chooser = page.waitForEvent('filechooser');
  await page.click(button);
  await (await chooser).setFiles({ name, mimeType: 'image/png', buffer });
}

describe('the Settings view in browser mode', () => {
  const journey = journeysInOneBrowser();

  test('first set-up: school, branding, classes, subjects, bands, saved; terms created; Get Started complete', async () => {
    await journey(
      async () => {},
      async (page, server) => {
        await page.locator('.progress-label').waitFor();
        await expectAccessible(page, 'Get Started');
        await page.click('.checklist-step[data-step="school"] button');
        await page.locator('#school-Name').waitFor();
        await expectAccessible(page, 'Settings → school');
        assert.deepEqual(await shownSections(page), ['school']);
        assert.equal(await page.inputValue('#school-Name'), 'Your School Name');
        for (const [field, value] of Object.entries(SCHOOL)) await page.fill(`#school-${field}`, value);
        await screenshot(page, 'settings-school');

        // Branding: a logo and the headteacher's signature go through the file chooser.
        await openAndCheck(page, 'branding');
        const logo = '.image-picker[data-image-slot="LogoPath"]';
        assert.equal(await page.locator(`${logo} .image-box`).textContent(), 'No image');
        assert.equal(await page.locator(`${logo} button.danger`).count(), 0, 'no "Remove" without an image');
        const crest = crestPng();
        await choosePicture(page, `${logo} [data-image-school]`, 'Crest.PNG', crest);
        await page.locator(`${logo} .image-box img`).waitFor();
        assert.equal(
          await page.locator(`${logo} .image-box img`).getAttribute('src'),
          `data:image/png;base64,${crest.toString('base64')}`,
        );
        const sigSlot = '.image-picker[data-image-slot="HeadteacherSignaturePath"]';
        await choosePicture(page, `${sigSlot} [data-image-school]`, 'signature.png', signaturePng());
        await page.locator(`${sigSlot} .image-box img`).waitFor();
        // A stamp chosen and removed again leaves the slot empty.
        const stamp = '.image-picker[data-image-slot="StampPath"]';
        await choosePicture(page, `${stamp} [data-image-school]`, 'stamp.png', crestPng(64));
        await page.locator(`${stamp} .image-box img`).waitFor();
        await page.click(`${stamp} button.danger`);
        assert.equal(await page.locator(`${stamp} .image-box`).textContent(), 'No image');
        // A second logo for the same slot shows at once, though it is stored under the same name.
        const newCrest = crestPng(80);
        await choosePicture(page, `${logo} [data-image-school]`, 'crest-2.png', newCrest);
        await page.waitForFunction(
          ([sel, want]) => document.querySelector(sel)?.getAttribute('src') === want,
          [`${logo} .image-box img`, `data:image/png;base64,${newCrest.toString('base64')}`],
        );
        await screenshot(page, 'settings-branding');

        // Classes: a JHS and a Primary class, each with a teacher; a signature for one.
        await openTab(page, 'classes');
        await page.click('[data-action="add-class"]');
        await page.click('[data-action="add-class"]');
        const row = (i) => `.class-row[data-class-row="${i}"]`;
        assert.equal(await page.inputValue(`${row(0)} .class-level`), 'JHS', 'a new class is JHS');
        assert.equal(await page.getAttribute(`${row(0)} .class-name`, 'placeholder'), 'Class name, e.g. JHS 2A');
        assert.deepEqual(await page.locator(`${row(0)} label`).allTextContents(), ['Class name', 'Level', 'Class teacher']);
        assert.ok(await page.locator(`${row(0)} label[for="class-0-ClassTeacherName"]`).isVisible(), 'each field is labelled on screen');
        await page.fill(`${row(0)} .class-name`, 'JHS 2B');
        await page.fill(`${row(0)} .class-teacher`, 'Mr. Emmanuel K. Tetteh');
        await page.fill(`${row(1)} .class-name`, 'Basic 4');
        await page.selectOption(`${row(1)} .class-level`, 'Primary');
        await page.fill(`${row(1)} .class-teacher`, 'Mrs. Abena Owusu');
        await choosePicture(page, `${row(0)} [data-image-class]`, 'tetteh.png', signaturePng());
        await page.locator(`${row(0)} .signature-thumb img`).waitFor();
        await expectAccessible(page, 'Settings → classes');
        // The redraw after the pick keeps what was typed.
        assert.equal(await page.inputValue(`${row(1)} .class-teacher`), 'Mrs. Abena Owusu');
        await screenshot(page, 'settings-classes');

        // Subjects: JHS gets a subject, a core subject renamed stays core, one removed.
        await openTab(page, 'subjects');
        assert.ok(await page.locator('.level-list[data-level="Kindergarten"]').isVisible(), 'Kindergarten opens first');
        await page.click('.subtab[data-section="JHS"]');
        const jhs = '.level-list[data-level="JHS"]';
        assert.ok(await page.locator(jhs).isVisible());
        assert.ok(!(await page.locator('.level-list[data-level="Kindergarten"]').isVisible()));
        const names = () => page.locator(`${jhs} input[type="text"]`).evaluateAll((els) => els.map((e) => e.value));
        const science = (await names()).indexOf('Integrated Science');
        assert.ok(await page.isChecked(`${jhs} [data-core-level][data-index="${science}"]`));
        await page.fill(`${jhs} input[data-index="${science}"][type="text"]`, 'General Science');
        await page.click(`${jhs} [data-remove-subject][data-index="${(await names()).indexOf('French')}"]`);
        await page.click(`${jhs} [data-add-subject]`);
        await page.locator(`${jhs} input[type="text"]`).last().fill('Physical Education');
        await expectAccessible(page, 'Settings → subjects');
        const renamed = (await names()).indexOf('General Science');
        assert.ok(await page.isChecked(`${jhs} [data-core-level][data-index="${renamed}"]`), 'the renamed subject stays core');
        assert.equal(await page.locator('.level-list[data-level="Primary"] [data-core-level]').count(), 0, 'only JHS has "Core"');
        await screenshot(page, 'settings-subjects');

        // Grading: a band added and removed in each system; the stanine band gets grade 10.
        await openAndCheck(page, 'grading');
        assert.deepEqual(await shownSections(page), ['grading']);
        assert.equal(await page.locator('.tab-section[data-section="grading"]:visible').count(), 3);
        for (const [list, count] of [
          ['FixedBands', 9],
          ['NaCCABands', 5],
          ['StanineBands', 9],
        ]) {
          const rows = page.locator(`table[data-bands="${list}"] tbody tr`);
          assert.equal(await rows.count(), count, list);
          await page.click(`[data-add-band="${list}"]`);
          assert.equal(await rows.count(), count + 1, list);
          if (list === 'StanineBands') assert.equal(await rows.last().locator('[data-field="Grade"]').inputValue(), '10');
          await rows.last().locator('button.danger').click();
          assert.equal(await rows.count(), count, list);
        }
        await page.fill('#class-score-max', '30');
        await page.fill('#exam-score-max', '70');
        await page.selectOption('#active-system', 'NaCCA Competency Levels');
        await page.evaluate(() => window.scrollTo(0, 0));
        await screenshot(page, 'settings-grading');
        await page.locator('table[data-bands="StanineBands"]').scrollIntoViewIfNeeded();
        await screenshot(page, 'settings-grading-stanine');
        await page.evaluate(() => window.scrollTo(0, 0));

        await page.click('[data-action="save"]');
        await page.locator('.save-bar .status-message', { hasText: 'Settings saved.' }).waitFor();
        assert.equal(await page.locator('#sidebar-school-name').textContent(), SCHOOL.Name);

        const saved = await server.call('GetSettings');
        assert.deepEqual({ ...saved.School, LogoPath: '', HeadteacherSignaturePath: '', StampPath: '' }, {
          ...SCHOOL,
          LogoPath: '',
          HeadteacherSignaturePath: '',
          StampPath: '',
        });
        assert.match(hostPath(saved.School.LogoPath), /assets\/logo\.png$/);
        assert.match(hostPath(saved.School.HeadteacherSignaturePath), /assets\/headteacher-signature\.png$/);
        assert.equal(saved.School.StampPath, '');
        assert.deepEqual(
          saved.Classes.map((c) => [c.Name, c.Level, c.ClassTeacherName, c.ClassTeacherSignaturePath !== '']),
          [
            ['JHS 2B', 'JHS', 'Mr. Emmanuel K. Tetteh', true],
            ['Basic 4', 'Primary', 'Mrs. Abena Owusu', false],
          ],
        );
        assert.match(hostPath(saved.Classes[0].ClassTeacherSignaturePath), /assets\/class-JHS_2B-signature\.png$/);
        const savedJhs = saved.LevelSubjects.find((l) => l.Level === 'JHS');
        assert.deepEqual(savedJhs.CoreSubjects, ['English Language', 'Mathematics', 'General Science', 'Social Studies']);
        assert.ok(!savedJhs.Subjects.includes('French'));
        assert.equal(savedJhs.Subjects.at(-1), 'Physical Education');
        assert.deepEqual(
          [saved.FixedBands.length, saved.NaCCABands.length, saved.StanineBands.length, saved.ClassScoreMax, saved.ExamScoreMax],
          [9, 5, 9, 30, 70],
        );
        assert.equal(saved.ActiveSystem, 'NaCCA Competency Levels');

        // Terms: a blank year is refused without a call; then two terms, the first made current.
        await openAndCheck(page, 'terms');
        assert.equal(await page.locator('.term-list .hint').textContent(), 'No terms yet. Create the first one below.');
        assert.ok(!(await page.locator('.save-bar').isVisible()), '"Save Settings" stands only with what it saves');
        await page.fill('#new-term-AcademicYear', '   ');
        await page.fill('#new-term-Label', 'Term 1');
        await page.click('[data-action="create-term"]');
        const termStatus = page.locator('.terms-status .status-message');
        assert.equal(await termStatus.textContent(), 'Academic year and term label are required to create a term.');
        assert.ok(await page.locator('.terms-status .status-message.error').isVisible());
        assert.equal(await page.inputValue('#new-term-Label'), 'Term 1', 'the fields keep their text');
        assert.equal(((await server.call('ListTerms')) ?? []).length, 0);

        // An unsaved edit survives the redraws of term creation.
        await openTab(page, 'grading');
        await page.fill('#promotion-min-average', '45');
        await openTab(page, 'terms');
        for (const [year, label, vacation, reopening] of [
          [' 2025-2026 ', 'Term 1', 'Dec 19, 2025 ', 'Jan 13, 2026'],
          ['2025-2026', 'Term 2', '', ''],
        ]) {
          await page.fill('#new-term-AcademicYear', year);
          await page.fill('#new-term-Label', label);
          await page.fill('#new-term-VacationDate', vacation);
          await page.fill('#new-term-ReopeningDate', reopening);
          await page.click('[data-action="create-term"]');
          await termStatus.filter({ hasText: `Term "2025-2026 ${label}" created.` }).waitFor();
          assert.equal(await page.inputValue('#new-term-Label'), '', 'the fields come back empty');
        }
        const terms = await server.call('ListTerms');
        assert.deepEqual(
          terms.map((t) => [t.Key, t.VacationDate, t.ReopeningDate]),
          [
            ['2025-2026 Term 1', 'Dec 19, 2025 ', 'Jan 13, 2026'],
            ['2025-2026 Term 2', '', ''],
          ],
        );
        const termRows = page.locator('.term-row');
        assert.deepEqual(await termRows.locator('.hint').allTextContents(), [
          'Vacation Dec 19, 2025  · Reopens Jan 13, 2026',
          'Vacation — · Reopens —',
        ]);
        assert.equal(await page.locator('.term-row .badge').count(), 0);
        await termRows.nth(0).locator('[data-make-current]').click();
        await termStatus.filter({ hasText: '"2025-2026 Term 1" is now the current term.' }).waitFor();
        assert.equal(await termRows.nth(0).locator('.badge').textContent(), 'Current');
        assert.equal(await termRows.nth(1).locator('[data-make-current]').textContent(), 'Make current');
        assert.equal(await page.locator('#sidebar-term-chip').textContent(), '2025-2026 Term 1');
        assert.equal((await server.call('CurrentTerm')).Key, '2025-2026 Term 1');
        await screenshot(page, 'settings-terms');

        await openTab(page, 'grading');
        assert.equal(await page.inputValue('#promotion-min-average'), '45', 'the unsaved edit is still there');
        assert.ok(await page.locator('.save-bar').isVisible());
        assert.equal(await statusText(page), '', "the terms' outcome stays in their section");
        await openAndCheck(page, 'promotion');
        assert.equal(await page.inputValue('#promotion-source'), '2025-2026 Term 1', 'the current term is the source');
        await openAndCheck(page, 'backups');
        await screenshot(page, 'settings-promotion-empty');

        // Saved, the edit leaves nothing unsaved behind.
        await openTab(page, 'grading');
        assert.ok(await unsavedShown(page));
        await page.click('[data-action="save"]');
        await page.locator('.save-bar .status-message', { hasText: 'Settings saved.' }).waitFor();
        assert.ok(!(await unsavedShown(page)));
        assert.equal((await server.call('GetSettings')).PromotionMinAverage, 45);

        // Get Started, still offered in this run, is now complete.
        await page.click('.nav-item[data-view="getstarted"]');
        await page.locator('.progress-label', { hasText: '100% complete' }).waitFor();
        assert.equal(await page.locator('.checklist-step.done').count(), 5);
        assert.equal(await page.getAttribute('[role="progressbar"]', 'aria-valuenow'), '100');
        await expectAccessible(page, 'Get Started, complete');
      },
    );
  });

  test('mistakes are explained before any call; unsaved edits are shown, kept, and asked about on leaving', async () => {
    await journey(
      async (server) => {
        const settings = await server.call('GetSettings');
        settings.Classes = [{ Name: 'JHS 2B', Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' }];
        await server.call('SaveSettings', settings);
        await server.call('CreateTerm', TERM_1);
      },
      async (page, server) => {
        const saves = [];
        page.on('request', (req) => {
          if (req.url().includes('/api/call/SaveSettings') || req.url().includes('/api/call/CreateTerm')) saves.push(req.url());
        });
        await page.click('.nav-item[data-view="settings"]');
        await page.locator('#school-Name').waitFor();
        assert.ok(!(await unsavedShown(page)), 'nothing unsaved on opening');

        // A repeated class name and a nameless class: said in plain words, nothing sent.
        await openTab(page, 'classes');
        // By keyboard: the redraw keeps the focus on the button pressed.
        await page.focus('[data-action="add-class"]');
        await page.keyboard.press('Enter');
        await page.locator('.class-row[data-class-row="1"]').waitFor();
        assert.equal(await page.evaluate(() => document.activeElement?.dataset.action), 'add-class', 'focus stays on "+ Add class"');
        assert.ok(await unsavedShown(page), 'a new class is unsaved');
        assert.equal(await page.locator('.save-bar .unsaved-note').textContent(), 'Unsaved changes');
        await page.click('[data-action="save"]');
        assert.equal(await statusText(page), 'A class has no name; give it one or remove it.');
        await page.fill('.class-row[data-class-row="1"] .class-name', 'JHS 2B ');
        await page.click('[data-action="save"]');
        assert.equal(await statusText(page), 'Two classes are named "JHS 2B"; give each class its own name.');
        assert.ok(await page.locator('.save-bar .status-message.error').isVisible());
        await screenshot(page, 'settings-repeated-class');

        // Mending the name takes the explanation away; nothing stale stays on the save bar.
        await page.fill('.class-row[data-class-row="1"] .class-name', 'JHS 2C');
        assert.equal(await statusText(page), '', 'the mended mistake is no longer shown');

        // A nameless subject, found from another section: the view opens the level it is in.
        await openTab(page, 'subjects');
        await page.click('.subtab[data-section="Primary"]');
        await page.click('.level-list[data-level="Primary"] [data-add-subject]');
        await openTab(page, 'school');
        await page.click('[data-action="save"]');
        assert.equal(await statusText(page), 'A Primary subject has no name; give it one or remove it.');
        assert.ok(await page.locator('.level-list[data-level="Primary"]').isVisible(), 'the subject to fix shows');
        assert.deepEqual(saves, [], 'no call was made');
        assert.deepEqual((await server.call('GetSettings')).Classes.map((c) => c.Name), ['JHS 2B']);

        // Undoing the edits leaves nothing unsaved.
        await page.locator('.level-list[data-level="Primary"] [data-remove-subject]').last().click();
        await openTab(page, 'classes');
        await page.click('.class-row[data-class-row="1"] [data-remove-class]');
        assert.ok(!(await unsavedShown(page)), 'back as stored');

        // An edit, then saved: clean again.
        await page.fill('.class-row[data-class-row="0"] .class-teacher', 'Mr. Emmanuel K. Tetteh');
        assert.ok(await unsavedShown(page));
        await page.click('[data-action="save"]');
        await page.locator('.save-bar .status-message', { hasText: 'Settings saved.' }).waitFor();
        assert.ok(!(await unsavedShown(page)), 'saved is clean');
        assert.equal((await server.call('GetSettings')).Classes[0].ClassTeacherName, 'Mr. Emmanuel K. Tetteh');

        // A term already on file is refused without a call; a "Third Term" is warned about, not refused.
        saves.length = 0;
        await openAndCheck(page, 'terms');
        assert.match(await page.locator('.tab-section[data-section="terms"]').textContent(), /whose label contains "Term 3"/);
        await page.fill('#new-term-AcademicYear', '2025-2026');
        await page.fill('#new-term-Label', 'Term 1');
        await page.click('[data-action="create-term"]');
        assert.equal(await page.locator('.terms-status .status-message').textContent(), 'Term 1 of 2025-2026 is already on file; choose it in the list instead.');
        assert.deepEqual(saves, []);
        const labelNote = page.locator('#term-label-note');
        assert.ok(!(await labelNote.isVisible()), 'no warning for "Term 1"');
        await page.fill('#new-term-Label', 'Third Term');
        assert.equal(await labelNote.textContent(), '"Third Term" will not count as the promotion term. Name it "Term 3" if promotion follows it.');
        assert.ok(await labelNote.isVisible());
        await expectAccessible(page, 'Settings → terms with the third-term warning');
        await screenshot(page, 'settings-third-term');
        await page.fill('#new-term-Label', 'Term 3');
        assert.ok(!(await labelNote.isVisible()), 'no warning for "Term 3"');
        await page.fill('#new-term-Label', 'Third Term');
        await page.click('[data-action="create-term"]');
        await page.locator('.terms-status .status-message', { hasText: 'Term "2025-2026 Third Term" created.' }).waitFor();
        assert.ok(!(await labelNote.isVisible()), 'the warning goes with the typed label');

        // Leaving with an unsaved edit asks; "Stay" keeps it, "Leave without saving" leaves.
        await openTab(page, 'school');
        await page.fill('#school-Motto', 'Knowledge, Discipline and Service');
        assert.ok(await unsavedShown(page));
        await page.click('.nav-item[data-view="import"]');
        const dialog = page.locator('dialog.confirm-dialog');
        await dialog.waitFor();
        assert.equal(await dialog.locator('h2').textContent(), 'Unsaved changes');
        await screenshot(page, 'settings-leave-question');
        await dialog.locator('[data-answer="stay"]').click();
        assert.equal(await page.inputValue('#school-Motto'), 'Knowledge, Discipline and Service', '"Stay" keeps the edit');
        assert.ok(await unsavedShown(page));
        await page.click('.nav-item[data-view="import"]');
        await dialog.locator('[data-answer="leave"]').click();
        await page.locator('.view[data-view="import"]').waitFor();
        assert.equal((await server.call('GetSettings')).School.Motto, '', 'nothing was saved');
        await page.click('.nav-item[data-view="settings"]');
        assert.equal(await page.inputValue('#school-Motto'), '');
      },
    );
  });

  test('promotion: preview with flags, an override, one commit, learners moved', async () => {
    const learners = {
      'JHS 1A': [
        ['S001', 'Kwame Mensah', 'Promoted'],
        ['S002', 'Akosua Boateng', 'Conditional Promotion'],
        ['S003', 'Yaw <b>Darko</b>', 'Repeated'],
        ['S004', 'Ama Owusu', ''],
      ],
      'JHS 2A': [
        ['S101', 'Kofi Asante', 'Promoted'],
        ['S102', 'Efua Quaye', ''],
      ],
    };
    const setup = async (server) => {
      const settings = await server.call('GetSettings');
      settings.Classes = ['JHS 1A', 'JHS 2A', 'JHS 3A'].map((Name) => ({
        Name,
        Level: 'JHS',
        ClassTeacherName: '',
        ClassTeacherSignaturePath: '',
      }));
      await server.call('SaveSettings', settings);
      await server.call('CreateTerm', { AcademicYear: '2024-2025', Label: 'Term 3', VacationDate: '', ReopeningDate: '', Current: false });
      await server.call('CreateTerm', { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false });
      await server.call('SetCurrentTerm', '2024-2025 Term 3');
      for (const [cls, rows] of Object.entries(learners)) {
        const csv = ['StudentID,StudentName,ClassScore,ExamScore', ...rows.map(([id, name]) => `${id},"${name}",30,50`)].join('\n');
        await server.call('CommitImport', csv, cls, 'Mathematics', 'Mr. Tetteh', false);
        for (const [id, , status] of rows) {
          if (status) await server.call('SaveStudentTermMeta', { StudentID: id, PromotionStatus: status });
        }
      }
    };
    await journey(setup, async (page, server) => {
      await page.click('.nav-item[data-view="settings"]');
      await openTab(page, 'promotion');
      assert.equal(await page.inputValue('#promotion-source'), '2024-2025 Term 3');
      assert.deepEqual(await page.locator('.promotion-map tbody td:first-child').allTextContents(), ['JHS 1A', 'JHS 2A', 'JHS 3A']);
      assert.deepEqual(
        await page.locator('[data-target-for="0"] option').allTextContents(),
        ['— Not promoting this class —', 'JHS 2A', 'JHS 3A', '— Completed basic school —'],
        'every other class is a target, and so is completing school',
      );

      await page.click('[data-action="preview-promotion"]');
      const status = page.locator('.tab-section[data-section="promotion"] .status-message');
      assert.equal(await status.textContent(), 'Choose at least one target class first.');
      assert.ok(await status.evaluate((el) => el.classList.contains('error')));

      // A preview is dropped when a target changes after it. A target chosen by keyboard keeps the focus through the redraw.
      await page.focus('[data-target-for="0"]');
      await page.keyboard.press('ArrowDown');
      assert.equal(await page.inputValue('[data-target-for="0"]'), 'JHS 2A');
      assert.equal(await page.evaluate(() => document.activeElement?.dataset.targetFor), '0', 'focus stays on the target');
      await page.click('[data-action="preview-promotion"]');
      await page.locator('.promotion-preview').waitFor();
      assert.equal(await status.textContent(), '');
      await page.selectOption('[data-target-for="1"]', 'JHS 3A');
      assert.equal(await page.locator('.promotion-preview').count(), 0, 'a new target drops the preview');
      await page.click('[data-action="preview-promotion"]');
      await page.locator('.promotion-preview').waitFor();
      await page.selectOption('#promotion-source', '2025-2026 Term 1');
      assert.equal(await page.locator('.promotion-preview').count(), 0, 'a new source term drops the preview');
      // No status was recorded in that term: everyone would be skipped.
      await page.click('[data-action="preview-promotion"]');
      await page.locator('.promotion-preview .note', { hasText: '0 to promote, 0 to repeat, 6 skipped' }).waitFor();
      await page.selectOption('#promotion-source', '2024-2025 Term 3');

      await page.click('[data-action="preview-promotion"]');
      const preview = page.locator('.promotion-preview');
      await preview.waitFor();
      await expectAccessible(page, 'Settings → promotion preview');
      assert.equal(
        await preview.locator('.note').textContent(),
        '3 to promote, 1 to repeat, 2 skipped (no promotion status recorded).',
      );
      assert.deepEqual(await preview.locator('.note strong').allTextContents(), ['3', '1', '2']);
      assert.deepEqual(await preview.locator('.promotion-group h3').allTextContents(), ['JHS 1A → JHS 2A', 'JHS 2A → JHS 3A']);
      const rows = () =>
        preview.locator('tbody tr').evaluateAll((trs) =>
          trs.map((tr) => [
            tr.cells[0].firstChild.textContent,
            tr.querySelector('.flag-pill')?.textContent ?? '',
            tr.cells[1].textContent,
            tr.querySelector('select').value,
          ]),
        );
      assert.deepEqual(await rows(), [
        ['Akosua Boateng', 'Conditional', 'Conditional Promotion', 'Promote'],
        ['Ama Owusu', 'Needs review', '—', 'Skip'],
        ['Kwame Mensah', '', 'Promoted', 'Promote'],
        ['Yaw <b>Darko</b>', '', 'Repeated', 'Repeat'],
        ['Efua Quaye', 'Needs review', '—', 'Skip'],
        ['Kofi Asante', '', 'Promoted', 'Promote'],
      ]);
      await screenshot(page, 'settings-promotion-preview');

      // Overrides: a skipped learner promoted loses the flag; a conditional one kept back keeps it.
      await page.selectOption('[data-override="S004"]', 'Promote');
      await page.selectOption('[data-override="S002"]', 'Repeat');
      assert.deepEqual((await rows()).slice(0, 2), [
        ['Akosua Boateng', 'Conditional', 'Conditional Promotion', 'Repeat'],
        ['Ama Owusu', '', '—', 'Promote'],
      ]);

      // A second press while the commit runs sends nothing.
      let commits = 0;
      await page.route('**/api/call/CommitPromotion', async (route) => {
        commits += 1;
        await new Promise((resolve) => setTimeout(resolve, 300));
        await route.continue();
      });
      const answered = page.waitForResponse('**/api/call/CommitPromotion');
      await page.locator('[data-action="confirm-promotion"]').evaluate((button) => {
        button.click();
        button.click();
      });
      assert.ok(await page.locator('[data-action="confirm-promotion"]').isDisabled());
      await answered;
      await status.filter({ hasText: 'promoted' }).waitFor();
      assert.equal(commits, 1);
      assert.equal(await status.textContent(), '3 promoted, 2 repeated, 1 skipped.');
      assert.ok(!(await status.evaluate((el) => el.classList.contains('error'))));
      assert.equal(await page.locator('.promotion-preview').count(), 0);
      assert.deepEqual(
        await page.locator('[data-target-for]').evaluateAll((selects) => selects.map((s) => s.value)),
        ['', '', ''],
        'the targets are cleared',
      );
      await screenshot(page, 'settings-promotion-done');

      const roster = async (cls) => (await server.call('GetRoster', cls)).map((e) => e.Student.ID);
      assert.deepEqual(await roster('JHS 1A'), ['S002', 'S003']);
      assert.deepEqual((await roster('JHS 2A')).sort(), ['S001', 'S004', 'S102']);
      assert.deepEqual(await roster('JHS 3A'), ['S101']);
    });
  });

  test('failures are reported in their status lines and change nothing', async () => {
    await journey(
      async (server) => {
        await server.call('CreateTerm', { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false });
      },
      async (page, server) => {
        const fail = (op, message) =>
          page.route(`**/api/call/${op}`, (route) =>
            route.fulfill({ status: 400, contentType: 'application/json', body: JSON.stringify({ error: message }) }),
          );
        await page.click('.nav-item[data-view="settings"]');
        await page.locator('#school-Name').waitFor();
        await page.fill('#school-Name', 'Asempa Methodist JHS');

        await fail('SaveSettings', 'save settings: database is locked');
        await page.click('[data-action="save"]');
        const line = page.locator('.save-bar .status-message.error');
        await line.waitFor();
        assert.equal(await line.textContent(), 'Could not save: save settings: database is locked');
        assert.equal(await page.locator('#sidebar-school-name').textContent(), 'Your School Name');
        assert.equal(await page.inputValue('#school-Name'), 'Asempa Methodist JHS', 'the edit stays');
        await page.unroute('**/api/call/SaveSettings');
        await page.fill('#school-Name', '');
        await page.click('[data-action="save"]');
        await page.locator('.save-bar .status-message:not(.error)', { hasText: 'Settings saved.' }).waitFor();
        assert.equal(await page.locator('#sidebar-school-name').textContent(), 'radaruv Ruro', 'a school without a name');

        await fail('PickAndSaveImage', 'please choose a PNG or JPG image');
        await openTab(page, 'branding');
        const logoButton = page.locator('[data-image-school="LogoPath"]');
        await choosePicture(page, '[data-image-school="LogoPath"]', 'crest.gif', crestPng());
        await line.filter({ hasText: 'Could not save image: please choose a PNG or JPG image' }).waitFor();
        assert.ok(await logoButton.isEnabled(), 'the button comes back');

        await fail('SetCurrentTerm', 'no such term "2025-2026 Term 1"');
        await openTab(page, 'terms');
        await page.click('[data-make-current]');
        const termLine = page.locator('.terms-status .status-message.error');
        await termLine.filter({ hasText: 'Could not switch term: no such term "2025-2026 Term 1"' }).waitFor();
        assert.equal(await page.locator('#sidebar-term-chip').textContent(), 'No current term set');

        // A term the page does not know of (made meanwhile, say) is refused by the service.
        await fail('CreateTerm', 'create term "2025-2026 Term 2": UNIQUE constraint failed');
        await page.fill('#new-term-AcademicYear', '2025-2026');
        await page.fill('#new-term-Label', 'Term 2');
        await page.click('[data-action="create-term"]');
        await termLine.filter({ hasText: 'Could not create term: create term "2025-2026 Term 2": UNIQUE constraint failed' }).waitFor();
        assert.equal(await page.inputValue('#new-term-AcademicYear'), '2025-2026');

        assert.equal((await server.call('GetSettings')).School.Name, '');
      },
      // The refused calls are logged by the browser.
      { expectedProblems: [/status of 400/] },
    );
  });
});
