import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join, relative } from 'node:path';

const root = new URL('../../frontend/', import.meta.url).pathname;

function modulesUnder(dir) {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return modulesUnder(path);
    return entry.name.endsWith('.js') ? [relative(root, path)] : [];
  });
}

// Without a preload the start waits on one import after another, a round trip per level.
test('index.html fetches every module of the page up front', () => {
  const html = readFileSync(join(root, 'index.html'), 'utf8');
  const loaded = new Set(
    [...html.matchAll(/<(?:script type="module" src|link rel="modulepreload" href)="([^"]+)"/g)].map((m) => m[1]),
  );
  for (const module of modulesUnder(join(root, 'src'))) {
    assert.ok(loaded.has(module), `${module} is neither the entry script nor preloaded`);
  }
  for (const href of loaded) {
    assert.ok(modulesUnder(join(root, 'src')).includes(href), `${href} is preloaded but does not exist`);
  }
});
