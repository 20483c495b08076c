import { test } from 'node:test';
import assert from 'node:assert/strict';

import { arrowTarget, controlKey, cssString, findControl, focusSelector } from '../../frontend/src/focus.js';

test('focusSelector: an id first, then data-focus-key, then name and data-* attributes, else none', () => {
  const cases = [
    { name: 'id wins over everything', tag: 'input', attrs: [['id', 'school-name'], ['name', 'x'], ['data-field', 'name']], want: '[id="school-name"]' },
    { name: 'data-focus-key before other attributes', tag: 'button', attrs: [['data-focus-key', 'add'], ['data-action', 'add']], want: '[data-focus-key="add"]' },
    {
      name: 'data-* attributes in a fixed order, with the type',
      tag: 'INPUT',
      attrs: [['type', 'text'], ['data-student', '3'], ['data-field', 'remark'], ['class', 'cell']],
      want: 'input[data-field="remark"][data-student="3"][type="text"]',
    },
    {
      name: 'a radio button is told apart from its group by its value',
      tag: 'input',
      attrs: [['type', 'radio'], ['name', 'import-conflicts'], ['value', 'replace']],
      want: 'input[name="import-conflicts"][type="radio"][value="replace"]',
    },
    { name: 'a text field with a name keeps no value in the key (it changes as the user types)', tag: 'input', attrs: [['name', 'motto'], ['value', 'Ab']], want: 'input[name="motto"]' },
    { name: 'an empty id does not name', tag: 'select', attrs: [['id', ''], ['data-class', 'B1']], want: 'select[data-class="B1"]' },
    { name: 'class and type alone name nothing', tag: 'button', attrs: [['type', 'button'], ['class', 'primary']], want: null },
    { name: 'no attributes', tag: 'textarea', attrs: [], want: null },
  ];
  for (const c of cases) assert.equal(focusSelector(c.tag, c.attrs), c.want, c.name);
});

test('cssString: quotes, backslashes and line breaks cannot end the string early', () => {
  assert.equal(cssString('plain'), '"plain"');
  assert.equal(cssString('a "b" \\ c'), '"a \\"b\\" \\\\ c"');
  assert.equal(cssString('two\nlines'), '"two\\a lines"');
  assert.equal(cssString(7), '"7"');
});

// A fake root: querySelectorAll answers from a table of selector → elements.
function fakeRoot(table) {
  return { querySelectorAll: (selector) => table[selector] ?? [] };
}
function fakeElement(tagName, attrs = {}) {
  return { tagName, attributes: Object.entries(attrs).map(([name, value]) => ({ name, value })) };
}

test('controlKey and findControl: a named control is found by its selector and its place among equals', () => {
  const first = fakeElement('BUTTON', { 'data-action': 'remove' });
  const second = fakeElement('BUTTON', { 'data-action': 'remove' });
  const before = fakeRoot({ 'button[data-action="remove"]': [first, second] });
  const key = controlKey(before, second);
  assert.deepEqual(key, { selector: 'button[data-action="remove"]', index: 1 });

  const redrawn = [{}, { redrawn: 2 }];
  assert.equal(findControl(fakeRoot({ 'button[data-action="remove"]': redrawn }), key), redrawn[1]);
  // One fewer match after the redraw (a row was removed): the first one left.
  const left = [{ left: true }];
  assert.equal(findControl(fakeRoot({ 'button[data-action="remove"]': left }), key), left[0]);
  assert.equal(findControl(fakeRoot({}), key), null);
});

test('controlKey: an unnamed control counts among the focusable controls of its tag', () => {
  const a = fakeElement('BUTTON', { class: 'primary' });
  const b = fakeElement('BUTTON');
  assert.deepEqual(controlKey(fakeRoot({ button: [a, b] }), b), { selector: 'button', index: 1 });
  const cell = fakeElement('TD', { tabindex: '0' });
  assert.deepEqual(controlKey(fakeRoot({ 'td[tabindex]': [cell] }), cell), { selector: 'td[tabindex]', index: 0 });
});

test('arrowTarget: Left and Right step round the row, Home and End go to its ends, other keys do nothing', () => {
  const cases = [
    ['ArrowRight', 0, 3, 1],
    ['ArrowRight', 2, 3, 0],
    ['ArrowLeft', 0, 3, 2],
    ['ArrowLeft', 2, 3, 1],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['ArrowRight', 0, 1, 0],
    ['ArrowDown', 1, 3, -1],
    ['Enter', 1, 3, -1],
    ['Tab', 1, 3, -1],
    // Focus on no tab of the row (a key pressed elsewhere in it).
    ['ArrowRight', -1, 3, -1],
    ['Home', 0, 0, -1],
  ];
  for (const [key, index, count, want] of cases) assert.equal(arrowTarget(key, index, count), want, `${key} from ${index} of ${count}`);
});
