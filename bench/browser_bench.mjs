// What the Chromium benchmarks share: the real program in browser mode on a fresh
// data folder, headless Chromium, and the sample class set up as a school would.
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { spawn } from 'node:child_process';
import { createInterface } from 'node:readline';
import { chromium } from 'playwright-core';

export const SAMPLE_CLASS = 'JHS 2B';

/** Starts `program --serve`; resolves with { url, call(name, ...args), stop() }. */
export async function startProgram(program) {
  const data = mkdtempSync(join(tmpdir(), 'ruro-bench-'));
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
  function stop() {
    server.kill('SIGTERM');
    rmSync(data, { recursive: true, force: true });
  }
  return { url, call, stop };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
      '--disable-sync', '--no-first-run', '--disable-dev-shm-usage'],
  });
}

/**
 * The sample class as a school would set it up: school details and pictures, the class,
 * one current term, every subject sheet of the folder under the subject its file name
 * gives (a "/" cannot stand in a file name, so "Computing-ICT" is "Computing/ICT") and
 * the attendance. Returns the number of subject sheets imported.
 */
export async function importSampleClass(call, samples) {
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
      Name: SAMPLE_CLASS,
      Level: 'JHS',
      ClassTeacherName: 'Mr. Emmanuel K. Tetteh',
      ClassTeacherSignaturePath: join(pictures, 'sig_classteacher.png'),
    },
  ];
  await call('SaveSettings', settings);
  await call('CreateTerm', { AcademicYear: '2024/2025', Label: 'Third Term', VacationDate: '', ReopeningDate: '', Current: false });
  await call('SetCurrentTerm', '2024/2025 Third Term');
  const subjects = settings.LevelSubjects.find((l) => l.Level === 'JHS').Subjects;
  let sheets = 0;
  for (const file of readdirSync(samples).sort()) {
    const m = file.match(/^JHS 2B - (.+)\.csv$/);
    if (!m) continue;
    const text = readFileSync(join(samples, file), 'utf8');
    if (m[1] === 'attendance') {
      await call('CommitAttendanceImport', text);
      continue;
    }
    const subject = subjects.find((s) => s === m[1] || s.replaceAll('/', '-') === m[1]);
    if (!subject) throw new Error(`${file}: no JHS subject of that name`);
    await call('CommitImport', text, SAMPLE_CLASS, subject, 'Mr. Tetteh', true);
    sheets += 1;
  }
  return sheets;
}
