// Browser mode in Chromium with a 60-learner class of ten subjects and its
// attendance imported: from the click on "Import & Roster" (coming from Settings)
// to its roster of 60 drawn and shown (the roster sub-tab opened, the next frame
// painted); budget 150 ms. Run from the repository root:
//   node bench/import_view.mjs [samples folder] [program]
// (defaults ../shared/samples and build/release/radaruv-ruro). The folder holds
// "JHS 2B - <subject>.csv" sheets and "JHS 2B - attendance.csv".
import { SAMPLE_CLASS, importSampleClass, launchChromium, startProgram } from './browser_bench.mjs';

const samples = process.argv[2] ?? '../shared/samples';
const program = process.argv[3] ?? 'build/release/radaruv-ruro';
const runs = 21;
const warmups = 3;

const { url, call, stop } = await startProgram(program);

// Sorted times of the runs after the warm-ups, on a fresh page.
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

const browser = await launchChromium();
try {
  const sheets = await importSampleClass(call, samples);
  const learners = (await call('GetRoster', SAMPLE_CLASS)).length;
  const times = await measure(learners);
  const median = times[Math.floor(times.length / 2)];
  console.log(`switch to Import & Roster until its roster of ${learners} (${sheets} subjects) shows, ` +
    `${runs} runs: median ${median.toFixed(1)} ms, min ${times[0].toFixed(1)} ms, ` +
    `max ${times[times.length - 1].toFixed(1)} ms (budget 150 ms)`);
} finally {
  await browser.close();
  await stop();
}
