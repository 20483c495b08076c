// The Analysis view in headless Chromium against the real program in browser mode:
// a JHS class scored in two terms with sexes and attendance recorded, its charts and
// tables beside what the report cards say, the whole school, a class without marks,
// the PDF download, Chart.js loaded once and only here, charts let go as the view is
// left, and a view replaced while it loads.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';

import { journeysInOneBrowser, screenshot } from './browser.mjs';
import { expectAccessible } from './axe.mjs';
import { hostPath } from './server.mjs';

const CLASS = (Name, Level) => ({ Name, Level, ClassTeacherName: '', ClassTeacherSignaturePath: '' });
const TERM_A = { AcademicYear: '2024/2025', Label: 'Third Term', VacationDate: '', ReopeningDate: '', Current: false };
const TERM_B = { AcademicYear: '2025/2026', Label: 'First Term', VacationDate: '', ReopeningDate: '', Current: false };
const KEY_A = '2024/2025 Third Term';
const KEY_B = '2025/2026 First Term';
const MARKUP_NAME = 'Esi <i>Nyarko</i> & "Co"';

// Learners: ID, name, sex. Kojo joins the class in the second term.
const JHS = [
  ['JHS/01', 'Abena Owusu', 'F'],
  ['JHS/02', 'Kwame Boateng', 'M'],
  ['JHS/03', MARKUP_NAME, 'F'],
  ['JHS/04', 'Yaw Asante', 'M'],
];
const NEWCOMER = ['JHS/05', 'Kojo Mensah', 'M'];
// [class score, exam score] per learner, in the order above: Abena falls, Esi rises.
const SHEETS_A = [
  ['JHS 2B', 'English Language', JHS, [[34, 52], [26, 44.5], [20, 35], [24, 40]]],
  ['JHS 2B', 'Mathematics', JHS, [[36, 55], [28, 40], [18, 30], [25, 41]]],
  ['Basic 4', 'Mathematics', [['B4/01', 'Ama Darko']], [[30, 45]]],
];
const SHEETS_B = [
  ['JHS 2B', 'English Language', [...JHS, NEWCOMER], [[22, 36], [27, 45], [33, 52], [24, 41], [30, 30]]],
  ['JHS 2B', 'Mathematics', [...JHS, NEWCOMER], [[20, 31], [29, 42], [35, 56], [25, 40], [28, 33]]],
  ['JHS 2B', 'French', JHS.slice(0, 3), [[30, 40], [25, 38], [36, 58.5]]],
  ['Basic 4', 'Mathematics', [['B4/01', 'Ama Darko'], ['B4/02', 'Kofi Addo']], [[31, 50], [20, 30]]],
  ['Basic 4', 'English Language', [['B4/01', 'Ama Darko']], [[28, 44]]],
];

