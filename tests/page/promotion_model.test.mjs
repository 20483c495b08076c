// The Promotion panel's bookkeeping, without a page: what promotion sends and
// how its preview reads.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  defaultSourceTerm,
  groupPreviewRows,
  promotionMappings,
  promotionOutcomeText,
  promotionOverrides,
  rowFlag,
  shownAction,
  targetChoices,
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
