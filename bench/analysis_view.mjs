// Browser mode in Chromium, the Analysis view with a realistic class of 60 learners
// and ten subjects imported: from the class's analysis arriving in the page until
// every chart is drawn (budget 150 ms), timed inside the page by the marks the view
// sets; the whole choice, from the Class selector's change, and until the next
// paint, are reported beside it.
// Run from the repository root:
//   node bench/analysis_view.mjs [samples folder] [program]
//   (defaults ../shared/samples and build/release/radaruv-ruro)
import { openSampleView, SAMPLE_CLASS } from './browser_bench.mjs';

const samples = process.argv[2] ?? '../shared/samples';
const program = process.argv[3] ?? 'build/release/radaruv-ruro';
const runs = 30;

const { page, close } = await openSampleView(program, samples, 'analysis');
try {
  await page.locator('#tab-content .an-card canvas').first().waitFor();
  const learners = await page.locator('.an-fact .an-value').first().textContent();
  if (learners !== '60') throw new Error(`the class has ${learners} learners, not 60: is ${samples} the samples folder?`);
  const charts = await page.locator('#tab-content canvas').count();

  const times = { drawn: [], choice: [], painted: [] };
  for (let i = 0; i < runs + 3; i++) {
    const t = await page.evaluate(async (name) => {
      performance.clearMarks();
      const select = document.querySelector('#an-class');
      const start = performance.now();
      select.value = name;
      select.dispatchEvent(new Event('change'));
      while (performance.getEntriesByName('ruro-analysis-drawn').length === 0) {
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      const [data] = performance.getEntriesByName('ruro-analysis-data');
      const [drawn] = performance.getEntriesByName('ruro-analysis-drawn');
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return {
        drawn: drawn.startTime - data.startTime,
        choice: drawn.startTime - start,
        painted: performance.now() - data.startTime,
      };
    }, SAMPLE_CLASS);
    if (i < 3) continue; // the first runs warm the caches
    for (const key of Object.keys(times)) times[key].push(t[key]);
  }
  const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];
  const drawn = [...times.drawn].sort((a, b) => a - b);
  console.log(
    `analysis view, ${charts} charts of a 60-learner class, ${runs} runs: from the analysis's arrival until every ` +
      `chart is drawn median ${median(drawn).toFixed(1)} ms, min ${drawn[0].toFixed(1)} ms, ` +
      `max ${drawn.at(-1).toFixed(1)} ms (budget 150 ms); until painted median ${median(times.painted).toFixed(1)} ms; ` +
      `from the choice median ${median(times.choice).toFixed(1)} ms`,
  );
} finally {
  await close();
}
