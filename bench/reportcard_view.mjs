// Browser mode in Chromium, the Report Card view with a realistic class of 60
// learners and ten subjects imported: from choosing another learner in the
// Student selector until the new card is drawn and painted (budget 100 ms).
// Run from the repository root:
//   node bench/reportcard_view.mjs [samples folder] [program]
//   (defaults ../shared/samples and build/release/radaruv-ruro)
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

const samples = process.argv[2] ?? '../shared/samples';
const program = process.argv[3] ?? 'build/release/radaruv-ruro';
const runs = 30;
const CLASS = 'JHS 2B';

const data = mkdtempSync(join(tmpdir(), 'ruro-card-bench-'));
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

// The sample class as a school would set it up: its pictures, one term, every
// subject sheet (file names cannot hold the slash of "Computing/ICT") and the attendance.
async function importSamples() {
  const settings = await call('GetSettings');
  const pictures = join(samples, 'pictures');
  Object.assign(settings.School, {
    Name: 'Asempa Methodist Junior High School',
    Motto: 'Knowledge, Discipline and Service',
    Address: 'P.O. Box AB 123, Abokobi, Accra',
    Phone: '030 296 1234',
    GESLine: 'Ghana Education Service - Ga East Municipal Education Directorate',
    HeadteacherName: 'Mrs. Gifty Ansah-Boateng',
    LogoPath: join(pictures, 'logo.png'),
    HeadteacherSignaturePath: join(pictures, 'sig_headteacher.png'),
    StampPath: join(pictures, 'stamp.png'),
  });
  settings.Classes = [
    {
      Name: CLASS,
      Level: 'JHS',
      ClassTeacherName: 'Mr. Emmanuel K. Tetteh',
      ClassTeacherSignaturePath: join(pictures, 'sig_classteacher.png'),
    },
  ];
  await call('SaveSettings', settings);
  await call('CreateTerm', { AcademicYear: '2024/2025', Label: 'Third Term', VacationDate: '', ReopeningDate: '', Current: false });
  await call('SetCurrentTerm', '2024/2025 Third Term');
  const subjects = settings.LevelSubjects.find((l) => l.Level === 'JHS').Subjects;
  for (const file of readdirSync(samples).filter((f) => f.startsWith(`${CLASS} - `) && f.endsWith('.csv'))) {
    const named = file.slice(`${CLASS} - `.length, -'.csv'.length);
    const text = readFileSync(join(samples, file), 'utf8');
    if (named === 'attendance') await call('CommitAttendanceImport', text);
    else {
      const subject = subjects.find((s) => s.replaceAll('/', '-') === named) ?? named;
      await call('CommitImport', text, CLASS, subject, 'bench', true);
    }
  }
}

const browser = await chromium.launch({
  executablePath: '/usr/bin/chromium',
  args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--disable-dev-shm-usage'],
});
try {
  await importSamples();
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.goto(url);
  await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
  await page.click('.nav-item[data-view="reportcard"]');
  await page.locator('#report-card').waitFor();
  const ids = await page.locator('#rc-student option').evaluateAll((options) => options.map((o) => o.value));
  if (ids.length < 60) throw new Error(`the class has ${ids.length} learners, not 60: is ${samples} the samples folder?`);

  const times = [];
  for (let i = 0; i < runs + 3; i++) {
    const id = ids[(i + 1) % ids.length];
    const ms = await page.evaluate(async (id) => {
      const select = document.querySelector('#rc-student');
      const drawn = () => document.querySelector('#report-card .rc-pair:nth-child(2) .rc-value')?.textContent === id;
      const start = performance.now();
      select.value = id;
      select.dispatchEvent(new Event('change'));
      await new Promise((resolve) => {
        const observer = new MutationObserver(() => {
          if (!drawn()) return;
          observer.disconnect();
          resolve();
        });
        observer.observe(document.querySelector('#tab-content'), { childList: true, subtree: true });
      });
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now() - start;
    }, id);
    if (i >= 3) times.push(ms); // the first runs warm the caches
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`report card view, another learner chosen until the card is drawn, ${runs} runs: ` +
    `median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms ` +
    '(budget 100 ms)');
} finally {
  await browser.close();
  server.kill('SIGTERM');
  rmSync(data, { recursive: true, force: true });
}