const csvField = (v) => (/[",]/.test(String(v)) ? `"${String(v).replaceAll('"', '""')}"` : String(v));
const csv = (learners, marks) =>
  [
    'StudentID,StudentName,ClassScore,ExamScore',
    ...learners.map(([id, name], i) => [id, name, ...marks[i]].map(csvField).join(',')),
  ].join('\n');

async function scoreTerm(server, term, sheets) {
  await server.call('CreateTerm', term);
  await server.call('SetCurrentTerm', `${term.AcademicYear} ${term.Label}`);
  for (const [cls, subject, learners, marks] of sheets) {
    await server.call('CommitImport', csv(learners, marks), cls, subject, 'Mr Tetteh', true);
  }
}

async function setUpSchool(server) {
  const settings = await server.call('GetSettings');
  settings.School.Name = 'Asempa Methodist JHS';
  settings.Classes = [CLASS('JHS 2B', 'JHS'), CLASS('Basic 4', 'Primary'), CLASS('JHS 1A', 'JHS')];
  await server.call('SaveSettings', settings);
}

async function scoreSchool(server) {
  await scoreTerm(server, TERM_A, SHEETS_A);
  await scoreTerm(server, TERM_B, SHEETS_B);
  for (const [ID, Name, Sex] of [...JHS, NEWCOMER]) {
    await server.call('UpdateStudentDetails', { ID, Name, Class: 'JHS 2B', Sex, Age: 14, HouseSection: '', PhotoPath: '' });
  }
  await server.call(
    'CommitAttendanceImport',
    ['StudentID,DaysPresent,TotalSchoolDays', 'JHS/01,60,64', 'JHS/02,64,64', 'JHS/03,40,64'].join('\n'),
  );
}

// The rows of a card's table as texts, the header row first.
const tableOf = (card) =>
  card.locator('table tr').evaluateAll((rows) => rows.map((r) => [...r.children].map((c) => c.textContent)));
const cardTitles = (page) => page.locator('#tab-content .an-card h3').allTextContents();
// Chart.js's own count of the charts it holds, and how many of the page's canvases it drew on.
const chartState = (page) =>
  page.evaluate(() => ({
    held: window.Chart ? Object.keys(window.Chart.instances).length : 0,
    drawn: [...document.querySelectorAll('#tab-content canvas')].filter((c) => window.Chart?.getChart(c) && c.width > 0)
      .length,
    canvases: document.querySelectorAll('#tab-content canvas').length,
  }));

describe('the Analysis view in browser mode', () => {
  const journey = journeysInOneBrowser();

  test('a class scored in two terms, the whole school, a class without marks, the PDF', async () => {
    await journey(
      async (server) => {
        await setUpSchool(server);
        await scoreSchool(server);
      },
      async (page, server) => {
        // Chart.js is no part of the page's start.
        assert.equal(await page.evaluate(() => typeof window.Chart), 'undefined');
        const entries = await page.locator('.nav-item').allTextContents();
        assert.deepEqual(entries.slice(entries.indexOf('Report Card')), ['Report Card', 'Analysis', 'Settings']);
        await page.click('.nav-item[data-view="analysis"]');
        assert.equal(await page.locator('#topbar-title').textContent(), 'Analysis');
        await page.locator('#tab-content .an-card canvas').first().waitFor();

        assert.deepEqual(await page.locator('#an-class option').allTextContents(), ['JHS 2B', 'Basic 4', 'JHS 1A', 'Whole school']);
        assert.equal(await page.locator('#an-class').inputValue(), 'JHS 2B');
        assert.equal(await page.locator('.an-picker .level-pill').textContent(), 'JHS');
        assert.deepEqual(await cardTitles(page), [
          'Subject averages',
          'Grades per subject',
          'Overall averages',
          'Aggregates',
          'Attendance',
          'Risers and fallers',
        ]);
        assert.deepEqual(await chartState(page), { held: 6, drawn: 6, canvases: 6 });

        // The figures are the report cards' own.
        const analysis = await server.call('GetClassAnalysis', 'JHS 2B');
        const card = await server.call('GetReportCard', 'JHS/01');
        assert.equal(await page.locator('.an-summary h2').textContent(), `JHS 2B · ${KEY_B}`);
        const facts = await page
          .locator('.an-fact')
          .evaluateAll((items) => items.map((f) => [...f.querySelectorAll('dt, .an-value, .an-detail')].map((e) => e.textContent)));
        assert.deepEqual(facts, [
          ['Learners', `${card.Summary.ClassSize}`, '2 girls, 3 boys'],
          ['Class average', `${analysis.Average}`, `Last term ${analysis.PreviousAverage}`],
          ["Girls' average", `${analysis.GirlsAverage}`],
          ["Boys' average", `${analysis.BoysAverage}`],
          ['Attendance', `${analysis.AttendanceRate}%`, `3 of ${card.Summary.ClassSize} recorded`],
        ]);
        const subjects = await tableOf(page.locator('.an-card').nth(0));
        assert.deepEqual(subjects[0], ['Subject', 'Learners', 'Average', 'Highest', 'Lowest', 'Last Term', 'Girls Avg', 'Boys Avg']);
        const shown = Object.fromEntries(subjects.slice(1).map((row) => [row[0], row]));
        for (const result of card.Summary.Subjects) {
          assert.equal(shown[result.Subject][2], `${result.ClassAverage}`, `${result.Subject}: the card's class average`);
          assert.equal(shown[result.Subject][3], `${Math.max(...SHEETS_B.filter((s) => s[0] === 'JHS 2B' && s[1] === result.Subject)[0][3].map(([c, e]) => c + e))}`);
        }
        // French was not taken last term, and no boy but Kwame has it.
        assert.equal(shown.French[5], '—');
        assert.equal(shown.French[7], `${analysis.Subjects.find((s) => s.Subject === 'French').BoysAverage}`);
        assert.equal(shown.Mathematics[5], `${analysis.Subjects.find((s) => s.Subject === 'Mathematics').PreviousAverage}`);
        // A canvas is named by its sentence, which also shows above it.
        const alts = await page
          .locator('.an-card')
          .evaluateAll((cards) => cards.map((c) => [c.querySelector('.an-alt').textContent, c.querySelector('canvas').getAttribute('aria-label')]));
        for (const [shownText, label] of alts) assert.equal(label, shownText);
        assert.match(alts[0][1], /^\S.* has the highest average, [\d.]+; .* the lowest, [\d.]+\.$/);

        const movers = await tableOf(page.locator('.an-card').nth(5));
        assert.deepEqual(movers[0], ['Learner', 'Average', 'Change', 'Position', 'Places']);
        const esi = analysis.Risers.find((m) => m.StudentID === 'JHS/03');
        const abena = analysis.Fallers.find((m) => m.StudentID === 'JHS/01');
        assert.ok(esi && abena, 'Esi rose and Abena fell');
        assert.deepEqual(movers[1], [
          MARKUP_NAME,
          `${esi.PreviousAverage} → ${esi.Average}`,
          `+${esi.AverageChange}`,
          `${esi.PreviousPosition} → ${esi.Position}`,
          `+${esi.PositionChange}`,
        ]);
        assert.ok(movers.some((row) => row[0] === 'Abena Owusu' && row[2] === `${abena.AverageChange}`));
        assert.equal(await page.locator('.an-card .an-note').textContent(), `1 learner had no results in ${KEY_A}.`);
        assert.equal(await page.locator('#tab-content i').count(), 0, 'a name with markup is shown as typed');
        await expectAccessible(page, 'the analysis of a JHS class');
        await screenshot(page, 'analysis-class');
        await page.locator('.an-card').nth(2).evaluate((el) => el.scrollIntoView());
        await screenshot(page, 'analysis-class-bands');
        await page.locator('.an-card').nth(5).evaluate((el) => el.scrollIntoView());
        await screenshot(page, 'analysis-class-movers');

        // The PDF: busy while it is made, then saved and downloaded.
        let release;
        const held = new Promise((resolve) => {
          release = resolve;
        });
        await page.route('**/api/call/GenerateClassAnalysisPDF', async (route) => {
          await held;
          await route.continue();
        });
        const status = page.locator('.an-picker .status-message');
        await page.click('#an-download');
        await page.locator('#an-download', { hasText: 'Generating…' }).waitFor();
        assert.ok(await page.locator('#an-download').isDisabled());
        release();
        await status.filter({ hasText: 'Saved to ' }).waitFor();
        const text = hostPath(await status.textContent());
        const saved = text.match(/^Saved to (.+); your browser is downloading a copy\.$/)?.[1];
        assert.ok(saved, text);
        assert.equal(path.dirname(saved), path.join(server.dataDir, 'exports'));
        assert.equal(await page.locator('#an-download').textContent(), 'Download Analysis (PDF)');
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'an-download', 'the keyboard goes on from the button');
        assert.deepEqual(await chartState(page), { held: 6, drawn: 6, canvases: 6 }, 'a redraw lets the old charts go');
        const pdf = execFileSync('pdftotext', ['-layout', saved, '-'], { encoding: 'utf8' });
        assert.match(pdf, /JHS 2B/);
        assert.ok(pdf.includes(`${analysis.Average}`), `the class average ${analysis.Average} is in the PDF`);
        await page.unroute('**/api/call/GenerateClassAnalysisPDF');

        // The whole school: every class and both terms, with a document of its own.
        await page.selectOption('#an-class', '');
        await page.locator('.an-summary h2', { hasText: `Whole school · ${KEY_B}` }).waitFor();
        assert.equal(await status.textContent(), '', 'the saved class document is not reported for the school');
        assert.equal(await page.locator('.an-picker .level-pill').count(), 0);
        assert.deepEqual(await cardTitles(page), [
          'Class averages',
          'Attendance by class',
          'Every subject marked',
          'School average by term',
        ]);
        assert.deepEqual(await chartState(page), { held: 4, drawn: 4, canvases: 4 });
        const school = await server.call('GetSchoolAnalysis');
        const figures = (name) => school.Classes.find((c) => c.Class === name);
        assert.deepEqual(await tableOf(page.locator('.an-card').nth(0)), [
          ['Class', 'Level', 'Learners', 'Average'],
          ['JHS 2B', 'JHS', `${card.Summary.ClassSize}`, `${analysis.Average}`],
          ['Basic 4', 'Primary', '2', `${figures('Basic 4').Average}`],
          ['JHS 1A', 'JHS', '0', '—'],
        ]);
        assert.deepEqual((await tableOf(page.locator('.an-card').nth(1))).slice(1), [
          ['JHS 2B', `${analysis.AttendanceRate}%`],
          ['Basic 4', '—'],
          ['JHS 1A', '—'],
        ]);
        assert.deepEqual((await tableOf(page.locator('.an-card').nth(2))).slice(1), [
          ['JHS 2B', '5', `${figures('JHS 2B').FullyCovered}`, `${figures('JHS 2B').CoveredShare}%`],
          ['Basic 4', '2', `${figures('Basic 4').FullyCovered}`, `${figures('Basic 4').CoveredShare}%`],
          ['JHS 1A', '0', '0', '—'],
        ]);
        const terms = await tableOf(page.locator('.an-card').nth(3));
        assert.deepEqual(
          terms.map((row) => row.slice(0, 2)),
          [
            ['Term', 'Learners'],
            [KEY_A, '5'],
            [KEY_B, '7'],
          ],
        );
        assert.equal(terms[2][2], `${school.Average}`);
        await expectAccessible(page, 'the analysis of the whole school');
        await page.click('#an-download');
        await status.filter({ hasText: 'Saved to ' }).waitFor();
        const schoolSaved = hostPath(await status.textContent()).match(/^Saved to (.+); your browser/)?.[1];
        assert.match(path.basename(schoolSaved ?? ''), new RegExp(`^Analysis - Whole school - .+\\.pdf$`));
        const schoolPdf = execFileSync('pdftotext', ['-layout', schoolSaved, '-'], { encoding: 'utf8' });
        for (const shown of ['Whole school', 'JHS 2B', 'Basic 4', 'JHS 1A', 'School average term by term']) {
          assert.ok(schoolPdf.includes(shown), `${shown} in the school's analysis`);
        }
        assert.equal(await page.evaluate(() => document.activeElement?.id), 'an-download');
        await screenshot(page, 'analysis-school');
        await page.locator('.an-card').nth(3).evaluate((el) => el.scrollIntoView());
        await screenshot(page, 'analysis-school-terms');

        // A class without marks says so plainly and offers nothing to download.
        await page.selectOption('#an-class', 'JHS 1A');
        await page.locator('.an-empty').waitFor();
        assert.equal(
          await page.locator('.an-empty').textContent(),
          `No marks for JHS 1A in ${KEY_B} yet: import score sheets on the Import & Roster page.`,
        );
        assert.ok(await page.locator('#an-download').isDisabled());
        assert.deepEqual(await chartState(page), { held: 0, drawn: 0, canvases: 0 });
        await expectAccessible(page, 'a class without marks');

        // Back on the class, then away: the charts are let go with the view, and Chart.js came once.
        await page.selectOption('#an-class', 'Basic 4');
        await page.locator('.an-summary h2', { hasText: 'Basic 4' }).waitFor();
        // Primary: no aggregates; nobody's attendance recorded; Ama was there last term.
        assert.deepEqual(await cardTitles(page), ['Subject averages', 'Grades per subject', 'Overall averages', 'Risers and fallers']);
        await page.click('.nav-item[data-view="reportcard"]');
        await page.locator('#report-card').waitFor();
        assert.deepEqual(await chartState(page), { held: 0, drawn: 0, canvases: 0 });
        await page.click('.nav-item[data-view="analysis"]');
        await page.locator('#tab-content .an-card canvas').first().waitFor();
        assert.equal(await page.locator('script[src$="chart.umd.min.js"]').count(), 1);
        assert.deepEqual(await chartState(page), { held: 6, drawn: 6, canvases: 6 });
      },
    );
  });

  test('without a current term the view says how to get one; a view replaced while it loads draws nothing', async () => {
    await journey(setUpSchool, async (page, server) => {
      await page.click('.nav-item[data-view="analysis"]');
      await page.locator('#tab-content h2', { hasText: 'Set up a term to get started' }).waitFor();
      assert.deepEqual(await page.locator('#tab-content .hint strong').allTextContents(), ['Settings', 'Terms', 'Make current']);
      await expectAccessible(page, 'the analysis without a current term');

      await scoreSchool(server);
      let release;
      const held = new Promise((resolve) => {
        release = resolve;
      });
      await page.route('**/api/call/GetClassAnalysis', async (route) => {
        await held;
        await route.continue();
      });
      await page.click('.nav-item[data-view="import"]');
      const asked = page.waitForRequest('**/api/call/GetClassAnalysis');
      await page.click('.nav-item[data-view="analysis"]');
      await asked;
      await page.click('.nav-item[data-view="reportcard"]');
      await page.locator('#report-card').waitFor();
      const answered = page.waitForResponse('**/api/call/GetClassAnalysis');
      release();
      await answered;
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 50))));
      assert.equal(await page.locator('#tab-content .an-picker, #tab-content .an-card').count(), 0);
      assert.equal(await page.locator('#topbar-title').textContent(), 'Report Card');
      assert.deepEqual(await chartState(page), { held: 0, drawn: 0, canvases: 0 });
      await page.unroute('**/api/call/GetClassAnalysis');
    });
  });
});
