// The Report Card view in headless Chromium against the real program in browser
// mode: the preview of a JHS and a Primary learner, a learner's photo, the four
// exports and their files, and classes without scores or without learners.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { crc32, deflateSync } from 'node:zlib';

import { launchBrowser, openApp, openPage, screenshot } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { hostPath, startServer } from './server.mjs';

const TERM_A = { AcademicYear: '2024/2025', Label: 'Second Term', VacationDate: '', ReopeningDate: '', Current: false };
const TERM_B = {
  AcademicYear: '2024/2025',
  Label: 'Third Term',
  VacationDate: 'Jul 24, 2025',
  ReopeningDate: 'Sep 9, 2025',
  Current: false,
};
const KEY_B = '2024/2025 Third Term';
const MARKUP_NAME = 'Esi <i>Nyarko</i> & "Co"';

// Score sheets per term: class, subject, rows of [ID, name, class score, exam score].
const JHS = [
  ['JHS/01', 'Abena Owusu'],
  ['JHS/02', 'Kwame Boateng'],
  ['JHS/03', MARKUP_NAME],
];
const BASIC = [
  ['B4/01', 'Yaw Asante'],
  ['B4/02', 'Akosua Darko'],
];
const scores = (learners, base) => learners.map(([id, name], i) => [id, name, base - 4 * i, base + 20 - 5 * i + 0.5]);
const SHEETS_A = [
  ['JHS 2B', 'English Language', scores(JHS, 28)],
  ['JHS 2B', 'Mathematics', scores(JHS, 25)],
  ['Basic 4', 'Mathematics', scores(BASIC.slice(0, 1), 20)],
  ['Basic 5', 'Mathematics', [['B5/01', 'Kojo Mensah', 30, 40]]],
];
const SHEETS_B = [
  ['JHS 2B', 'English Language', scores(JHS, 30)],
  ['JHS 2B', 'Mathematics', scores(JHS, 26)],
  ['JHS 2B', 'Integrated Science', scores(JHS, 33)],
  ['JHS 2B', 'Social Studies', scores(JHS, 24)],
  ['JHS 2B', 'French', scores(JHS, 35)],
  ['Basic 4', 'English Language', scores(BASIC, 31)],
  ['Basic 4', 'Mathematics', scores(BASIC, 22)],
  ['Basic 4', 'Science', scores(BASIC, 27)],
];

const csvField = (v) => (/[",]/.test(String(v)) ? `"${String(v).replaceAll('"', '""')}"` : String(v));
const csv = (rows) =>
  ['StudentID,StudentName,ClassScore,ExamScore', ...rows.map((r) => r.map(csvField).join(','))].join('\n');

async function scoreTerm(server, term, sheets) {
  await server.call('CreateTerm', term);
  await server.call('SetCurrentTerm', `${term.AcademicYear} ${term.Label}`);
  for (const [cls, subject, rows] of sheets) await server.call('CommitImport', csv(rows), cls, subject, 'Mr Tetteh', true);
}

// A small solid PNG, so a test needs no picture files of its own.
function png(width, height, [r, g, b]) {
  const chunk = (type, data) => {
    const len = Buffer.alloc(4);
    len.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(body));
    return Buffer.concat([len, body, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: width }, () => [r, g, b]).flat())]);
  const pixels = Buffer.concat(Array.from({ length: height }, () => row));
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(pixels)),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const pdfPages = (file) => Number(execFileSync('pdfinfo', [file], { encoding: 'utf8' }).match(/^Pages:\s+(\d+)/m)[1]);
const cellTexts = (page, selector) =>
  page.locator(selector).evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
const lineTexts = (box) => box.locator('.rc-line').allTextContents();

