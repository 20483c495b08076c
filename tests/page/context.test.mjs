// The school context: one read of the settings and the current term, kept
// normalized, changed by a save or a switch, and each change told to subscribers.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { SchoolContext } from '../../frontend/src/context.js';
import { sidebarValues } from '../../frontend/src/settings_record.js';
import { firstRunSettings, term } from './fixtures.mjs';

// Reads that answer the given values, or reject with fail.
const reads = ({ settings = firstRunSettings(), current = term, fail = null } = {}) => ({
  GetSettings: async () => (fail ? Promise.reject(new Error(fail)) : settings),
  CurrentTerm: async () => current,
});

test('a load keeps the settings normalized and the term, and tells each subscriber', async () => {
  const context = new SchoolContext(reads({ current: null }));
  const seen = [];
  const stop = context.subscribe((c) => seen.push(sidebarValues(c.settings, c.term)));
  await context.load();
  assert.deepEqual(context.settings.LevelSubjects[0].CoreSubjects, []);
  assert.equal(context.term, null);
  assert.deepEqual(seen, [{ term: 'No current term set', schoolName: 'Your School Name' }]);

  context.read = reads();
  await context.load();
  assert.deepEqual(seen.at(-1), { term: term.Key, schoolName: 'Your School Name' });
  stop();
  await context.load();
  assert.equal(seen.length, 2, 'a stopped subscriber hears nothing more');
});

test('a failed load rejects with its error and keeps what was read before', async () => {
  const context = new SchoolContext(reads());
  await context.load();
  context.read = reads({ fail: 'database is locked' });
  let told = 0;
  context.subscribe(() => told++);
  await assert.rejects(context.load(), /database is locked/);
  assert.equal(context.term.Key, term.Key);
  assert.equal(context.settings.School.Name, 'Your School Name');
  assert.equal(told, 0);
});

test('a save and a switch change the context without a read; later edits of the saved object do not', async () => {
  const context = new SchoolContext(reads());
  await context.load();
  const seen = [];
  context.subscribe((c) => seen.push(sidebarValues(c.settings, c.term)));

  const edited = { ...firstRunSettings(), School: { ...firstRunSettings().School, Name: 'Asempa JHS' } };
  context.saved(edited);
  edited.School.Name = 'typed on after the save';
  context.termChanged({ Key: '2025-2026 Term 2' });
  assert.deepEqual(seen, [
    { term: term.Key, schoolName: 'Asempa JHS' },
    { term: '2025-2026 Term 2', schoolName: 'Asempa JHS' },
  ]);
  assert.deepEqual(context.settings.Classes, [], 'kept normalized');
});
