// Starts the real program in browser mode on a fresh data folder, and calls its
// operations the way the page does, so a test can set up data before it opens the page.
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { REPO, hostPath, startProgram } from '../stress/program.mjs';

export { REPO, hostPath };

/**
 * Starts `radaruv-ruro --serve` (binary, default RURO_BIN's) on a fresh data folder and
 * waits for its address line. Resolves with { url, origin, token, dataDir, call(name,
 * ...args), stop() }; call rejects with the service's message when the operation fails;
 * stop removes the folder.
 */
export async function startServer(binary) {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'ruro-e2e-'));
  let program;
  try {
    program = await startProgram(dataDir, binary);
  } catch (err) {
    await rm(dataDir, { recursive: true, force: true });
    throw err;
  }
  const { origin, token, call } = program;
  const url = `${origin}/?token=${token}`;

  async function stop() {
    try {
      await program.stop();
    } finally {
      await rm(dataDir, { recursive: true, force: true });
    }
  }

  return { url, origin, token, dataDir, call, stop };
}
