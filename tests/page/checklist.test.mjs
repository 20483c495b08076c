import { test } from 'node:test';
import assert from 'node:assert/strict';

import { onboardingChecklist } from '../../frontend/src/checklist.js';
import { cls, firstRunSettings, term } from './fixtures.mjs';

// Builds settings from the first-run ones with some fields changed.
function settingsWith(change) {
  const s = firstRunSettings();
  change(s);
  return s;
}

const doneKeys = (checklist) => checklist.steps.filter((s) => s.done).map((s) => s.key);

test('steps come in order with their captions and Settings sections', () => {
  const { steps, total } = onboardingChecklist(firstRunSettings(), null);
  assert.equal(total, 5);
  assert.deepEqual(
    steps.map(({ key, caption, section }) => [key, caption, section]),
    [
      ['school', 'Add your school information', 'school'],
      ['branding', 'Upload your school logo', 'branding'],
      ['classes', 'Add at least one class', 'classes'],
      ['subjects', 'Configure subjects for your classes', 'subjects'],
      ['terms', 'Create and set a current term', 'terms'],
    ],
  );
});

test('done steps, count, percentage and completion', () => {
  const complete = (s) => {
    s.School.Name = 'Accra Model School';
    s.School.LogoPath = '/data/assets/logo.png';
    s.Classes = [cls('Basic 4', 'Primary')];
  };
  const cases = [
    {
      name: 'first run: only subjects is done, since no class exists yet',
      settings: firstRunSettings(),
      term: null,
      done: ['subjects'],
      percent: 20,
    },
    {
      name: 'a Primary class whose level has no subject left reopens subjects',
      settings: settingsWith((s) => {
        s.Classes = [cls('Basic 4', 'Primary')];
        s.LevelSubjects[1].Subjects = [];
      }),
      term: null,
      done: ['classes'],
      percent: 20,
    },
    {
      name: 'a class whose level has no entry at all keeps subjects open',
      settings: settingsWith((s) => {
        s.Classes = [cls('Basic 4', 'Primary')];
        s.LevelSubjects = s.LevelSubjects.filter((e) => e.Level !== 'Primary');
      }),
      term,
      done: ['classes', 'terms'],
      percent: 40,
    },
    {
      name: 'every used level must have subjects, not just one of them',
      settings: settingsWith((s) => {
        s.Classes = [cls('KG 1', 'Kindergarten'), cls('JHS 2', 'JHS')];
        s.LevelSubjects[0].Subjects = [];
      }),
      term: null,
      done: ['classes'],
      percent: 20,
    },
    {
      name: 'levels no class uses may be empty',
      settings: settingsWith((s) => {
        s.Classes = [cls('JHS 2', 'JHS')];
        s.LevelSubjects[0].Subjects = [];
        s.LevelSubjects[1].Subjects = null;
      }),
      term: null,
      done: ['classes', 'subjects'],
      percent: 40,
    },
    {
      name: 'core subjects alone do not count as subjects',
      settings: settingsWith((s) => {
        s.Classes = [cls('JHS 2', 'JHS')];
        s.LevelSubjects[2].Subjects = [];
      }),
      term: null,
      done: ['classes'],
      percent: 20,
    },
    {
      name: 'a class saved without a level counts as JHS',
      settings: settingsWith((s) => {
        s.Classes = [cls('Form 1', '')];
        s.LevelSubjects[2].Subjects = [];
      }),
      term: null,
      done: ['classes'],
      percent: 20,
    },
    {
      name: 'the default school name is not the school information',
      settings: settingsWith((s) => {
        s.School.LogoPath = '/data/assets/logo.png';
      }),
      term,
      done: ['branding', 'subjects', 'terms'],
      percent: 60,
    },
    {
      name: 'an empty school name is not the school information either',
      settings: settingsWith((s) => {
        s.School.Name = '';
      }),
      term: null,
      done: ['subjects'],
      percent: 20,
    },
    {
      name: 'any other name is',
      settings: settingsWith((s) => {
        s.School.Name = 'Your School';
      }),
      term: null,
      done: ['school', 'subjects'],
      percent: 40,
    },
    {
      name: 'all but the term gives 80',
      settings: settingsWith(complete),
      term: null,
      done: ['school', 'branding', 'classes', 'subjects'],
      percent: 80,
    },
    {
      name: 'name, logo, a class of a level with subjects and a current term complete it',
      settings: settingsWith(complete),
      term,
      done: ['school', 'branding', 'classes', 'subjects', 'terms'],
      percent: 100,
    },
    {
      name: 'lists sent as null read as empty',
      settings: settingsWith((s) => {
        s.Classes = null;
        s.LevelSubjects = null;
        s.FixedBands = null;
      }),
      term: null,
      done: ['subjects'],
      percent: 20,
    },
    {
      name: 'a level entry with null subjects keeps its class\'s step open',
      settings: settingsWith((s) => {
        s.Classes = [cls('Basic 1', 'Primary')];
        s.LevelSubjects[1] = { Level: 'Primary', Subjects: null, CoreSubjects: null };
      }),
      term: null,
      done: ['classes'],
      percent: 20,
    },
    {
      name: 'missing fields read as empty',
      settings: {},
      term: null,
      done: ['subjects'],
      percent: 20,
    },
    {
      name: 'no term at all (undefined) leaves the term step open',
      settings: settingsWith(complete),
      term: undefined,
      done: ['school', 'branding', 'classes', 'subjects'],
      percent: 80,
    },
  ];
  for (const c of cases) {
    const got = onboardingChecklist(c.settings, c.term);
    assert.deepEqual(doneKeys(got), c.done, c.name);
    assert.equal(got.doneCount, c.done.length, c.name);
    assert.equal(got.percent, c.percent, c.name);
    assert.equal(got.complete, c.percent === 100, c.name);
  }
});

test('the settings passed in are left as they were', () => {
  const settings = settingsWith((s) => {
    s.Classes = null;
    s.LevelSubjects[0].Subjects = null;
  });
  const before = structuredClone(settings);
  onboardingChecklist(settings, null);
  assert.deepEqual(settings, before);
});
