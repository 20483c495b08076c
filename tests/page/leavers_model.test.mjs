// How the roster says that a learner left, without a page.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { leaverOf, leaverText, leftDayProblem, leftStatusText } from '../../frontend/src/views/import/leavers_model.js';

test('a leaver reads with the reason and the day; found by ID', () => {
  const leavers = [
    { Student: { ID: 'S1' }, Reason: 'Left the school', Date: '2026-03-02' },
    { Student: { ID: 'S2' }, Reason: 'Completed basic school', Date: '2026-07-24' },
  ];
  assert.deepEqual(leavers.map(leaverText), ['Left the school on 2026-03-02', 'Completed basic school on 2026-07-24']);
  assert.equal(leaverOf(leavers, 'S2'), leavers[1]);
  assert.equal(leaverOf(leavers, 'S3'), null);
});

test('the day the learner left: required, as the date field gives it', () => {
  const cases = [
    ['2026-03-02', ''],
    [' 2026-03-02 ', ''],
    ['', 'Enter the day the learner left.'],
    ['   ', 'Enter the day the learner left.'],
    ['2/3/2026', 'Enter the day the learner left as a date (YYYY-MM-DD).'],
    ['2026-3-2', 'Enter the day the learner left as a date (YYYY-MM-DD).'],
  ];
  for (const [day, want] of cases) assert.equal(leftDayProblem(day), want, JSON.stringify(day));
  assert.equal(
    leftStatusText('Ama', '2026-03-02'),
    'Recorded that Ama left the school on 2026-03-02. From the next term created, Ama is in no roster.',
  );
  assert.equal(leftStatusText('Ama', ''), 'Ama is at school again.');
});
