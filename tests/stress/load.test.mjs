// The short load run (bench/load.mjs runs 30 s against the release build): 32
// clients for 5 s over browser mode, then the data checked.
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { test } from 'node:test';

import { OPERATIONS, prepareLoadSchool, runLoad } from './load.mjs';
import { startProgram } from './program.mjs';

test('32 clients at once: every call answered, every answer whole, the last save stored', async () => {
  const dataDir = await mkdtemp(path.join(tmpdir(), 'ruro-load-'));
  const program = await startProgram(dataDir);
  try {
    const school = await prepareLoadSchool(program.call);
    const { operations, errors, problems } = await runLoad({ ...program, dataDir, school, seconds: 5 });
    assert.deepEqual(errors, []);
    assert.deepEqual(problems, []);
    for (const op of OPERATIONS) assert.ok(operations[op].count > 0, `${op} never ran`);
  } finally {
    await program.stop();
    await rm(dataDir, { recursive: true, force: true });
  }
});
