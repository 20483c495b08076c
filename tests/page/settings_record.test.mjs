import { test } from 'node:test';
import assert from 'node:assert/strict';

import { normalizeSettings, sidebarValues } from '../../frontend/src/settings_record.js';
import { firstRunSettings, term } from './fixtures.mjs';

const LISTS = ['FixedBands', 'NaCCABands', 'StanineBands', 'LevelSubjects', 'Classes'];

test('null and missing lists become empty lists', () => {
  const cases = [
    { name: 'all null', settings: Object.fromEntries(LISTS.map((f) => [f, null])) },
    { name: 'all missing', settings: { ClassScoreMax: 40 } },
    { name: 'no settings at all', settings: null },
  ];
  for (const c of cases) {
    const got = normalizeSettings(c.settings);
    for (const field of LISTS) assert.deepEqual(got[field], [], `${c.name}: ${field}`);
  }
});

test('level entries get empty Subjects and CoreSubjects in place of null or missing ones', () => {
  const got = normalizeSettings({
    LevelSubjects: [
      { Level: 'Kindergarten', Subjects: null, CoreSubjects: null },
      { Level: 'Primary' },
      { Level: 'JHS', Subjects: ['English Language', 'French'], CoreSubjects: ['English Language'] },
    ],
  });
  assert.deepEqual(got.LevelSubjects, [
    { Level: 'Kindergarten', Subjects: [], CoreSubjects: [] },
    { Level: 'Primary', Subjects: [], CoreSubjects: [] },
    { Level: 'JHS', Subjects: ['English Language', 'French'], CoreSubjects: ['English Language'] },
  ]);
});

test('everything else comes through unchanged, the working fields too', () => {
  const settings = firstRunSettings();
  settings.FixedBands = [{ MinScore: 0, MaxScore: 39, Grade: '9', Remark: 'Fail' }];
  const before = structuredClone(settings);
  const got = normalizeSettings(settings);

  assert.deepEqual(settings, before, 'the input is not changed');
  assert.equal(got.Subjects, null);
  assert.equal(got.CoreSubjects, null);
  assert.deepEqual(got.School, before.School);
  assert.deepEqual(got.FixedBands, before.FixedBands);
  assert.equal(got.ClassScoreMax, 40);
  assert.equal(got.PromotionMinAverage, 40);
  assert.deepEqual(Object.keys(got), Object.keys(before), 'no field added or dropped');
  assert.deepEqual(normalizeSettings(got), got, 'normalising twice changes nothing');
});

test('sidebar values fall back to the product name and the no-term text', () => {
  const named = { School: { Name: 'Accra <Model> School' } };
  const cases = [
    { settings: named, term, want: { term: '2025-2026 Term 1', schoolName: 'Accra <Model> School' } },
    { settings: firstRunSettings(), term: null, want: { term: 'No current term set', schoolName: 'Your School Name' } },
    { settings: { School: { Name: '' } }, term: null, want: { term: 'No current term set', schoolName: 'radaruv Ruro' } },
    { settings: null, term: undefined, want: { term: 'No current term set', schoolName: 'radaruv Ruro' } },
  ];
  for (const c of cases) assert.deepEqual(sidebarValues(c.settings, c.term), c.want, JSON.stringify(c));
});
