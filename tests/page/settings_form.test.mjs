// The Settings view's one-Save form, without a page: number inputs, band and
// subject edits, the checks before a save, and what counts as unsaved.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  addScoreBand,
  addStanineBand,
  classSignaturePurpose,
  decimalValue,
  levelEntry,
  removeSubject,
  renameSubject,
  setCore,
  settingsProblem,
  storedForm,
  wholeValue,
} from '../../frontend/src/views/settings_model.js';
import { normalizeSettings } from '../../frontend/src/settings_record.js';
import { cls, firstRunSettings } from './fixtures.mjs';

test('number inputs: decimals and whole numbers as typed, 0 when empty or not a number', () => {
  const cases = [
    ['45.5', 45.5, 45],
    ['40', 40, 40],
    ['', 0, 0],
    ['  ', 0, 0],
    ['abc', 0, 0],
    ['-3', -3, -3],
    ['7.9', 7.9, 7],
    ['1e2', 100, 1],
  ];
  for (const [text, decimal, whole] of cases) {
    assert.equal(decimalValue(text), decimal, `decimal ${JSON.stringify(text)}`);
    assert.equal(wholeValue(text), whole, `whole ${JSON.stringify(text)}`);
  }
});

test('"+ Add band": stanine grades follow the bands before; score bands start empty', () => {
  const stanine = Array.from({ length: 9 }, (_, i) => ({ CumPercent: (i + 1) * 10, Grade: i + 1, Remark: 'x' }));
  addStanineBand(stanine);
  assert.deepEqual(stanine.at(-1), { CumPercent: 0, Grade: 10, Remark: '' });
  const none = [];
  addStanineBand(none);
  assert.deepEqual(none, [{ CumPercent: 0, Grade: 1, Remark: '' }]);
  const bands = [];
  addScoreBand(bands);
  assert.deepEqual(bands, [{ MinScore: 0, MaxScore: 0, Grade: '', Remark: '' }]);
});

test('a level without a subject entry gets an empty one, once; an existing entry is the first of its level', () => {
  const settings = normalizeSettings({ ...firstRunSettings(), LevelSubjects: null });
  const jhs = levelEntry(settings, 'JHS');
  assert.deepEqual(jhs, { Level: 'JHS', Subjects: [], CoreSubjects: [] });
  assert.equal(levelEntry(settings, 'JHS'), jhs);
  assert.equal(settings.LevelSubjects.length, 1);

  const first = { Level: 'Primary', Subjects: ['English Language'], CoreSubjects: [] };
  const twice = normalizeSettings({ LevelSubjects: [first, { Level: 'Primary', Subjects: ['Other'] }] });
  assert.deepEqual(levelEntry(twice, 'Primary').Subjects, ['English Language']);
});

test('core subjects follow renames and removals', () => {
  const jhs = () => ({
    Level: 'JHS',
    Subjects: ['English Language', 'Mathematics', 'Integrated Science', 'French'],
    CoreSubjects: ['English Language', 'Mathematics', 'Integrated Science'],
  });

  const renamed = jhs();
  renameSubject(renamed, 2, 'General Science');
  assert.deepEqual(renamed.Subjects, ['English Language', 'Mathematics', 'General Science', 'French']);
  assert.deepEqual(renamed.CoreSubjects, ['English Language', 'Mathematics', 'General Science'], 'still core, same place');

  // Typing a letter at a time keeps it core all the way.
  const typed = jhs();
  for (const name of ['', 'S', 'Sc', 'Science']) renameSubject(typed, 2, name);
  assert.deepEqual(typed.CoreSubjects, ['English Language', 'Mathematics', 'Science']);

  const elective = jhs();
  renameSubject(elective, 3, 'Twi');
  assert.deepEqual(elective.CoreSubjects, jhs().CoreSubjects, 'an elective renamed stays an elective');

  const clash = jhs();
  renameSubject(clash, 2, 'Mathematics');
  assert.deepEqual(clash.CoreSubjects, ['English Language', 'Mathematics'], 'a core name is listed once');

  const removed = jhs();
  removeSubject(removed, 1);
  assert.deepEqual(removed.Subjects, ['English Language', 'Integrated Science', 'French']);
  assert.deepEqual(removed.CoreSubjects, ['English Language', 'Integrated Science']);

  const core = jhs();
  setCore(core, 'French', true);
  setCore(core, 'French', true);
  setCore(core, 'Mathematics', false);
  assert.deepEqual(core.CoreSubjects, ['English Language', 'Integrated Science', 'French']);
});

test('a class signature is stored under the class name, or its position while unnamed', () => {
  assert.equal(classSignaturePurpose(cls('JHS 2B', 'JHS'), 0), 'class-JHS 2B-signature');
  assert.equal(classSignaturePurpose(cls('', 'JHS'), 3), 'class-3-signature');
});

