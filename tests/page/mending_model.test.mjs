// Mending learners and marks without a page: the removal's question, whom a learner
// is merged into, the clashes a merge asks about and the choices sent, the mark
// sheet's changed rows, totals and keys, and the history's words.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { historyWhat } from '../../frontend/src/views/import/history_model.js';
import { changedMarks, markCells, nextRow, refusedRows, rowTotal, savedMarksText } from '../../frontend/src/views/import/marks_model.js';
import {
  mergeCandidates,
  mergeChoices,
  mergeClashes,
  mergedText,
  removeQuestion,
} from '../../frontend/src/views/import/mending_model.js';
import { deletableTermKey, deleteTermQuestion } from '../../frontend/src/views/settings/terms_model.js';

const learner = (ID, Name, Sex = '') => ({ ID, Name, Sex, Class: 'JHS 2B' });

test('removal question: his, her or their, mark or marks', () => {
  const cases = [
    [learner('AMJ/24/1O1', 'Ebo Daniel Agyeman', 'M'), 1, 'Remove Ebo Daniel Agyeman (AMJ/24/1O1) and his 1 mark of this term?'],
    [learner('S2', 'Ama Mensah', 'F'), 3, 'Remove Ama Mensah (S2) and her 3 marks of this term?'],
    [learner('S3', 'Kojo <b>', ''), 2, 'Remove Kojo <b> (S3) and their 2 marks of this term?'],
    [learner('S4', 'Yaw', 'M'), 0, 'Remove Yaw (S4)?'],
  ];
  for (const [student, marks, want] of cases) assert.equal(removeQuestion(student, marks), want, want);
});

test('merge candidates: the others of the class, one of the same name first', () => {
  const roster = [learner('S9', 'Abena Osei'), learner('AMJ/24/1O1', 'Ebo Daniel Agyeman'), learner('AMJ/24/101', ' ebo daniel agyeman')];
  const ids = mergeCandidates(roster.map((Student) => ({ Student })), 'AMJ/24/1O1').map((s) => s.ID);
  assert.deepEqual(ids, ['AMJ/24/101', 'S9']);
});

test('merge clashes are asked one by one and sent only when all are settled', () => {
  const mark = (ClassScore, ExamScore) => ({ ClassScore, ExamScore });
  const preview = {
    From: learner('AMJ/24/1O1', 'Ebo'),
    Into: learner('AMJ/24/101', 'Ebo'),
    Marks: 2,
    Records: 1,
    MarkClashes: [{ Subject: 'Mathematics', TermKey: 'T1', From: mark(38, 58), Into: mark(35, 55.5) }],
    RecordClashes: [
      {
        TermKey: 'T1',
        From: { DaysPresent: 50, TotalSchoolDays: 60, PromotionStatus: '', ClassTeacherRemark: '' },
        Into: { DaysPresent: 58, TotalSchoolDays: 60, PromotionStatus: 'Promoted', ClassTeacherRemark: 'Keen' },
      },
    ],
  };
  const clashes = mergeClashes(preview);
  assert.deepEqual(
    clashes.map((c) => [c.what, c.from, c.into]),
    [
      ['Mathematics, T1', '38 + 58 = 96', '35 + 55.5 = 90.5'],
      ['Term record, T1', '50/60 days', '58/60 days, Promoted, "Keen"'],
    ],
  );
  assert.deepEqual(mergeChoices(clashes, {}), { missing: 2, choices: null });
  assert.deepEqual(mergeChoices(clashes, { [clashes[0].key]: 'From', [clashes[1].key]: 'Neither' }).missing, 1);
  assert.deepEqual(mergeChoices(clashes, { [clashes[0].key]: 'From', [clashes[1].key]: 'Into' }), {
    missing: 0,
    choices: [
      { Subject: 'Mathematics', TermKey: 'T1', Keep: 'From' },
      { Subject: '', TermKey: 'T1', Keep: 'Into' },
    ],
  });
  assert.equal(mergedText(preview, { Marks: 1, Records: 0 }), 'Merged Ebo (AMJ/24/1O1) into Ebo (AMJ/24/101): 1 mark and 0 term records moved.');
});

test('mark sheet: only changed rows are sent; totals while typing; keys move along the column', () => {
  const sheet = {
    Rows: [
      { StudentID: 'S1', StudentName: 'Ama', Marked: true, ClassScore: 39.5, ExamScore: 60 },
      { StudentID: 'S2', StudentName: 'Kofi', Marked: false, ClassScore: 0, ExamScore: 0 },
      { StudentID: 'S3', StudentName: 'Yaw', Marked: true, ClassScore: 20, ExamScore: 40 },
    ],
  };
  const opened = markCells(sheet);
  assert.deepEqual(opened.map((r) => [r.ClassScore, r.ExamScore]), [['39.5', '60'], ['', ''], ['20', '40']]);
  const edited = markCells(sheet);
  edited[0].ExamScore = ' 60 ';
  edited[1].ClassScore = '12';
  edited[2].ExamScore = '41';
  assert.deepEqual(changedMarks(opened, edited), [
    { StudentID: 'S2', ClassScore: '12', ExamScore: '' },
    { StudentID: 'S3', ClassScore: '20', ExamScore: '41' },
  ]);

  const totals = [['39.5', '60', '99.5'], ['0.1', '0.2', '0.3'], ['', '40', '—'], ['abc', '1', '—'], ['1e2', '1', '—']];
  for (const [a, b, want] of totals) assert.equal(rowTotal(a, b), want, `${a} + ${b}`);

  const keys = [['Enter', 0, 1], ['ArrowDown', 2, 2], ['ArrowUp', 1, 0], ['ArrowUp', 0, 0], ['Tab', 1, null], ['a', 1, null]];
  for (const [key, from, want] of keys) assert.equal(nextRow(key, from, 3), want, `${key} from ${from}`);

  assert.deepEqual([0, 1, 2].map(savedMarksText), ['No mark was changed.', 'Saved 1 mark.', 'Saved 2 marks.']);

  // A refused save marks the rows it names, and only those.
  const refused = refusedRows('Could not save the marks: Nothing was saved: Kofi (S2): ClassScore: is required; Yaw (S3): x.', [
    ...opened,
    { StudentID: 'S', StudentName: 'Esi', ClassScore: '', ExamScore: '' },
  ]);
  assert.deepEqual([...refused].sort(), ['S2', 'S3']);
});

test('history: a sheet by its source, a change in its own words', () => {
  const cases = [
    [{ Source: 'import', Change: '' }, 'Imported'],
    [{ Source: 'sheet', Change: '' }, 'Score sheet (CSV)'],
    [{ Source: 'workbook', Change: '' }, 'Workbook (.xlsx)'],
    [{ Source: 'page', Change: 'edited in the page' }, 'edited in the page'],
    [{ Source: 'merge', Change: 'merged A (1) into B (2)' }, 'merged A (1) into B (2)'],
  ];
  for (const [line, want] of cases) assert.equal(historyWhat(line), want, want);
});

test('terms: only the last term, when not current, is offered for deletion', () => {
  const terms = [{ Key: '2025-2026 Term 1' }, { Key: '2025-2026 Term 2' }];
  assert.equal(deletableTermKey(terms, '2025-2026 Term 1'), '2025-2026 Term 2');
  assert.equal(deletableTermKey(terms, '2025-2026 Term 2'), '');
  assert.equal(deletableTermKey([], null), '');
  assert.equal(deleteTermQuestion('2025-2026 Term 2'), 'Delete 2025-2026 Term 2? It holds no marks.');
});
