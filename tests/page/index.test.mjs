import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { dirname, join, normalize } from 'node:path';

const root = new URL('../../frontend/', import.meta.url).pathname;

/** The modules a module imports, as paths under frontend/: static ones and those it loads with import(). */
function importsOf(module) {
  const text = readFileSync(join(root, module), 'utf8');
  const resolve = (spec) => normalize(join(dirname(module), spec));
  return {
    static: [...text.matchAll(/^\s*(?:import|export)\s[^'"]*?from\s*['"](\.[^'"]+)['"]/gm)].map((m) => resolve(m[1])),
    dynamic: [...text.matchAll(/import\(\s*['"](\.[^'"]+)['"]\s*\)/g)].map((m) => resolve(m[1])),
  };
}

/** The modules these import statically, all the way down, with those that are not entries themselves. */
function staticClosure(entries) {
  const found = new Set();
  const visit = (module) => {
    for (const next of importsOf(module).static) {
      if (!found.has(next)) {
        found.add(next);
        visit(next);
      }
    }
  };
  for (const entry of entries) visit(entry);
  return found;
}

// Without a preload the start waits on one import after another, a round trip per
// level; a preload of a module the start does not need holds up the start's first
// calls to the program (a browser opens only a few connections at once).
test('index.html preloads exactly what the start imports', () => {
  const html = readFileSync(join(root, 'index.html'), 'utf8');
  assert.match(html, /<script type="module" src="src\/main\.js">/);
  const preloaded = new Set([...html.matchAll(/<link rel="modulepreload" href="([^"]+)"/g)].map((m) => m[1]));
  const wanted = staticClosure(['src/main.js']);
  assert.deepEqual([...preloaded].sort(), [...wanted].sort());
});

test('each view the shell loads on first show exists', () => {
  const views = importsOf('src/shell.js').dynamic;
  assert.deepEqual(views.sort(), [
    'src/views/analysis.js',
    'src/views/getstarted.js',
    'src/views/import.js',
    'src/views/reportcard.js',
    'src/views/settings.js',
  ]);
  for (const view of views) assert.ok(existsSync(join(root, view)), `${view} does not exist`);
});
