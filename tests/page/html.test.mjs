import { test } from 'node:test';
import assert from 'node:assert/strict';

import { escapeHtml, textOrDash } from '../../frontend/src/html.js';

test('escapeHtml makes text safe for element content and quoted attribute values', () => {
  const cases = [
    ['<b>Bold</b>', '&lt;b&gt;Bold&lt;/b&gt;'],
    ['Ama & Kofi', 'Ama &amp; Kofi'],
    ['say "hi"', 'say &quot;hi&quot;'],
    ["O'Neil", 'O&#39;Neil'],
    ['" onmouseover="alert(1)', '&quot; onmouseover=&quot;alert(1)'],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['&amp;', '&amp;amp;'],
    ['Ɛkuba Nyarko, é', 'Ɛkuba Nyarko, é'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    [0, '0'],
    [45.5, '45.5'],
    [false, 'false'],
  ];
  for (const [input, want] of cases) assert.equal(escapeHtml(input), want, String(input));
});

test('textOrDash shows the dash for missing values only', () => {
  const cases = [
    ['', '—'],
    [null, '—'],
    [undefined, '—'],
    [0, '0'],
    ['Very <Good>', 'Very &lt;Good&gt;'],
  ];
  for (const [input, want] of cases) assert.equal(textOrDash(input), want, String(input));
});
