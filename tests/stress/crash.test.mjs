// The short form of the crash trials (tests/stress/crash_trials.mjs runs the long
// one): two kills of each large write, and the judge of a state after a kill.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';

import { CHOSEN, KINDS, classify, copySnapshot, crashTrials, emptySnapshot } from './crash_trials.mjs';

describe('what a kill may leave', () => {
  // Two learners moved to JHS 2, their scores written at one time the program picks.
  const before = emptySnapshot();
  for (const id of ['A', 'B']) before.students.set(id, { id, class: 'JHS 1' });
  before.students.set('C', { id: 'C', class: 'JHS 3' });
  const after = copySnapshot(before);
  for (const id of ['A', 'B']) {
    after.students.get(id).class = 'JHS 2';
    after.score_records.set(id, { student_id: id, class_score: 30, imported_at: CHOSEN });
  }
  const written = (times) => {
    const s = copySnapshot(before);
    ['A', 'B'].forEach((id, i) => {
      s.students.get(id).class = 'JHS 2';
      if (times[i]) s.score_records.set(id, { student_id: id, class_score: 30, imported_at: times[i] });
    });
    return s;
  };
  const half = copySnapshot(before);
  half.students.get('A').class = 'JHS 2';
  const extra = written(['t1', 't1']);
  extra.students.get('C').class = 'JHS 1';

  const cases = [
    ['nothing written', before, false, 'absent'],
    ['all written', written(['t1', 't1']), false, 'whole'],
    ['all written and answered', written(['t1', 't1']), true, 'whole'],
    ['nothing written though answered as saved', before, true, 'failure'],
    ['one learner of two moved', half, false, 'failure'],
    ['a row of the write missing', written(['t1', '']), false, 'failure'],
    ['the rows of one write at two times', written(['t1', 't2']), false, 'failure'],
    ['a row outside the write changed too', extra, false, 'failure'],
  ];
  for (const [name, now, saved, want] of cases) {
    test(name, () => assert.equal(classify(now, before, after, saved).outcome, want));
  }
});

// A few seconds each with the AddressSanitizer build: a data folder prepared, the
// write timed once, then two kills at random moments.
describe('a killed write is stored whole or not at all', () => {
  for (const [kind, { label }] of Object.entries(KINDS)) {
    test(label, async () => {
      const [line] = await crashTrials({ kinds: [kind], trials: 2 });
      assert.deepEqual(line.details, []);
      assert.equal(line.whole + line.absent, 2);
    });
  }
});
