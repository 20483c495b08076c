// The Settings view's bookkeeping, without a page: band and subject edits, term
// creation's check, what promotion sends and shows, and the backups' lines.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  addScoreBand,
  addStanineBand,
  backupLine,
  backupMadeText,
  classSignaturePurpose,
  decimalValue,
  defaultSourceTerm,
  groupPreviewRows,
  isPromotionLabel,
  levelEntry,
  promotionMappings,
  promotionOutcomeText,
  promotionOverrides,
  removeSubject,
  reasonText,
  renameSubject,
  restoreQuestion,
  rowFlag,
  setCore,
  settingsProblem,
  shownAction,
  sizeText,
  storedForm,
  targetChoices,
  termCreatedText,
  termCurrentText,
  termToCreate,
  thirdTermNote,
  wholeValue,
} from '../../frontend/src/views/settings_model.js';
import { normalizeSettings } from '../../frontend/src/settings.js';
import { cls, firstRunSettings, term } from './fixtures.mjs';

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

test('term creation: year and label trimmed and required, dates as typed', () => {
  const refused = [
    { AcademicYear: '   ', Label: 'Term 1' },
    { AcademicYear: '2025-2026', Label: '' },
    { AcademicYear: '', Label: '\t' },
  ];
  for (const fields of refused) {
    assert.deepEqual(
      termToCreate(fields),
      { error: 'Academic year and term label are required to create a term.' },
      JSON.stringify(fields),
    );
  }
  const made = termToCreate({ AcademicYear: ' 2025-2026 ', Label: 'Term 1  ', VacationDate: ' Jul 23, 2026', ReopeningDate: '' });
  assert.deepEqual(made, {
    term: { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: ' Jul 23, 2026', ReopeningDate: '', Current: false },
  });
  assert.ok(!('Key' in made.term), 'the service forms the key');
  assert.equal(termCreatedText(made.term), 'Term "2025-2026 Term 1" created.');
  assert.equal(termCurrentText('2025-2026 Term 1'), '"2025-2026 Term 1" is now the current term.');
});

test('a term already on file is refused in plain words, compared as the service keys it', () => {
  const terms = [{ ...term, Key: '2025-2026 Term 1' }];
  const fields = (AcademicYear, Label) => ({ AcademicYear, Label, VacationDate: '', ReopeningDate: '' });
  assert.deepEqual(termToCreate(fields(' 2025-2026', 'Term 1 '), terms), {
    error: 'Term 1 of 2025-2026 is already on file; choose it in the list instead.',
  });
  // Another label, another year, or another letter case is another term for the service.
  for (const [year, label] of [
    ['2025-2026', 'Term 2'],
    ['2026-2027', 'Term 1'],
    ['2025-2026', 'term 1'],
  ]) {
    assert.ok(termToCreate(fields(year, label), terms).term, `${year} ${label}`);
  }
});

