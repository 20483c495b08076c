// Browser mode in Chromium with a 60-learner class of ten subjects and its
// attendance imported: from the click on "Import & Roster" (coming from Settings)
// to its roster of 60 drawn and shown (the roster sub-tab opened, the next frame
// painted); budget 150 ms. Run from the repository root:
//   node bench/import_view.mjs [samples folder] [program]
// (defaults ../shared/samples and build/release/radaruv-ruro). The folder holds
// "JHS 2B - <subject>.csv" sheets and "JHS 2B - attendance.csv".
import { mkdtempSync, readFileSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const samples = process.argv[2] ?? '../shared/samples';
const program = process.argv[3] ?? 'build/release/radaruv-ruro';
const runs = 21;
const warmups = 3;
const CLASS = 'JHS 2B';

const data = mkdtempSync(join(tmpdir(), 'ruro-import-bench-'));
const server = spawn(program, ['--serve', '--port', '0', '--data-dir', data], { stdio: ['ignore', 'pipe', 'inherit'] });
const url = await new Promise((resolve, reject) => {
  createInterface({ input: server.stdout }).on('line', (line) => {
    const m = line.match(/serving at (\S+)/);
    if (m) resolve(m[1]);
  });
  server.on('exit', (code) => reject(new Error(`the program exited with ${code}`)));
});
const { origin, searchParams } = new URL(url);

async function call(name, ...args) {
  const res = await fetch(`${origin}/api/call/${name}`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${searchParams.get('token')}`, 'Content-Type': 'application/json' },
    body: JSON.stringify(args),
  });
  const body = await res.json();
  if (!res.ok) throw new Error(`${name}: ${body?.error ?? res.status}`);
  return body;
}

// The class, a current term, then every sheet of the folder under the subject its file name gives
// (a "/" in a subject cannot stand in a file name, so "Computing-ICT" is "Computing/ICT").
async function importSamples() {
  const settings = await call('GetSettings');
  settings.School.Name = 'Asempa Methodist Junior High School';
  settings.School.LogoPath = join(samples, 'pictures/logo.png');
  settings.Classes = [{ Name: CLASS, Level: 'JHS', ClassTeacherName: 'Mr. Emmanuel K. Tetteh', ClassTeacherSignaturePath: '' }];
  await call('SaveSettings', settings);
  await call('CreateTerm', { AcademicYear: '2024/2025', Label: 'Third Term', VacationDate: '', ReopeningDate: '', Current: false });
  await call('SetCurrentTerm', '2024/2025 Third Term');
  const subjects = settings.LevelSubjects.find((l) => l.Level === 'JHS').Subjects;
  let sheets = 0;
  for (const file of readdirSync(samples).sort()) {
    const m = file.match(/^JHS 2B - (.+)\.csv$/);
    if (!m || m[1] === 'attendance') continue;
    const subject = subjects.find((s) => s === m[1] || s.replaceAll('/', '-') === m[1]);
    if (!subject) throw new Error(`${file}: no JHS subject of that name`);
    await call('CommitImport', readFileSync(join(samples, file), 'utf8'), CLASS, subject, 'Mr. Tetteh', false);
    sheets += 1;
  }
  await call('CommitAttendanceImport', readFileSync(join(samples, 'JHS 2B - attendance.csv'), 'utf8'));
  return sheets;
}

// Sorted times of the runs after the warm-ups, on a fresh page sending these extra headers.
async function measure(learners) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.waitForFunction(() => document.documentElement.dataset.ready === '1');
  const times = [];
  for (let i = 0; i < runs + warmups; i++) {
    await page.click('.nav-item[data-view="settings"]');
    await page.locator('.view[data-view="settings"] .tab-section.active').waitFor();
    await page.waitForTimeout(250); // Settings' own picture reads finish first
    const ms = await page.evaluate(
      (count) =>
        new Promise((resolve) => {
          const content = document.getElementById('tab-content');
          const drawn = () => content.querySelectorAll('.roster-table tbody tr[data-student]').length === count;
          const start = performance.now();
          const observer = new MutationObserver(() => {
            if (!drawn()) return;
            observer.disconnect();
            content.querySelector('.subtab[data-section="roster"]').click();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
          });
          observer.observe(content, { childList: true, subtree: true });
          document.querySelector('.nav-item[data-view="import"]').click();
        }),
      learners,
    );
    if (i >= warmups) times.push(ms);
  }
  await page.close();
  return times.sort((a, b) => a - b);
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-dev-shm-usage'],
});
try {
  const sheets = await importSamples();
  const learners = (await call('GetRoster', CLASS)).length;
  const times = await measure(learners);
  const median = times[Math.floor(times.length / 2)];
  console.log(`switch to Import & Roster until its roster of ${learners} (${sheets} subjects) shows, ` +
    `${runs} runs: median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, ` +
    `max ${times[times.length - 1].toFixed(1)} ms (budget 150 ms)`);
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
