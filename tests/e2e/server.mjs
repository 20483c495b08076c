// Starts the real program in browser mode on a fresh data folder, and calls its
// operations the way the page does, so a test can set up data before it opens the page.
import { spawn } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const BINARY = path.resolve(REPO, process.env.RURO_BIN ?? 'build/asan/radaruv-ruro');
const READY_LINE = /^radaruv Ruro is serving at (http:\/\/\S+)$/m;
const START_TIMEOUT_MS = 20_000;

/**
 * Starts `radaruv-ruro --serve` and waits for its address line. Resolves with
 * { url, origin, token, dataDir, call(name, ...args), stop() }; call rejects with
 * the service's message when the operation fails.
 */
export async function startServer() {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'ruro-e2e-'));
  const child = spawn(BINARY, ['--serve', '--data-dir', dataDir, '--port', '0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  let stderr = '';
  child.stderr.on('data', (d) => {
    stderr += d;
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  let url;
  try {
    url = await new Promise((resolve, reject) => {
      let out = '';
      const timer = setTimeout(() => reject(new Error(`no address line within ${START_TIMEOUT_MS} ms`)), START_TIMEOUT_MS);
      child.stdout.on('data', (d) => {
        out += d;
        const m = out.match(READY_LINE);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      });
      child.once('error', (err) => {
        clearTimeout(timer);
        reject(err);
      });
      exited.then(({ code, signal }) => {
        clearTimeout(timer);
        reject(new Error(`${BINARY} ended (${code ?? signal}) before serving:\n${stderr}`));
      });
    });
  } catch (err) {
    child.kill('SIGKILL');
    await rm(dataDir, { recursive: true, force: true });
    throw err;
  }

  const { origin, searchParams } = new URL(url);
  const token = searchParams.get('token');

  async function call(name, ...args) {
    const res = await fetch(`${origin}/api/call/${name}`, {
      method: 'POST',
      headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
      body: JSON.stringify(args),
    });
    const body = await res.json();
    if (!res.ok) throw new Error(`${name}: ${body?.error ?? res.status}`);
    return body;
  }

  async function stop() {
    if (child.exitCode === null && child.signalCode === null) {
      child.kill('SIGTERM');
      const timer = setTimeout(() => child.kill('SIGKILL'), 5_000);
      await exited;
      clearTimeout(timer);
    }
    await rm(dataDir, { recursive: true, force: true });
  }

  return { url, origin, token, dataDir, call, stop };
}
