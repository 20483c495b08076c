// Browser mode under load: 32 clients, each on its own connection, for 30 s mixing
// report cards, class summaries, term-record saves and score previews, with one class
// PDF export at a time, over a school of 4 classes of 60 learners with 10 subjects.
// Prints the calls per second and the median and 99th-percentile latency of each
// operation, after checking that no call failed and the data held. Run from the
// repository root:
//   node bench/load.mjs [seconds] [program]
// (defaults 30 and build/release/radaruv-ruro).
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { loadTable, prepareLoadSchool, runLoad } from '../tests/stress/load.mjs';
import { startProgram } from '../tests/stress/program.mjs';

const seconds = Number(process.argv[2] ?? 30);
const program = path.resolve(process.argv[3] ?? 'build/release/radaruv-ruro');
const clients = 32;

const dataDir = await mkdtemp(path.join(tmpdir(), 'ruro-bench-load-'));
const server = await startProgram(dataDir, program);
try {
  const school = await prepareLoadSchool(server.call);
  const result = await runLoad({ ...server, dataDir, school, seconds, clients });
  console.log(`${clients} clients over ${school.classes.length} classes of ${school.classes[0].ids.length} learners:`);
  console.log(loadTable(result));
  for (const e of result.errors.slice(0, 10)) console.log(`error: ${e}`);
  for (const p of result.problems.slice(0, 10)) console.log(`problem: ${p}`);
  console.log(`${result.errors.length} errors, ${result.problems.length} problems`);
  process.exitCode = result.errors.length || result.problems.length ? 1 : 0;
} finally {
  await server.stop();
  await rm(dataDir, { recursive: true, force: true });
}
