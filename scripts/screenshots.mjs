// Screenshots of the main screens as a school sees them with the sample class: Get
// Started on a fresh folder, then every view, every sub-tab of Import & Roster and of
// Settings, and the learner's form. Two runs of different builds compare file by file
// (`cmp`), so a change meant to keep the page as it is can show that it did.
//
//   node scripts/screenshots.mjs OUT_DIR [program] [samples folder]
//   (defaults build/release/radaruv-ruro and ../shared/samples)
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { importSampleClass, launchChromium, startProgram } from '../bench/browser_bench.mjs';

const [outDir, program = 'build/release/radaruv-ruro', samples = '../shared/samples'] = process.argv.slice(2);
if (!outDir) {
  console.error('usage: node scripts/screenshots.mjs OUT_DIR [program] [samples folder]');
  process.exit(2);
}
await mkdir(outDir, { recursive: true });

// The times of imports, which the program records, change from run to run: masked.
const CHANGING = ['.import-history td:nth-child(4)'];

const { url, call, stop } = await startProgram(program);
const browser = await launchChromium();
let count = 0;
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  // The card's "Generated ... on" line reads the page's clock.
  await page.clock.setFixedTime(new Date('2025-07-24T10:00:00'));
  const shoot = async (name) => {
    await page.evaluate(() => document.fonts.ready);
    await page.waitForTimeout(400); // charts and transitions settle
    await page.screenshot({
      path: path.join(outDir, `${name}.png`),
      fullPage: true,
      animations: 'disabled',
      caret: 'hide',
      mask: CHANGING.map((s) => page.locator(s)),
    });
    count += 1;
  };
  const open = async () => {
    await page.goto(url);
    await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
  };
  // The main sub-tabs of the view shown now (not the level switch inside a section).
  const eachSubtab = async (prefix) => {
    const keys = await page.$$eval('.view .subtabs:not([data-tabs]) .subtab', (tabs) => tabs.map((t) => t.dataset.section));
    for (const key of keys) {
      await page.click(`.view .subtabs:not([data-tabs]) .subtab[data-section="${key}"]`);
      await shoot(`${prefix}-${key}`);
    }
  };

  await open();
  await shoot('getstarted-fresh');
  await importSampleClass(call, samples);
  await open();
  for (const view of ['reportcard', 'analysis', 'import', 'settings']) {
    await page.click(`.nav-item[data-view="${view}"]`);
    await page.locator('.view').first().waitFor();
    await shoot(view);
    if (view === 'import' || view === 'settings') await eachSubtab(view);
  }
  await page.click('.nav-item[data-view="import"]');
  await page.click('.view .subtab[data-section="roster"]');
  await page.locator('button[data-edit]').first().click();
  await shoot('import-roster-learner-form');
} finally {
  await browser.close();
  await stop();
}
console.log(`${count} screenshots in ${outDir}`);
