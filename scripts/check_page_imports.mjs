// The page's imports keep their shape: no module imports itself back through others,
// and none imports upward. Layers, top down: main.js, shell.js, the views (views/**),
// the shared helpers (every other module). A module imports its own layer or those
// below it. Prints each problem and exits 1 when there is one.
//
//   node scripts/check_page_imports.mjs [page folder]   (default frontend/src)
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

const root = path.resolve(process.argv[2] ?? 'frontend/src');

function modules(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) return modules(full);
    return entry.name.endsWith('.js') ? [full] : [];
  });
}

/** The layer of a module: 0 main.js, 1 shell.js, 2 views, 3 helpers. */
function layerOf(relative) {
  if (relative === 'main.js') return 0;
  if (relative === 'shell.js') return 1;
  if (relative.startsWith('views/')) return 2;
  return 3;
}

/** The relative specifiers a module imports, statically or with import(). */
function importsOf(text) {
  const found = [];
  const pattern = /(?:^|[;\s])(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]|import\(\s*['"](\.[^'"]+)['"]\s*\)|^\s*import\s*['"](\.[^'"]+)['"]/gm;
  for (const m of text.matchAll(pattern)) found.push(m[1] ?? m[2] ?? m[3]);
  return found;
}

const graph = new Map();
const problems = [];
for (const file of modules(root)) {
  const from = path.relative(root, file);
  const targets = importsOf(readFileSync(file, 'utf8')).map((spec) => path.relative(root, path.resolve(path.dirname(file), spec)));
  graph.set(from, targets);
  for (const to of targets) {
    if (layerOf(to) < layerOf(from)) problems.push(`${from} imports ${to}, which is above it`);
  }
}

// Depth-first search; a module met again while still on the path closes a circle.
const state = new Map(); // module → 'open' | 'done'
function visit(module, trail) {
  if (state.get(module) === 'done') return;
  if (state.get(module) === 'open') {
    problems.push(`import circle: ${[...trail.slice(trail.indexOf(module)), module].join(' → ')}`);
    return;
  }
  state.set(module, 'open');
  for (const next of graph.get(module) ?? []) visit(next, [...trail, module]);
  state.set(module, 'done');
}
for (const module of [...graph.keys()].sort()) visit(module, []);

for (const p of problems) console.log(`page imports: ${p}`);
process.exit(problems.length ? 1 : 0);