test('a save with a nameless or repeated class or subject is stopped with what to do', () => {
  const withClasses = (...names) => ({ ...firstRunSettings(), Classes: names.map((n) => cls(n, 'JHS')) });
  const withJhs = (...subjects) => {
    const s = firstRunSettings();
    s.LevelSubjects[2].Subjects = subjects;
    return s;
  };
  const cases = [
    ['no classes', firstRunSettings(), null],
    ['distinct classes', withClasses('JHS 2A', 'JHS 2B'), null],
    ['classes differing in letter case', withClasses('JHS 2B', 'jhs 2b'), null],
    ['an empty class name', withClasses('JHS 2A', ''), { text: 'A class has no name; give it one or remove it.', section: 'classes' }],
    ['a blank class name', withClasses('   '), { text: 'A class has no name; give it one or remove it.', section: 'classes' }],
    [
      'a class repeated',
      withClasses('JHS 2B', 'Basic 4', 'JHS 2B'),
      { text: 'Two classes are named "JHS 2B"; give each class its own name.', section: 'classes' },
    ],
    [
      'a class repeated with a trailing space',
      withClasses('JHS 2B', 'JHS 2B '),
      { text: 'Two classes are named "JHS 2B"; give each class its own name.', section: 'classes' },
    ],
    ['subjects in two levels may share a name', withJhs('English Language', 'Mathematics'), null],
    [
      'an empty subject',
      withJhs('English Language', ' '),
      { text: 'A JHS subject has no name; give it one or remove it.', section: 'subjects', level: 'JHS' },
    ],
    [
      'a subject repeated in a level',
      withJhs('French', 'Mathematics', 'French'),
      { text: 'Two JHS subjects are named "French"; give each subject its own name.', section: 'subjects', level: 'JHS' },
    ],
  ];
  for (const [name, settings, want] of cases) assert.deepEqual(settingsProblem(settings), want, name);

  // Two entries of one level are stored as one list: a name in both is a repeat.
  const split = normalizeSettings({ LevelSubjects: [{ Level: 'Primary', Subjects: ['Music'] }, { Level: 'Primary', Subjects: ['Music'] }] });
  assert.equal(settingsProblem(split).text, 'Two Primary subjects are named "Music"; give each subject its own name.');
  // A class problem is said before a subject problem.
  assert.equal(settingsProblem({ ...withJhs(''), Classes: [cls('', 'JHS')] }).section, 'classes');
});

test('unsaved edits: the form differs from the stored settings only where a save would store something else', () => {
  // Stored: the first-run settings with one class and Social Studies as a second JHS core subject.
  const stored = firstRunSettings();
  stored.Classes = [cls('JHS 2B', 'JHS')];
  stored.LevelSubjects[2].Subjects.push('Social Studies');
  stored.LevelSubjects[2].CoreSubjects.push('Social Studies');
  const edited = (change) => {
    const s = normalizeSettings(structuredClone(stored));
    change(s);
    return s;
  };
  const same = [
    ['nothing changed', () => {}],
    ['core ticked off and on again, so listed in another order', (s) => (s.LevelSubjects[2].CoreSubjects = ['Social Studies', 'English Language'])],
    ['a number typed as 40.0', (s) => (s.ClassScoreMax = decimalValue('40.0'))],
    ['record keys in another order', (s) => (s.School = Object.fromEntries(Object.entries(s.School).reverse()))],
    ['the working lists filled', (s) => Object.assign(s, { Subjects: ['x'], CoreSubjects: ['x'] })],
  ];
  for (const [name, change] of same) assert.equal(storedForm(edited(change)), storedForm(stored), name);

  const changed = [
    ['a logo chosen', (s) => (s.School.LogoPath = 'C:/data/assets/logo.png')],
    ['a class signature chosen', (s) => (s.Classes[0].ClassTeacherSignaturePath = 'C:/data/assets/class-JHS_2B-signature.png')],
    ['a school field typed', (s) => (s.School.Motto = 'Knowledge is light')],
    ['a class added', (s) => s.Classes.push(cls('', 'JHS'))],
    ['a band added', (s) => s.FixedBands.push({ MinScore: 80, MaxScore: 100, Grade: '1', Remark: 'Highest' })],
    ['a subject made core', (s) => s.LevelSubjects[2].CoreSubjects.push('Mathematics')],
    ['a subject removed', (s) => removeSubject(s.LevelSubjects[0], 1)],
    ['the active system', (s) => (s.ActiveSystem = 'WAEC Stanine')],
  ];
  for (const [name, change] of changed) assert.notEqual(storedForm(edited(change)), storedForm(stored), name);

  // The view adds an empty entry for a level that has none as it draws: nothing to save.
  const noJhs = { ...firstRunSettings(), LevelSubjects: firstRunSettings().LevelSubjects.slice(0, 2) };
  const drawn = normalizeSettings(structuredClone(noJhs));
  levelEntry(drawn, 'JHS');
  assert.equal(storedForm(drawn), storedForm(noJhs));
  // A class stored without a level reads back as JHS: the same class.
  assert.equal(storedForm({ Classes: [cls('Basic 4', '')] }), storedForm({ Classes: [cls('Basic 4', 'JHS')] }));
});
