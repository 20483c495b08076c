// runBusy: the steps of a long call in their order, a second call refused while
// one runs, and the busy flag cleared however the call ends.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { runBusy } from '../../frontend/src/busy.js';

// The steps as they happen, with the busy flag at each.
function recorder(holder) {
  const steps = [];
  const step = (name) => (...args) => steps.push([name, holder.busy, ...args]);
  return { steps, step };
}

test('success and failure: busy from start through refresh, the status shown before the refresh', async () => {
  const cases = [
    { name: 'success', work: async () => 'done', shown: ['done', true] },
    { name: 'failure', work: async () => Promise.reject(new Error('locked')), shown: ['failed: locked', false] },
  ];
  for (const c of cases) {
    const holder = { busy: false };
    const { steps, step } = recorder(holder);
    const ran = await runBusy(holder, 'busy', {
      start: step('start'),
      work: c.work,
      fail: (err) => `failed: ${err.message}`,
      show: step('show'),
      refresh: step('refresh'),
    });
    assert.equal(ran, true, c.name);
    assert.deepEqual(steps, [['start', true], ['show', true, ...c.shown], ['refresh', true, c.shown[1]]], c.name);
    assert.equal(holder.busy, false, `${c.name}: the flag is cleared`);
  }
});

test('a second call while one runs does nothing; the flag is cleared even when a step throws', async () => {
  const holder = { busy: false };
  let release;
  const first = runBusy(holder, 'busy', {
    work: () => new Promise((resolve) => (release = resolve)),
    fail: String,
    show: () => {},
  });
  let secondRan = false;
  assert.equal(await runBusy(holder, 'busy', { work: async () => (secondRan = true), fail: String, show: () => {} }), false);
  assert.equal(secondRan, false);
  release('ok');
  assert.equal(await first, true);

  await assert.rejects(
    runBusy(holder, 'busy', { work: async () => 'ok', fail: String, show: () => {}, refresh: async () => Promise.reject(new Error('read failed')) }),
    /read failed/,
  );
  assert.equal(holder.busy, false);
});

test('a flag that names the call: busy holds the name while it runs, idle comes back after', async () => {
  const holder = { exporting: null };
  let during;
  await runBusy(holder, 'exporting', {
    busy: 'merit',
    idle: null,
    work: async () => {
      during = holder.exporting;
      return 'saved';
    },
    fail: String,
    show: () => {},
  });
  assert.equal(during, 'merit');
  assert.equal(holder.exporting, null);
});