test('the promotion term is the one whose label holds "term 3"; a third term named otherwise is warned about', () => {
  const warning = (label) => `"${label}" will not count as the promotion term. Name it "Term 3" if promotion follows it.`;
  const cases = [
    // label, counts as the promotion term, warned
    ['Term 3', true, false],
    ['TERM 3', true, false],
    ['First term 3rd week', true, false],
    ['Term 30', true, false],
    ['Third Term', false, true],
    ['3rd term', false, true],
    ['Term three', false, true],
    ['Term III', false, true],
    ['term3', false, true],
    ['Term-3', false, true],
    ['Term  3', false, true],
    ['Term 1', false, false],
    ['Second Term', false, false],
    ['Term 13', false, false],
    ['', false, false],
  ];
  for (const [label, promotion, warned] of cases) {
    assert.equal(isPromotionLabel(label), promotion, `${JSON.stringify(label)} promotion`);
    assert.equal(thirdTermNote(label), warned ? warning(label) : '', `${JSON.stringify(label)} note`);
  }
  assert.equal(thirdTermNote('  Third Term '), warning('Third Term'), 'the label as it will be stored');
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

test('promotion reads statuses from the current term, else the first, else none', () => {
  const terms = [{ Key: '2024-2025 Term 3' }, { Key: '2025-2026 Term 1' }];
  assert.equal(defaultSourceTerm(terms, '2025-2026 Term 1'), '2025-2026 Term 1');
  assert.equal(defaultSourceTerm(terms, null), '2024-2025 Term 3');
  assert.equal(defaultSourceTerm([], null), '');
});

test('promotion mappings: classes with a target, in class order; targets are the other named classes', () => {
  const classes = [cls('JHS 1A', 'JHS'), cls('JHS 2A', 'JHS'), cls('JHS 3A', 'JHS'), cls('', 'JHS')];
  const targets = new Map([
    ['JHS 2A', 'JHS 3A'],
    ['JHS 1A', 'JHS 2A'],
    ['Gone', 'JHS 1A'],
  ]);
  assert.deepEqual(promotionMappings(classes, targets), [
    { SourceClass: 'JHS 1A', TargetClass: 'JHS 2A' },
    { SourceClass: 'JHS 2A', TargetClass: 'JHS 3A' },
  ]);
  assert.deepEqual(promotionMappings(classes, new Map()), []);
  assert.deepEqual(targetChoices(classes, 1), ['JHS 1A', 'JHS 3A']);
  assert.deepEqual(
    promotionOverrides(
      new Map([
        ['S004', 'Promote'],
        ['S002', 'Repeat'],
      ]),
    ),
    [
      { StudentID: 'S004', Action: 'Promote' },
      { StudentID: 'S002', Action: 'Repeat' },
    ],
  );
});

test('preview rows: grouped by source class in order of appearance, flags by status and shown action', () => {
  const row = (StudentID, SourceClass, TargetClass, PromotionStatus, Action) => ({
    StudentID,
    StudentName: StudentID,
    SourceClass,
    TargetClass,
    PromotionStatus,
    Action,
  });
  const rows = [
    row('A', 'JHS 1A', 'JHS 2A', 'Promoted', 'Promote'),
    row('B', 'JHS 2A', 'JHS 3A', '', 'Skip'),
    row('C', 'JHS 1A', 'JHS 2A', 'Conditional Promotion', 'Promote'),
  ];
  assert.deepEqual(
    groupPreviewRows(rows).map((g) => [g.source, g.target, g.rows.map((r) => r.StudentID)]),
    [
      ['JHS 1A', 'JHS 2A', ['A', 'C']],
      ['JHS 2A', 'JHS 3A', ['B']],
    ],
  );
  assert.deepEqual(groupPreviewRows(null), []);

  const overrides = new Map([
    ['B', 'Promote'],
    ['A', 'Skip'],
  ]);
  const cases = [
    // [row, overrides, shown action, flag]
    [rows[0], new Map(), 'Promote', ''],
    [rows[0], overrides, 'Skip', 'Needs review'],
    [rows[1], new Map(), 'Skip', 'Needs review'],
    [rows[1], overrides, 'Promote', ''],
    [rows[2], new Map(), 'Promote', 'Conditional'],
    [rows[2], new Map([['C', 'Skip']]), 'Skip', 'Conditional'],
  ];
  for (const [r, o, action, flag] of cases) {
    const shown = shownAction(r, o);
    assert.equal(shown, action, r.StudentID);
    assert.equal(rowFlag(r, shown), flag, `${r.StudentID} ${action}`);
  }
  assert.equal(promotionOutcomeText({ Promoted: 3, KeptBack: 2, Skipped: 0 }), '3 promoted, 2 repeated, 0 skipped.');
});

test('backup sizes: bytes, then KB, MB and GB of 1,024, one decimal below ten', () => {
  const cases = [
    [0, '0 bytes'],
    [1, '1 byte'],
    [1023, '1023 bytes'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [10188, '9.9 KB'],
    [10189, '10 KB'],
    [24 * 1024 + 300, '24 KB'],
    [1023 * 1024 + 600, '1 MB'],
    [1.4 * 1024 * 1024, '1.4 MB'],
    [3 * 1024 ** 3, '3 GB'],
    [5000 * 1024 ** 3, '5000 GB'],
    [null, '0 bytes'],
  ];
  for (const [bytes, want] of cases) assert.equal(sizeText(bytes), want, String(bytes));
});

test("a backup line: when in the reader's local format, why as a sentence start, size; the restore question names both", () => {
  const backup = { Name: '2026-12-15 22-30-05 before promotion', When: '2026-12-15T22:30:05Z', Reason: 'before promotion', Size: 90112 };
  const when = new Date('2026-12-15T22:30:05Z').toLocaleString('en-GB');
  assert.deepEqual(backupLine(backup, 'en-GB'), { when, why: 'Before promotion', size: '88 KB' });
  assert.equal(
    restoreQuestion(backup, 'en-GB'),
    `Restore the backup of ${when} (Before promotion)? Everything entered since then is replaced by the backup's copy; the current data is backed up first.`,
  );
  assert.equal(backupMadeText(backup, 'en-GB'), `Backup made: ${when}.`);
  assert.deepEqual(
    ['first start of the day', 'by hand', 'before restore', '', undefined].map(reasonText),
    ['First start of the day', 'By hand', 'Before restore', '', ''],
  );
  // A time the page cannot read is shown as it came rather than as "Invalid Date".
  assert.equal(backupLine({ ...backup, When: 'soon' }, 'en-GB').when, 'soon');
});
