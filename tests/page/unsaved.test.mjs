import { test } from 'node:test';
import assert from 'node:assert/strict';

import { confirmLeave, hasUnsaved, leaveQuestion, watchUnsaved } from '../../frontend/src/unsaved.js';

// A fake view element: on the page until it is replaced.
const fakeRoot = () => ({ isConnected: true });

test('hasUnsaved: true while a watched view on the page holds edits; a check lapses when its view leaves', () => {
  assert.equal(hasUnsaved(), false);
  const settings = fakeRoot();
  let dirty = false;
  const unwatch = watchUnsaved(settings, () => dirty);
  assert.equal(hasUnsaved(), false, 'watched but nothing edited');
  dirty = true;
  assert.equal(hasUnsaved(), true);

  // The view was replaced by another: its edits no longer hold anything up, even once it is back in a tree.
  settings.isConnected = false;
  assert.equal(hasUnsaved(), false);
  settings.isConnected = true;
  assert.equal(hasUnsaved(), false, 'a lapsed check is dropped, not kept for later');
  unwatch();
});

test('hasUnsaved: any one view with edits counts; removing its check clears it', () => {
  const clean = watchUnsaved(fakeRoot(), () => false);
  const dirty = watchUnsaved(fakeRoot(), () => true);
  assert.equal(hasUnsaved(), true);
  dirty();
  assert.equal(hasUnsaved(), false);
  clean();
});

test('hasUnsaved: a check of a detached view is not even asked', () => {
  const root = fakeRoot();
  let asked = 0;
  const unwatch = watchUnsaved(root, () => {
    asked += 1;
    return true;
  });
  root.isConnected = false;
  assert.equal(hasUnsaved(), false);
  assert.equal(asked, 0);
  unwatch();
});

test('confirmLeave: with nothing unsaved it agrees at once and draws nothing', async () => {
  const doc = {
    createElement() {
      throw new Error('no dialog expected');
    },
  };
  assert.equal(await confirmLeave('open another view', doc), true);
  const unwatch = watchUnsaved({ isConnected: false }, () => true);
  assert.equal(await confirmLeave('open another view', doc), true, 'edits of a view that has left do not count');
  unwatch();
});

test('leaveQuestion: names what happens next', () => {
  assert.deepEqual(leaveQuestion('open another view'), {
    title: 'Unsaved changes',
    text: 'You have changes that are not saved. Leave them and open another view?',
    leave: 'Leave without saving',
    stay: 'Stay',
  });
  assert.equal(leaveQuestion('').text, 'You have changes that are not saved. Leave them?');
});
