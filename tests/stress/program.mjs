// The real program in browser mode on a data folder the caller keeps: started, called
// the way the page calls it, killed outright or stopped, and started again on the
// same folder. Also the sqlite3 command-line tool, to read that folder's database as
// another program would.
import { execFile, spawn } from 'node:child_process';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';

export const REPO = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const BINARY = path.resolve(REPO, process.env.RURO_BIN ?? 'build/asan/radaruv-ruro');
export const DB_FILE = 'radaruv-ruro.db';
const WINE = path.join(REPO, 'tests/windows/wine.sh');

/** A path the program reported, as this machine names it: the Windows program (run under
 * Wine) joins names with "\\" and may put them on drive Z:, which is "/". */
export function hostPath(reported, binary = BINARY) {
  return binary.endsWith('.exe') ? reported.replace(/^[zZ]:/, '').replaceAll('\\', '/') : reported;
}
const READY_LINE = /^radaruv Ruro is serving at (http:\/\/\S+)$/m;
const START_TIMEOUT_MS = 30_000;
const STOP_TIMEOUT_MS = 10_000;

/**
 * Starts `radaruv-ruro --serve` (binary, default RURO_BIN's) on dataDir and waits for
 * its address line. Resolves with { origin, token, call(name, ...args), post(name,
 * args), kill(), stop(), exited }; rejects with the program's output when it ends or
 * stays silent instead.
 */
export async function startProgram(dataDir, binary = BINARY) {
  const args = ['--serve', '--port', '0', '--data-dir', dataDir];
  // The Windows program runs under Wine, through the suites' wrapper.
  const [command, commandArgs] = binary.endsWith('.exe') ? [WINE, [binary, ...args]] : [binary, args];
  const child = spawn(command, commandArgs, {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ASAN_OPTIONS: 'detect_leaks=0' },
  });
  let output = '';
  child.stdout.on('data', (d) => {
    output += d;
  });
  child.stderr.on('data', (d) => {
    output += d;
  });
  const exited = new Promise((resolve) => child.once('exit', (code, signal) => resolve({ code, signal })));

  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error(`no address line within ${START_TIMEOUT_MS} ms:\n${output}`));
    }, START_TIMEOUT_MS);
    child.stdout.on('data', () => {
      const m = output.match(READY_LINE);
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
      reject(new Error(`${binary} ended (${code ?? signal}) before serving:\n${output}`));
    });
  });
  const { origin, searchParams } = new URL(url);
  const token = searchParams.get('token');
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };

  /** The raw answer to one call: { status, body } (body parsed from JSON). */
  async function post(name, args) {
    const res = await fetch(`${origin}/api/call/${name}`, { method: 'POST', headers, body: JSON.stringify(args) });
    return { status: res.status, body: await res.json() };
  }

  /** The operation's result; rejects with the program's message when it fails. */
  async function call(name, ...args) {
    const { status, body } = await post(name, args);
    if (status !== 200) throw new Error(`${name}: ${body?.error ?? status}`);
    return body;
  }

  function running() {
    return child.exitCode === null && child.signalCode === null;
  }

  /** SIGKILL: no chance to close anything, like a power cut as far as the process can tell. */
  async function kill() {
    if (running()) child.kill('SIGKILL');
    await exited;
  }

  /** SIGTERM (Ctrl+C under Wine, which ends a Windows program outright on SIGTERM) and wait;
   * rejects unless the program ends (or had ended) cleanly. */
  async function stop() {
    let timer;
    if (running()) {
      child.kill(command === WINE ? 'SIGINT' : 'SIGTERM');
      timer = setTimeout(() => child.kill('SIGKILL'), STOP_TIMEOUT_MS);
    }
    const end = await exited;
    clearTimeout(timer);
    if (end.code !== 0) throw new Error(`the program ended with ${end.code ?? end.signal}:\n${output}`);
    return end;
  }

  return { origin, token, call, post, kill, stop, exited, output: () => output };
}

const run = promisify(execFile);

/** Rows of a query by the sqlite3 tool, as objects (its JSON mode); [] when none. */
export async function sqliteRows(dbPath, sql) {
  const { stdout } = await run('sqlite3', ['-json', dbPath, sql], { maxBuffer: 256 * 1024 * 1024 });
  return stdout.trim() === '' ? [] : JSON.parse(stdout);
}

/** Whatever the sqlite3 tool prints for sql, trimmed (list mode). */
export async function sqliteText(dbPath, sql) {
  const { stdout } = await run('sqlite3', [dbPath, sql], { maxBuffer: 16 * 1024 * 1024 });
  return stdout.trim();
}
