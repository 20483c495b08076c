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
  shownAction,
  sizeText,
  targetChoices,
  termCreatedText,
  termCurrentText,
  termToCreate,
  wholeValue,
} from '../../frontend/src/views/settings_model.js';
import { normalizeSettings } from '../../frontend/src/settings.js';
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
