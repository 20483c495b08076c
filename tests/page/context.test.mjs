// The school context: a read of the settings and the current term, kept
// normalized; a save or a switch changes it and is told to subscribers.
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

test('a load keeps the settings normalized and the term, and tells no one', async () => {
  const context = new SchoolContext(reads({ current: null }));
  let told = 0;
  context.subscribe(() => told++);
  await context.load();
  assert.deepEqual(context.settings.LevelSubjects[0].CoreSubjects, []);
  assert.equal(context.term, null);
  context.read = reads();
  await context.load();
  assert.equal(context.term.Key, term.Key);
  // The sidebar keeps what start-up showed until the page itself changes the school.
  assert.equal(told, 0);
});

test('a failed load rejects with its error and keeps what was read before', async () => {
  const context = new SchoolContext(reads());
  await context.load();
  context.read = reads({ fail: 'database is locked' });
  await assert.rejects(context.load(), /database is locked/);
  assert.equal(context.term.Key, term.Key);
  assert.equal(context.settings.School.Name, 'Your School Name');
});

test('a save and a switch change the context without a read and tell each subscriber; later edits of the saved object do not', async () => {
  const context = new SchoolContext(reads());
  await context.load();
  const seen = [];
  const stop = context.subscribe((c) => seen.push(sidebarValues(c.settings, c.term)));

  const edited = { ...firstRunSettings(), School: { ...firstRunSettings().School, Name: 'Asempa JHS' } };
  context.saved(edited);
  edited.School.Name = 'typed on after the save';
  context.termChanged({ Key: '2025-2026 Term 2' });
  assert.deepEqual(seen, [
    { term: term.Key, schoolName: 'Asempa JHS' },
    { term: '2025-2026 Term 2', schoolName: 'Asempa JHS' },
  ]);
  assert.deepEqual(context.settings.Classes, [], 'kept normalized');
  stop();
  context.termChanged({ Key: '2025-2026 Term 3' });
  assert.equal(seen.length, 2, 'a stopped subscriber hears nothing more');
});

test('an answer that arrives after a later read was asked for is dropped', async () => {
  let answerFirst;
  const held = new Promise((resolve) => (answerFirst = resolve));
  const answers = [held, Promise.resolve({ ...firstRunSettings(), School: { Name: 'Later' } })];
  const context = new SchoolContext({ GetSettings: () => answers.shift(), CurrentTerm: async () => term });
  const first = context.load();
  await context.load();
  answerFirst({ ...firstRunSettings(), School: { Name: 'Earlier' } });
  await first;
  assert.equal(context.settings.School.Name, 'Later');
});
