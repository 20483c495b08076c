// Browser mode in Chromium, the Report Card view with a realistic class of 60
// learners and ten subjects imported: from choosing another learner in the
// Student selector until the new card is drawn and painted (budget 100 ms).
// Run from the repository root:
//   node bench/reportcard_view.mjs [samples folder] [program]
//   (defaults ../shared/samples and build/release/radaruv-ruro)
import { openSampleView } from './browser_bench.mjs';

const samples = process.argv[2] ?? '../shared/samples';
const program = process.argv[3] ?? 'build/release/radaruv-ruro';
const runs = 30;

const { page, close } = await openSampleView(program, samples, 'reportcard');
try {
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
  await close();
}
