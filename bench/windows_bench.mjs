// The Windows program under Wine beside the Linux program on this machine: the size
// of radaruv-ruro.exe (budget 20 MB), browser mode's start until it prints its
// address (budget: none of its own; the Linux figure beside it), and the sample
// class's report cards as one PDF (budget: at most twice the Linux time). Run from
// the repository root after building both (bash scripts/windows.sh; the release preset):
//   node bench/windows_bench.mjs [linux-program] [windows-program] [samples]
import { statSync } from 'node:fs';
import path from 'node:path';
import { importSampleClass, SAMPLE_CLASS, startProgram } from './browser_bench.mjs';

const [linux = 'build/release/radaruv-ruro', windows = 'build/windows/radaruv-ruro.exe', samples = '../shared/samples'] =
  process.argv.slice(2);
process.env.WINEPREFIX ??= path.resolve('build/wineprefix');
const runs = 10;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

/** Milliseconds from spawning the program to its address line, runs times after one warm-up. */
async function startTimes(program) {
  const times = [];
  for (let i = 0; i <= runs; i++) {
    const t0 = performance.now();
    const server = await startProgram(program);
    const ms = performance.now() - t0;
    await server.stop();
    if (i > 0) times.push(ms);
  }
  return times;
}

/** Milliseconds for the sample class's report cards as one PDF, runs times after one warm-up. */
async function classPdfTimes(program) {
  const server = await startProgram(program);
  try {
    await importSampleClass(server.call, samples);
    const times = [];
    for (let i = 0; i <= runs; i++) {
      const t0 = performance.now();
      await server.call('GenerateClassReportCardsPDF', SAMPLE_CLASS);
      if (i > 0) times.push(performance.now() - t0);
    }
    return times;
  } finally {
    await server.stop();
  }
}

const size = statSync(windows).size / (1 << 20);
console.log(`radaruv-ruro.exe: ${size.toFixed(1)} MB (budget 20 MB)`);
for (const [name, program] of [['Linux', linux], ['Wine', windows]]) {
  const times = await startTimes(program);
  console.log(`${name}: start to address line, ${runs} runs: median ${median(times).toFixed(0)} ms, ` +
    `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`);
}
const pdf = {};
for (const [name, program] of [['Linux', linux], ['Wine', windows]]) {
  const times = await classPdfTimes(program);
  pdf[name] = median(times);
  console.log(`${name}: class PDF of ${SAMPLE_CLASS} (60 cards), ${runs} runs: median ${pdf[name].toFixed(0)} ms, ` +
    `min ${Math.min(...times).toFixed(0)} ms, max ${Math.max(...times).toFixed(0)} ms`);
}
console.log(`class PDF, Wine over Linux: ${(pdf.Wine / pdf.Linux).toFixed(2)}x (budget 2x)`);
// Wine's services, started by the first Windows program, inherit its pipes and would keep
// node waiting after the last figure.
process.exit(0);
