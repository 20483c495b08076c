// Headless Chromium for the end-to-end tests, and a page that records every
// console error and uncaught exception so a journey can assert there were none.
import { after, before } from 'node:test';
import { chromium } from 'playwright-core';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import assert from 'node:assert/strict';
import { REPO, startServer } from './server.mjs';

export const ARTIFACTS = path.join(REPO, 'build/e2e-artifacts');

export function launchBrowser() {
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
      '--no-first-run',
      '--disable-dev-shm-usage',
    ],
  });
}

/** A fresh 1280×800 page; problems lists its console errors and page errors as texts. */
export async function openPage(browser) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.push(`console: ${msg.text()} @ ${msg.location().url}`);
  });
  page.on('pageerror', (err) => problems.push(`page error: ${err.message}`));
  page.on('dialog', (dialog) => {
    problems.push(`dialog: ${dialog.message()}`);
    dialog.dismiss();
  });
  return { page, context, problems };
}

/** Opens the app and waits until it reports that its first view is drawn. */
export async function openApp(page, url) {
  await page.goto(url);
  await page.locator('html[data-ready="1"]').waitFor({ state: 'attached' });
}

export async function screenshot(page, name) {
  await mkdir(ARTIFACTS, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}.png`) });
}

/**
 * One journey on a fresh data folder and a fresh page: setup(server) prepares data
 * through the API, beforeOpen(page) runs before the app is opened, body(page, server)
 * is the journey. The page must log no error beyond expectedProblems (patterns for
 * what a journey causes on purpose, such as a refused call). Returns the problems seen.
 */
export async function journey(browser, setup, body, { expectedProblems = [], beforeOpen = async () => {} } = {}) {
  const server = await startServer();
  const { page, context, problems } = await openPage(browser);
  try {
    await setup(server);
    await beforeOpen(page);
    await openApp(page, server.url);
    await body(page, server);
    const unexpected = problems.filter((p) => !expectedProblems.some((re) => re.test(p)));
    assert.deepEqual(unexpected, [], 'no console errors, page errors or dialogs');
    return problems;
  } finally {
    await context.close();
    await server.stop();
  }
}

/**
 * One Chromium for the calling suite, launched before its tests and closed after them;
 * returns journey(setup, body, options) run in that browser.
 */
export function journeysInOneBrowser() {
  let browser;
  before(async () => {
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
  });
  return (setup, body, options) => journey(browser, setup, body, options);
}

/** Waits up to 5 s for the first match of selector to read text (trimmed); fails saying what it read. */
export async function waitForText(page, selector, text) {
  try {
    await page.waitForFunction(([sel, want]) => document.querySelector(sel)?.textContent.trim() === want, [selector, text], {
      timeout: 5_000,
    });
  } catch {
    const got = await page.evaluate((sel) => document.querySelector(sel)?.textContent.trim() ?? null, selector);
    assert.fail(`${selector}: want ${JSON.stringify(text)}, got ${JSON.stringify(got)}`);
  }
}
