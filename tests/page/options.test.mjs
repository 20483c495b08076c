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

// The tabs of a row, each as its attributes and caption.
function tabsOf(html) {
  return [...html.matchAll(/<button ([^>]*)>([^<]*)<\/button>/g)].map((m) => ({
    ...Object.fromEntries([...m[1].matchAll(/([a-z-]+)="([^"]*)"/g)].map((a) => [a[1], a[2]])),
    caption: m[2],
  }));
}

test('subtabRow marks only the active section, as the one selected tab and the one keyboard stop', () => {
  const html = subtabRow(SETTINGS_SECTIONS, 'terms');
  assert.match(html, /^<div class="subtabs" role="tablist" aria-label="Sections">/);
  assert.deepEqual(
    tabsOf(html).map((t) => [t['data-section'], t.caption, t.class, t['aria-selected'], t.tabindex, t.role, t.id]),
    [
      ['school', 'School', 'subtab', 'false', '-1', 'tab', 'tab-school'],
      ['branding', 'Branding', 'subtab', 'false', '-1', 'tab', 'tab-branding'],
      ['grading', 'Grading', 'subtab', 'false', '-1', 'tab', 'tab-grading'],
      ['subjects', 'Subjects', 'subtab', 'false', '-1', 'tab', 'tab-subjects'],
      ['classes', 'Classes', 'subtab', 'false', '-1', 'tab', 'tab-classes'],
      ['terms', 'Terms', 'subtab active', 'true', '0', 'tab', 'tab-terms'],
      ['promotion', 'Promotion', 'subtab', 'false', '-1', 'tab', 'tab-promotion'],
      ['backups', 'Backups', 'subtab', 'false', '-1', 'tab', 'tab-backups'],
    ],
  );
});

test('subtabRow: a named list has its own label, name and tab ids; texts are escaped', () => {
  const sections = [
    { key: 'Kindergarten', caption: 'Kindergarten' },
    { key: 'JHS', caption: 'JHS' },
  ];
  const html = subtabRow(sections, 'JHS', { label: 'School level', name: 'levels' });
  assert.match(html, /^<div class="subtabs" role="tablist" aria-label="School level" data-tabs="levels">/);
  assert.deepEqual(
    tabsOf(html).map((t) => [t.id, t['aria-selected']]),
    [
      ['tab-levels-kindergarten', 'false'],
      ['tab-levels-jhs', 'true'],
    ],
  );

  const odd = subtabRow([{ key: 'a "b" <c>', caption: '<b>x</b>' }], '', { label: 'Q & "A"' });
  assert.match(odd, /aria-label="Q &amp; &quot;A&quot;"/);
  const [tab] = tabsOf(odd);
  assert.equal(tab.id, 'tab-a-b-c-');
  assert.equal(tab['data-section'], 'a &quot;b&quot; &lt;c&gt;');
  assert.ok(odd.includes('>&lt;b&gt;x&lt;/b&gt;</button>'));
  // With no active key nothing is selected and no tab is a keyboard stop.
  assert.equal(tab.tabindex, '-1');
});
