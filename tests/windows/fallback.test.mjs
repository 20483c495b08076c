// The Windows program where no WebView2 Runtime is installed, as under Wine: the
// real loader beside the program finds none, the window gives way to browser
// mode, and the page it serves loads and starts in Chromium. --exit-when-ready
// skips the question the user would be asked and ends the program once the page
// has started.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { launchBrowser, openApp, openPage } from '../e2e/browser.mjs';
import { REPO } from '../stress/program.mjs';

const BINARY = path.resolve(REPO, process.env.RURO_BIN ?? 'build/windows-tests/radaruv-ruro.exe');
const WINE = path.join(REPO, 'tests/windows/wine.sh');
const SERVING = /^radaruv Ruro is serving at (http:\/\/\S+?)\r?$/m;
const TIMEOUT_MS = 60_000;

test('without a WebView2 Runtime the window gives way to browser mode, whose page starts', { skip: !process.env.DISPLAY && 'needs a display (Xvfb) for the window' }, async () => {
  assert.ok(existsSync(path.join(path.dirname(BINARY), 'WebView2Loader.dll')), 'the loader ships beside the program');
  const dataDir = await mkdtemp(path.join(tmpdir(), 'ruro-fallback-'));
  const child = spawn(WINE, [BINARY, '--exit-when-ready', '--data-dir', dataDir], { stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stdout.on('data', (d) => (stdout += d));
  child.stderr.on('data', (d) => (stderr += d));
  const exited = new Promise((resolve) => child.once('exit', (code) => resolve(code)));
  const killer = setTimeout(() => child.kill('SIGKILL'), TIMEOUT_MS);
  const browser = await launchBrowser();
  try {
    const url = await new Promise((resolve, reject) => {
      const look = () => {
        const m = stdout.match(SERVING);
        if (m) resolve(m[1]);
      };
      child.stdout.on('data', look);
      exited.then((code) => reject(new Error(`ended (${code}) before serving:\n${stdout}\n${stderr}`)));
    });
    const { page, problems } = await openPage(browser);
    await openApp(page, url);
    assert.equal(await exited, 0, `${stdout}\n${stderr}`);
    assert.match(stdout, /^ready\r?$/m);
    // The runtime's absence is what the real loader reports (ERROR_FILE_NOT_FOUND).
    assert.match(stderr, /the web view could not start .*0x80070002/);
    assert.deepEqual(problems, []);
  } finally {
    clearTimeout(killer);
    child.kill('SIGKILL');
    await browser.close();
    await rm(dataDir, { recursive: true, force: true });
  }
});
