// The Promotion panel's bookkeeping, without a page: what promotion sends and
// how its preview reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  COMPLETES,
  defaultSourceTerm,
  groupPreviewRows,
  promotionMappings,
  promotionOutcomeText,
  promotionOverrides,
  rowFlag,
  recordedText,
  shownAction,
  targetChoices,
  targetOptions,
  unrecordedRows,
} from '../../frontend/src/views/settings/promotion_model.js';
import { cls } from './fixtures.mjs';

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
    ['JHS 3A', COMPLETES],
  ]);
  assert.deepEqual(promotionMappings(classes, targets), [
    { SourceClass: 'JHS 1A', TargetClass: 'JHS 2A', Completes: false },
    { SourceClass: 'JHS 2A', TargetClass: 'JHS 3A', Completes: false },
    { SourceClass: 'JHS 3A', TargetClass: '', Completes: true },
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

test('completing school: offered to every class, first for the last one, never a class of that name', () => {
  const classes = [cls('JHS 1A', 'JHS'), cls('JHS 2A', 'JHS'), cls(COMPLETES, 'JHS'), cls('JHS 3A', 'JHS')];
  assert.deepEqual(targetOptions(classes, 0), ['JHS 2A', 'JHS 3A', COMPLETES]);
  assert.deepEqual(targetOptions(classes, 3), [COMPLETES, 'JHS 1A', 'JHS 2A']);
  assert.deepEqual(targetOptions([cls('JHS 3A', 'JHS')], 0), [COMPLETES]);
  const rows = [
    { StudentID: 'A', SourceClass: 'JHS 3A', TargetClass: '', Completes: true },
    { StudentID: 'B', SourceClass: 'JHS 1A', TargetClass: 'JHS 2A', Completes: false },
  ];
  assert.deepEqual(
    groupPreviewRows(rows).map((g) => [g.source, g.target]),
    [
      ['JHS 3A', 'Completed basic school'],
      ['JHS 1A', 'JHS 2A'],
    ],
  );
  const outcomes = [
    [{ Promoted: 3, KeptBack: 2, Skipped: 0, Completed: 0 }, '3 promoted, 2 repeated, 0 skipped.'],
    [{ Promoted: 0, KeptBack: 1, Skipped: 2, Completed: 57 }, '0 promoted, 57 completed basic school, 1 repeated, 2 skipped.'],
  ];
  for (const [outcome, text] of outcomes) assert.equal(promotionOutcomeText(outcome), text);
});

test('suggested statuses: offered for learners still at school without one; what was recorded, in a line', () => {
  const preview = {
    Rows: [
      { StudentID: 'A', PromotionStatus: '', Reason: '' },
      { StudentID: 'B', PromotionStatus: 'Promoted', Reason: '' },
      { StudentID: 'C', PromotionStatus: '', Reason: 'Left the school on 2026-03-02' },
      { StudentID: 'D', PromotionStatus: '', Reason: '' },
    ],
  };
  assert.deepEqual(
    unrecordedRows(preview).map((r) => r.StudentID),
    ['A', 'D'],
  );
  assert.deepEqual(unrecordedRows(null), []);
  assert.equal(rowFlag(preview.Rows[2], 'Skip'), 'Left the school on 2026-03-02', 'the reason, not "Needs review"');
  const line = { StudentID: 'A', StudentName: 'A', SourceClass: 'JHS 3A' };
  const cases = [
    [{ Recorded: [line], WithoutMarks: [] }, 'Recorded the suggested status of 1 learner.'],
    [{ Recorded: [line, line], WithoutMarks: null }, 'Recorded the suggested status of 2 learners.'],
    [
      { Recorded: [], WithoutMarks: [line] },
      'Recorded the suggested status of 0 learners. 1 without marks in this term: nothing recorded for this learner.',
    ],
  ];
  for (const [result, text] of cases) assert.equal(recordedText(result), text);
});
