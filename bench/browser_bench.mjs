// What the Chromium benchmarks share: the real program in browser mode on a fresh
// data folder, headless Chromium, and the sample class set up as a school would.
import { readdirSync, readFileSync } from 'node:fs';
import path, { join } from 'node:path';
import { launchBrowser } from '../tests/e2e/browser.mjs';
import { startServer } from '../tests/e2e/server.mjs';

export const SAMPLE_CLASS = 'JHS 2B';

/** Starts `program --serve` on a fresh data folder; resolves with { url, call(name, ...args), stop() }. */
export function startProgram(program) {
  return startServer(path.resolve(program));
}

export { launchBrowser as launchChromium } from '../tests/e2e/browser.mjs';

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

/**
 * The program on a fresh data folder with the sample class imported, and Chromium's page
 * at 1280×800 on one of its views, started: resolves with { page, close() }.
 */
export async function openSampleView(program, samples, view) {
  const { url, call, stop } = await startProgram(program);
  const browser = await launchBrowser();
  const close = async () => {
    await browser.close();
    await stop();
  };
  try {
    await importSampleClass(call, samples);
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
    await page.click(`.nav-item[data-view="${view}"]`);
    return { page, close };
  } catch (err) {
    await close();
    throw err;
  }
}
