// Browser mode in Chromium: from navigation start to the shell drawn with its
// first view (the page marks "ruro-ready" then; budget 300 ms). Measured twice:
// on a fresh data folder (Get Started), then with the sample class set up
// (Import & Roster, whose modules are more). Chromium is driven from node, so the
// page benchmarks are scripts rather than Google Benchmark programs. Run from the
// repository root:
//   node bench/page_load.mjs [program] [samples]
//                            (default build/release/radaruv-ruro ../shared/samples)
import { importSampleClass, launchChromium, startProgram } from './browser_bench.mjs';

const program = process.argv[2] ?? 'build/release/radaruv-ruro';
const samples = process.argv[3] ?? '../shared/samples';
const runs = 30;

async function measure(page, url, firstView) {
  const times = [];
  for (let i = 0; i < runs + 3; i++) {
    await page.goto(url);
    await page.waitForFunction(() => performance.getEntriesByName('ruro-ready').length > 0);
    const ms = await page.evaluate(() => performance.getEntriesByName('ruro-ready')[0].startTime);
    const title = await page.textContent('#topbar-title');
    if (title !== firstView) throw new Error(`the first view was "${title}", not ${firstView}`);
    if (i >= 3) times.push(ms); // the first loads warm Chromium's caches
  }
  times.sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  console.log(`page load to first view (${firstView}), ${runs} runs: median ${median.toFixed(1)} ms, ` +
    `min ${times[0].toFixed(1)} ms, max ${times[times.length - 1].toFixed(1)} ms (budget 300 ms)`);
}

const { url, call, stop } = await startProgram(program);
const browser = await launchChromium();
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await measure(page, url, 'Get Started');
  await importSampleClass(call, samples);
  await measure(page, url, 'Import & Roster');
} finally {
  await browser.close();
  await stop();
}