describe('the Report Card view in browser mode', () => {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('report cards', async () => {
    const server = await startServer();
    const { page, context, problems } = await openPage(browser);
    try {
      const settings = await server.call('GetSettings');
      Object.assign(settings.School, {
        Name: 'Asempa Methodist JHS',
        Motto: 'Knowledge, Discipline and Service',
        Address: 'P.O. Box AB 123, Abokobi',
        Phone: '030 296 1234',
        GESLine: 'Ghana Education Service',
        HeadteacherName: 'Mrs. Gifty Ansah-Boateng',
      });
      settings.Classes = [
        { Name: 'JHS 2B', Level: 'JHS', ClassTeacherName: 'Mr. Emmanuel K. Tetteh', ClassTeacherSignaturePath: '' },
        { Name: 'Basic 4', Level: 'Primary', ClassTeacherName: '', ClassTeacherSignaturePath: '' },
        { Name: 'Basic 5', Level: 'Primary', ClassTeacherName: '', ClassTeacherSignaturePath: '' },
        { Name: 'JHS 1A', Level: 'JHS', ClassTeacherName: '', ClassTeacherSignaturePath: '' },
      ];
      await server.call('SaveSettings', settings);

      // Without a current term the view only says how to get one.
      await openApp(page, server.url);
      await page.click('.nav-item[data-view="reportcard"]');
      await page.locator('#tab-content h2', { hasText: 'Set up a term to get started' }).waitFor();
      assert.equal(await page.locator('#tab-content .panel').count(), 1);
      assert.deepEqual(await page.locator('#tab-content .hint strong').allTextContents(), ['Settings', 'Terms', 'Make current']);

      await scoreTerm(server, TERM_A, SHEETS_A);
      await scoreTerm(server, TERM_B, SHEETS_B);
      await server.call('SaveStudentTermMeta', {
        StudentID: 'JHS/01',
        DaysPresent: 61,
        TotalSchoolDays: 64,
        Conduct: 'Very Good',
        Attitude: '',
        Interest: 'Reading',
        ClassTeacherRemark: 'A hardworking and <careful> learner.',
        HeadteacherRemark: '',
        PromotionStatus: '',
      });

      const started = Date.now();
      await page.click('.nav-item[data-view="import"]');
      await page.click('.nav-item[data-view="reportcard"]');
      const card = page.locator('#report-card');
      await card.waitFor();

      // The first class and its first learner by name; the class is JHS.
      assert.equal(await page.locator('#rc-class').inputValue(), 'JHS 2B');
      assert.deepEqual(await page.locator('#rc-class option').allTextContents(), ['JHS 2B', 'Basic 4', 'Basic 5', 'JHS 1A']);
      assert.equal(await page.locator('.rc-select-row .level-pill').textContent(), 'JHS');
      assert.deepEqual(await page.locator('#rc-student option').allTextContents(), [
        'Abena Owusu (JHS/01)',
        `${MARKUP_NAME} (JHS/03)`,
        'Kwame Boateng (JHS/02)',
      ]);
      const hint = await page.locator('.rc-exports .hint').textContent();
      assert.match(hint, /for the whole "JHS 2B" class in the current term\./);

      const jhs = await server.call('GetReportCard', 'JHS/01');
      const s = jhs.Summary;
      assert.equal(await card.locator('.rc-affiliation').textContent(), 'Ghana Education Service');
      assert.equal(await card.locator('.rc-school-name').textContent(), 'Asempa Methodist JHS');
      assert.equal(await card.locator('.rc-address').textContent(), 'P.O. Box AB 123, Abokobi · 030 296 1234');
      assert.deepEqual(await card.locator('.rc-imagebox').allTextContents(), ['School Logo', 'Photo']);
      const pairs = await cellTexts(page, '#report-card .rc-pair');
      assert.deepEqual(pairs, [
        ['Learner', 'Abena Owusu'],
        ['Student ID', 'JHS/01'],
        ['Sex', '—'],
        ['Academic Year', '2024/2025'],
        ['Class', 'JHS 2B'],
        ['Term', 'Third Term'],
        ['House/Section', '—'],
        ['Position', `${s.Position} out of ${s.ClassSize}`],
        ['Vacation Date', 'Jul 24, 2025'],
        ['Reopening Date', 'Sep 9, 2025'],
      ]);
      assert.deepEqual((await cellTexts(page, '#report-card .rc-subjects thead tr'))[0], [
        'Subject', 'Class Score', 'Exam Score', 'Total', 'Class Avg', 'Position', 'Grade', 'Remark', 'BECE Grade',
      ]);
      const rows = await cellTexts(page, '#report-card .rc-subjects tbody tr');
      assert.deepEqual(
        rows.slice(0, -1),
        s.Subjects.map((r) => [
          r.Subject, `${r.ClassScore}`, `${r.ExamScore}`, `${r.Total}`, `${r.ClassAverage}`,
          `${r.Position}/${r.GroupSize}`, r.Grade, r.Remark, `${r.FixedGrade}`,
        ]),
      );
      assert.ok(rows.some((r) => r[2].endsWith('.5')), 'half marks are shown as they are');
      assert.deepEqual(rows.at(-1), [
        'TOTAL / AVERAGE', '', `${s.TotalScore}`, '', `${s.Position}/${s.ClassSize}`,
        `${s.OverallGrade} - ${s.OverallRemark}`, `Avg ${s.AverageScore}`,
      ]);
      const [attendance, aggregate] = await card.locator('.rc-columns .rc-box').all();
      assert.deepEqual(await lineTexts(attendance), [
        'Attendance: 61 out of 64',
        'Conduct: Very Good',
        'Attitude: —',
        'Interest: Reading',
        `Promotion Status: ${jhs.SuggestedPromotionStatus || '—'}`,
      ]);
      assert.equal(await aggregate.locator('h4').textContent(), 'BECE-Style Aggregate');
      assert.deepEqual(await lineTexts(aggregate), [
        `Aggregate: ${s.Aggregate}`,
        `Core Raw Score: ${s.CoreRawScore}`,
        `Total Raw Score: ${s.TotalScore} / 500`,
      ]);
      assert.ok(s.PreviousTerm, 'scored last term too');
      assert.deepEqual(await cellTexts(page, '#report-card .rc-compare tbody tr'), [
        ['Total Score', `${s.TotalScore}`, `${s.PreviousTerm.TotalScore}`],
        ['Average Score', `${s.AverageScore}`, `${s.PreviousTerm.AverageScore}`],
        ['Position', `${s.Position}`, `${s.PreviousTerm.Position}`],
        ['Aggregate', `${s.Aggregate}`, `${s.PreviousTerm.Aggregate}`],
      ]);
      assert.deepEqual(await card.locator('.rc-remark p').allTextContents(), [
        'A hardworking and <careful> learner.',
        jhs.SuggestedHeadteacherRemark,
      ]);
      assert.deepEqual(await card.locator('.rc-caption').allTextContents(), [
        'Class Teacher: Mr. Emmanuel K. Tetteh',
        'Headteacher: Mrs. Gifty Ansah-Boateng',
        'School Stamp',
      ]);
      assert.equal(await card.locator('.rc-legend h4').textContent(), 'Grade Interpretation (Custom Score Bands)');
      assert.deepEqual((await cellTexts(page, '#report-card .rc-legend tr'))[0], ['0–39', '9', 'Fail']);
      assert.match(await card.locator('.rc-footer').textContent(), /^Generated by radaruv Ruro on .*\d/);
      const look = await card.evaluate((el) => {
        const style = getComputedStyle(el);
        return [style.maxWidth, style.color, style.paddingTop, style.paddingLeft];
      });
      assert.deepEqual(look, ['800px', 'rgb(17, 17, 17)', '28px', '32px']);
      await screenshot(page, 'reportcard-jhs');
      await expectAccessible(page, 'Report Card with a JHS preview');
      await card.locator('.rc-subjects').evaluate((el) => el.scrollIntoView());
      await screenshot(page, 'reportcard-jhs-results');
      await card.locator('.rc-footer').evaluate((el) => el.scrollIntoView({ block: 'end' }));
      await screenshot(page, 'reportcard-jhs-signatures');

      // A name with markup is shown as typed and changes nothing on the page.
      await page.selectOption('#rc-student', 'JHS/03');
      await card.locator('.rc-pair .rc-value', { hasText: MARKUP_NAME }).waitFor();
      assert.equal(await card.locator('i').count(), 0);

      // A photo chosen shows at once, and so does a new one with the same stored path.
      await page.selectOption('#rc-student', 'JHS/01');
      await card.locator('.rc-pair .rc-value', { hasText: 'Abena Owusu' }).waitFor();
      const photo = card.locator('.rc-photo img');
      for (const [name, colour] of [['face.png', [200, 40, 40]], ['Second Face.PNG', [40, 40, 200]]]) {
        const before = (await photo.count()) ? await photo.getAttribute('src') : '';
        const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#rc-photo')]);
        await chooser.setFiles({ name, mimeType: 'image/png', buffer: png(24, 32, colour) });
        await page.waitForFunction(
          (old) => {
            const img = document.querySelector('#report-card .rc-photo img');
            return img && img.src !== old && img.complete;
          },
          before,
        );
        assert.equal(await photo.getAttribute('src'), `data:image/png;base64,${png(24, 32, colour).toString('base64')}`);
      }
      const stored = await server.call('GetReportCard', 'JHS/01');
      assert.equal(path.basename(hostPath(stored.Summary.Student.PhotoPath)), 'student-JHS01-photo.png');
      assert.equal(await card.locator('.rc-photo').evaluate((el) => getComputedStyle(el).borderStyle), 'none');

      // Each export answers with its file; while one runs, all of them wait.
      const status = page.locator('.rc-exports .status-message');
      const exportsDir = path.join(server.dataDir, 'exports');
      const buttons = {
        card: '#rc-download',
        merit: '[data-export="merit"]',
        zip: '[data-export="zip"]',
        classpdf: '[data-export="classpdf"]',
        allclasses: '[data-export="allclasses"]',
      };
      const files = {
        card: 'JHS01_Abena Owusu_20242025_Third Term.pdf',
        merit: 'Order of Merit - JHS 2B - 20242025 Third Term.pdf',
        zip: 'JHS 2B Report Cards - 20242025 Third Term.zip',
        classpdf: 'JHS 2B Report Cards - 20242025 Third Term.pdf',
        allclasses: 'All Classes - 20242025 Third Term.zip',
      };
      const operations = {
        card: 'GenerateReportCardPDF',
        merit: 'GenerateOrderOfMeritPDF',
        zip: 'GenerateClassReportCardsZip',
        classpdf: 'GenerateClassReportCardsPDF',
        allclasses: 'GenerateAllClassesZip',
      };
      for (const key of Object.keys(buttons)) {
        let release;
        const held = new Promise((resolve) => {
          release = resolve;
        });
        await page.route(`**/api/call/${operations[key]}`, async (route) => {
          await held;
          await route.continue();
        });
        const caption = await page.locator(buttons[key]).textContent();
        await page.click(buttons[key]);
        await page.locator(buttons[key], { hasText: 'Generating…' }).waitFor();
        for (const other of Object.values(buttons)) assert.ok(await page.locator(other).isDisabled(), `${key}: ${other}`);
        assert.ok(await page.locator('#rc-photo').isEnabled(), 'the photo button does not wait for exports');
        release();
        await status.filter({ hasText: 'Saved to ' }).filter({ hasText: files[key] }).waitFor();
        // Browser mode also hands the file to the browser, and says so.
        assert.equal(
          hostPath(await status.textContent()),
          `Saved to ${path.join(exportsDir, files[key])}; your browser is downloading a copy.`,
        );
        assert.ok(!(await status.evaluate((el) => el.classList.contains('error'))));
        assert.equal(await page.locator(buttons[key]).textContent(), caption);
        assert.ok(existsSync(path.join(exportsDir, files[key])), files[key]);
        await page.unroute(`**/api/call/${operations[key]}`);
      }
      assert.equal(pdfPages(path.join(exportsDir, files.card)), 1);
      assert.equal(pdfPages(path.join(exportsDir, files.classpdf)), JHS.length, 'a page per learner');
      const zipList = execFileSync('unzip', ['-Z1', path.join(exportsDir, files.zip)], { encoding: 'utf8' });
      assert.equal(zipList.trim().split('\n').length, JHS.length);
      // Every class with marks this term, in the settings' order; Basic 5 and JHS 1A have none.
      const allList = execFileSync('unzip', ['-Z1', path.join(exportsDir, files.allclasses)], { encoding: 'utf8' });
      assert.deepEqual(allList.trim().split('\n'), [
        'JHS 2B Report Cards - 20242025 Third Term.pdf',
        'Basic 4 Report Cards - 20242025 Third Term.pdf',
      ]);
      assert.ok(readFileSync(path.join(exportsDir, files.merit)).subarray(0, 5).equals(Buffer.from('%PDF-')));
      await screenshot(page, 'reportcard-exported');

      // A cancelled save dialog is no error.
      await page.route('**/api/call/GenerateOrderOfMeritPDF', (route) =>
        route.fulfill({ status: 200, contentType: 'application/json', body: '""' }),
      );
      await page.click(buttons.merit);
      await status.filter({ hasText: 'Cancelled.' }).waitFor();
      assert.ok(!(await status.evaluate((el) => el.classList.contains('error'))));
      await page.unroute('**/api/call/GenerateOrderOfMeritPDF');

      // A Primary learner: no BECE column, no aggregate, no previous term.
      await page.selectOption('#rc-class', 'Basic 4');
      await page.locator('.rc-select-row .level-pill', { hasText: 'Primary' }).waitFor();
      await card.waitFor();
      assert.equal(await status.textContent(), '', 'a class change drops the exports status');
      await page.selectOption('#rc-student', 'B4/02');
      await card.locator('.rc-pair .rc-value', { hasText: 'Akosua Darko' }).waitFor();
      const basic = (await server.call('GetReportCard', 'B4/02')).Summary;
      assert.equal(basic.PreviousTerm, null);
      assert.deepEqual((await cellTexts(page, '#report-card .rc-subjects thead tr'))[0], [
        'Subject', 'Class Score', 'Exam Score', 'Total', 'Class Avg', 'Position', 'Grade', 'Remark',
      ]);
      assert.deepEqual((await cellTexts(page, '#report-card .rc-subjects tbody tr')).at(-1), [
        'TOTAL / AVERAGE', '', `${basic.TotalScore}`, '', `${basic.Position}/${basic.ClassSize}`,
        `${basic.OverallGrade} - ${basic.OverallRemark}`,
      ]);
      assert.equal(await card.locator('.rc-columns').count(), 0);
      assert.deepEqual(await card.locator('.rc-box h4').allTextContents(), [
        'Attendance & Disposition',
        "Class Teacher's Remark",
        "Headteacher's Remark",
      ]);
      assert.deepEqual(await cellTexts(page, '#report-card .rc-compare tbody tr'), [
        ['Total Score', `${basic.TotalScore}`, '0.0'],
        ['Average Score', `${basic.AverageScore}`, '0.0'],
        ['Position', `${basic.Position}`, '0'],
      ]);
      assert.deepEqual(await card.locator('.rc-caption').allTextContents(), [
        'Class Teacher',
        'Headteacher: Mrs. Gifty Ansah-Boateng',
        'School Stamp',
      ]);
      await screenshot(page, 'reportcard-primary');
      await expectAccessible(page, 'Report Card with a Primary preview');

      // Learners on the roster but no scores this term: the card and the exports say so.
      await page.selectOption('#rc-class', 'Basic 5');
      const note = page.locator('#tab-content .note.error');
      await note.waitFor();
      assert.equal(await note.textContent(), `Kojo Mensah has no scores recorded for ${KEY_B} yet`);
      assert.equal(await card.count(), 0);
      assert.ok(await page.locator('#rc-student').isEnabled());
      assert.ok(await page.locator('#rc-download').isDisabled());
      await page.click(buttons.zip);
      await status.filter({ hasText: 'Could not generate: ' }).waitFor();
      assert.equal(await status.textContent(), `Could not generate: no scores recorded for Basic 5 in ${KEY_B} yet`);
      assert.ok(await status.evaluate((el) => el.classList.contains('error')));
      await screenshot(page, 'reportcard-no-scores');

      // A class without learners.
      await page.selectOption('#rc-class', 'JHS 1A');
      await page.locator('#tab-content .view > .hint', { hasText: 'No students in this class yet.' }).waitFor();
      assert.ok(await page.locator('#rc-student').isDisabled());
      // Only the export of every class does without learners in the chosen one.
      for (const [key, selector] of Object.entries(buttons)) {
        assert.equal(await page.locator(selector).isEnabled(), key === 'allclasses', selector);
      }
      assert.equal(await note.count(), 0);

      console.log(`report cards journey: ${Date.now() - started} ms after set-up`);
      // Chromium logs every failed call; only the two refusals provoked above are expected.
      const expected = /status of 400 .*\/api\/call\/(GetReportCard|GenerateClassReportCardsZip)$/;
      assert.deepEqual(problems.filter((p) => !expected.test(p)), [], 'no console errors, page errors or dialogs');
      assert.equal(problems.length, 2);
    } finally {
      await context.close();
      await server.stop();
    }
  });
});
