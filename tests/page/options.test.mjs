import { test } from 'node:test';
import assert from 'node:assert/strict';

import { levelPill, optionList, subtabRow, SETTINGS_SECTIONS } from '../../frontend/src/options.js';

test('optionList: one option per choice, the current one selected, the empty choice captioned', () => {
  const cases = [
    {
      choices: ['', 'Promoted', 'Repeated'],
      current: 'Repeated',
      want:
        '<option value="">(not set)</option>' +
        '<option value="Promoted">Promoted</option>' +
        '<option value="Repeated" selected>Repeated</option>',
    },
    {
      choices: ['', 'Excellent'],
      current: '',
      want: '<option value="" selected>(not set)</option><option value="Excellent">Excellent</option>',
    },
    {
      name: 'a current value not among the choices selects none',
      choices: ['Good', 'Fair'],
      current: 'Poor',
      want: '<option value="Good">Good</option><option value="Fair">Fair</option>',
    },
    {
      name: 'choices are escaped in value and caption',
      choices: ['A "quoted" <b>choice</b> & more'],
      current: 'A "quoted" <b>choice</b> & more',
      want:
        '<option value="A &quot;quoted&quot; &lt;b&gt;choice&lt;/b&gt; &amp; more" selected>' +
        'A &quot;quoted&quot; &lt;b&gt;choice&lt;/b&gt; &amp; more</option>',
    },
    { choices: [], current: '', want: '' },
  ];
  for (const c of cases) assert.equal(optionList(c.choices, c.current), c.want, c.name ?? JSON.stringify(c.choices));
});

test('levelPill: a pill per level with its colour class, nothing for no level', () => {
  const cases = [
    ['Kindergarten', '<span class="level-pill level-pill--kindergarten">Kindergarten</span>'],
    ['Primary', '<span class="level-pill level-pill--primary">Primary</span>'],
    ['JHS', '<span class="level-pill level-pill--jhs">JHS</span>'],
    ['', ''],
    [null, ''],
    [undefined, ''],
    ['<i>"x"</i>', '<span class="level-pill level-pill--&lt;i&gt;&quot;x&quot;&lt;/i&gt;">&lt;i&gt;&quot;x&quot;&lt;/i&gt;</span>'],
  ];
  for (const [level, want] of cases) assert.equal(levelPill(level), want, String(level));
});

test('subtabRow marks only the active section', () => {
  const html = subtabRow(SETTINGS_SECTIONS, 'terms');
  const pills = [...html.matchAll(/<button type="button" class="([^"]+)" data-section="([^"]+)">([^<]+)<\/button>/g)];
  assert.deepEqual(
    pills.map((m) => [m[2], m[3], m[1]]),
    [
      ['school', 'School', 'subtab'],
      ['branding', 'Branding', 'subtab'],
      ['grading', 'Grading', 'subtab'],
      ['subjects', 'Subjects', 'subtab'],
      ['classes', 'Classes', 'subtab'],
      ['terms', 'Terms', 'subtab active'],
      ['promotion', 'Promotion', 'subtab'],
      ['backups', 'Backups', 'subtab'],
    ],
  );
});
