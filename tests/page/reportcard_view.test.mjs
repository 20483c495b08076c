// The Report Card view's texts that journeys reach only at some cost: the export
// outcomes, the JHS and basic layouts of the preview, its boxes, comparison and
// legend, and escaping of every outside text in the card.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { BridgeError } from '../../frontend/src/bridge.js';
import {
  aggregateLines,
  attendanceLines,
  cardCoreWarning,
  comparisonRows,
  legend,
  reportCardMarkup,
} from '../../frontend/src/cardpreview.js';
import { classExportsHint, exportStatus } from '../../frontend/src/views/reportcard.js';
import { normalizeSettings } from '../../frontend/src/settings_record.js';
import { cls, firstRunSettings, term } from './fixtures.mjs';

const subject = (Subject, Total, extra = {}) => ({
  Subject,
  ClassScore: Total - 50,
  ExamScore: 50,
  Total,
  ClassAverage: 61.3,
  Grade: '2',
  Remark: 'Very Good',
  Position: 2,
  GroupSize: 40,
  FixedGrade: 2,
  ...extra,
});

function summary(extra = {}) {
  return {
    Student: { ID: 'S 01', Name: 'Ama Serwaa', Class: 'JHS 2B', Sex: 'F', Age: 0, HouseSection: '', PhotoPath: '' },
    TermKey: term.Key,
    Subjects: [subject('English Language', 75), subject('Mathematics', 67.25)],
    TotalScore: 142.25,
    AverageScore: 71.1,
    OverallGrade: '2',
    OverallRemark: 'Very Good',
    Position: 3,
    ClassSize: 40,
    Meta: {
      StudentID: 'S 01',
      TermKey: term.Key,
      DaysPresent: 60,
      TotalSchoolDays: 64,
      Conduct: 'Good',
      Attitude: '',
      Interest: '',
      ClassTeacherRemark: '',
      HeadteacherRemark: '',
      PromotionStatus: '',
    },
    Aggregate: 14,
    CoreRawScore: 142.25,
    PreviousTerm: null,
    ...extra,
  };
}

function cardData(level = 'JHS', summaryExtra = {}) {
  return {
    Term: { ...term, VacationDate: 'Jul 23, 2026' },
    Class: { ...cls('JHS 2B', level), ClassTeacherName: 'Mr. Tetteh' },
    Summary: summary(summaryExtra),
    SuggestedClassTeacherRemark: 'Keep it up.',
    SuggestedHeadteacherRemark: 'A good term.',
    SuggestedPromotionStatus: '',
  };
}

const settings = () => ({
  ...firstRunSettings(),
  FixedBands: [
    { MinScore: 0, MaxScore: 39, Grade: '9', Remark: 'Fail' },
    { MinScore: 39.5, MaxScore: 100, Grade: '1', Remark: 'Pass' },
  ],
  NaCCABands: [{ MinScore: 85, MaxScore: 100, Grade: 'Highly Proficient', Remark: 'Exceeds' }],
  StanineBands: [{ CumPercent: 4, Grade: 1, Remark: 'Excellent' }],
});

const noImages = () => '';
const when = new Date(2026, 6, 23, 14, 5);
const markup = (data, s = settings(), image = noImages) => reportCardMarkup(data, s, image, when);

test('an export answers with the path, a cancel or the service\'s message', async () => {
  const cases = [
    { run: async () => '/data/exports/JHS 2B.pdf', want: { text: 'Saved to /data/exports/JHS 2B.pdf', error: false } },
    { run: async () => '', want: { text: 'Cancelled.', error: false } },
    {
      run: async () => {
        throw new BridgeError('no scores recorded for Basic 5 in 2025-2026 Term 1 yet');
      },
      want: { text: 'Could not generate: no scores recorded for Basic 5 in 2025-2026 Term 1 yet', error: true },
    },
  ];
  for (const c of cases) assert.deepEqual(await exportStatus(c.run), c.want, c.want.text);
});

test('the class exports hint names the chosen class, or "selected class"', () => {
  assert.match(classExportsHint('JHS 2B'), /for the whole "JHS 2B" class in the current term\. Print Whole Class/);
  assert.match(classExportsHint(''), /for the whole "selected class" class/);
  assert.match(classExportsHint('JHS 2B'), /All Classes \(ZIP\) holds that file for every class with marks this term\.$/);
});

test('comparison: previous-term values, zeros without one, the aggregate row in JHS only', () => {
  const previous = { TermKey: '2025-2026 Term 0', TotalScore: 130.5, AverageScore: 65.3, Position: 5, Aggregate: 18 };
  const cases = [
    {
      name: 'JHS with a previous term',
      s: summary({ PreviousTerm: previous }),
      jhs: true,
      want: [
        ['Total Score', '142.25', '130.5'],
        ['Average Score', '71.1', '65.3'],
        ['Position', '3', '5'],
        ['Aggregate', '14', '18'],
      ],
    },
    {
      name: 'JHS without one',
      s: summary(),
      jhs: true,
      want: [
        ['Total Score', '142.25', '0.0'],
        ['Average Score', '71.1', '0.0'],
        ['Position', '3', '0'],
        ['Aggregate', '14', '0'],
      ],
    },
    {
      name: 'basic layout',
      s: summary({ TotalScore: 140, PreviousTerm: previous }),
      jhs: false,
      want: [
        ['Total Score', '140', '130.5'],
        ['Average Score', '71.1', '65.3'],
        ['Position', '3', '5'],
      ],
    },
  ];
  for (const c of cases) assert.deepEqual(comparisonRows(c.s, c.jhs), c.want, c.name);
});

test('aggregate box: raw scores as they arrive, out of 100 per subject row', () => {
  assert.deepEqual(aggregateLines(summary()), [
    ['Aggregate:', '14'],
    ['Core Raw Score:', '142.25'],
    ['Total Raw Score:', '142.25 / 200'],
  ]);
  assert.deepEqual(aggregateLines(summary({ Subjects: [], TotalScore: 0, CoreRawScore: 0, Aggregate: 0 }))[2], [
    'Total Raw Score:',
    '0 / 0',
  ]);
});

test('attendance box: stored values, else dashes; promotion status stored, else suggested, else a dash', () => {
  const withStatus = (PromotionStatus) => summary({ Meta: { ...summary().Meta, PromotionStatus } });
  assert.deepEqual(attendanceLines(summary(), ''), [
    ['Attendance:', '60 out of 64'],
    ['Conduct:', 'Good'],
    ['Attitude:', '—'],
    ['Interest:', '—'],
    ['Promotion Status:', '—'],
  ]);
  const cases = [
    ['Repeated', 'Promoted', 'Repeated'],
    ['', 'Promoted', 'Promoted'],
    ['', '', '—'],
  ];
  for (const [stored, suggested, want] of cases) {
    assert.equal(attendanceLines(withStatus(stored), suggested)[4][1], want, `${stored}/${suggested}`);
  }
});

test('legend: stanine percentages, NaCCA or custom score ranges, by the active system', () => {
  const cases = [
    ['WAEC Stanine', [['Top 4%', '1', 'Excellent']]],
    ['NaCCA Competency Levels', [['85–100', 'Highly Proficient', 'Exceeds']]],
    ['Custom Score Bands', [['0–39', '9', 'Fail'], ['39.5–100', '1', 'Pass']]],
    ['Something Else', [['0–39', '9', 'Fail'], ['39.5–100', '1', 'Pass']]],
  ];
  for (const [system, rows] of cases) {
    assert.deepEqual(legend({ ...settings(), ActiveSystem: system }), { heading: `Grade Interpretation (${system})`, rows }, system);
  }
});

test('the card: BECE column, aggregate box and average cell in the JHS layout only', () => {
  const jhs = markup(cardData('JHS'));
  const basic = markup(cardData('Primary'));
  assert.match(jhs, /<th>BECE Grade<\/th>/);
  assert.match(jhs, /BECE-Style Aggregate/);
  assert.match(jhs, /<td colspan="2">2 - Very Good<\/td><td>Avg 71.1<\/td><\/tr>/);
  assert.match(jhs, /<td>Aggregate<\/td><td>14<\/td><td>0<\/td>/);
  for (const level of ['Primary', 'Kindergarten', 'jhs']) {
    const card = markup(cardData(level));
    assert.doesNotMatch(card, /BECE|Aggregate|Avg /, level);
    assert.match(card, /<td colspan="2">2 - Very Good<\/td><\/tr>/, level);
  }
  assert.match(basic, /<td>Mathematics<\/td><td>17.25<\/td><td>50<\/td><td>67.25<\/td><td>61.3<\/td><td>2\/40<\/td>/);
});

test('the card: school fallbacks, stored remarks over suggestions, pictures or placeholders', () => {
  const data = cardData('JHS', { Meta: { ...summary().Meta, ClassTeacherRemark: 'Typed remark.' } });
  const plain = markup(data, { ...settings(), School: { ...settings().School, Name: '' } });
  assert.match(plain, /<div class="rc-school-name">Your School Name<\/div>/);
  assert.doesNotMatch(plain, /rc-affiliation|rc-motto|rc-address|<img/);
  assert.match(plain, /School Logo<\/div>/);
  assert.match(plain, /Photo<\/div>/);
  assert.match(plain, /Typed remark\./);
  assert.doesNotMatch(plain, /Keep it up\./);
  assert.match(plain, /A good term\./);
  assert.match(plain, /Class Teacher: Mr\. Tetteh/);
  assert.match(plain, /<div class="rc-caption">Headteacher<\/div>/);
  const stamp = when.toLocaleString(undefined, { dateStyle: 'medium', timeStyle: 'short' });
  assert.ok(plain.includes(`<div class="rc-footer">Generated by radaruv Ruro on ${stamp}</div>`));

  const s = settings();
  Object.assign(s.School, { Phone: '030 296 1234', LogoPath: '/a/logo.png', StampPath: '/a/gone.png' });
  const photo = { ...summary().Student, PhotoPath: '/a/photo.jpg' };
  const uris = { '/a/logo.png': 'data:image/png;base64,AAA', '/a/photo.jpg': 'data:image/jpeg;base64,BBB', '/a/gone.png': '' };
  const pictured = markup(cardData('JHS', { Student: photo }), s, (path) => uris[path]);
  assert.match(pictured, /<div class="rc-address">030 296 1234<\/div>/);
  assert.match(pictured, /rc-logo has-image"><img src="data:image\/png;base64,AAA"/);
  assert.match(pictured, /rc-photo has-image"><img src="data:image\/jpeg;base64,BBB"/);
  assert.equal(pictured.match(/<img/g).length, 2, 'an unreadable stamp leaves its line empty');
});

test('the card: every outside text is escaped', () => {
  const evil = '<img src=x onerror=alert(1)> & "q"';
  const s = settings();
  Object.assign(s.School, { Name: evil, Motto: evil, Address: evil, GESLine: evil, HeadteacherName: evil });
  const data = cardData('JHS', {
    Student: { ...summary().Student, Name: evil, ID: evil, HouseSection: evil },
    Subjects: [subject(evil, 70, { Grade: evil, Remark: evil })],
    Meta: { ...summary().Meta, Conduct: evil, ClassTeacherRemark: evil },
  });
  data.Term.Label = evil;
  data.Class.ClassTeacherName = evil;
  data.SuggestedHeadteacherRemark = evil;
  const card = markup(data, s, () => 'data:image/png;base64,"><script>');
  assert.doesNotMatch(card, /<img src=x|<script>|"q"/);
  assert.ok(card.split('&lt;img src=x onerror=alert(1)&gt; &amp; &quot;q&quot;').length > 12, 'each text is shown escaped');
});

test("the learner's sex and house show on the card, as on the printed one; unrecorded ones as dashes", () => {
  const pairs = (data) =>
    [...markup(data).matchAll(/<span class="rc-label">([^<]*)<\/span><span class="rc-value">([^<]*)<\/span>/g)]
      .map((m) => [m[1], m[2]])
      .filter(([label]) => ['Sex', 'Age', 'House/Section'].includes(label));
  // Age is kept with the learner but printed nowhere.
  const recorded = { ...summary().Student, Sex: 'M', Age: 13, HouseSection: 'Aggrey' };
  assert.deepEqual(pairs(cardData('JHS', { Student: recorded })), [['Sex', 'M'], ['House/Section', 'Aggrey']]);
  const none = { ...summary().Student, Sex: '', Age: 0, HouseSection: '' };
  assert.deepEqual(pairs(cardData('JHS', { Student: none })), [['Sex', '—'], ['House/Section', '—']]);
});

test('a JHS card without a core subject says the aggregate counts the others; other levels never', () => {
  const s = normalizeSettings({
    ...settings(),
    LevelSubjects: [
      { Level: 'Primary', Subjects: ['English Language', 'Mathematics'], CoreSubjects: ['Mathematics'] },
      { Level: 'JHS', Subjects: ['English Language', 'Mathematics', 'French'], CoreSubjects: ['English Language', 'Mathematics'] },
    ],
  });
  const withSubjects = (level, names) => cardData(level, { Subjects: names.map((n) => subject(n, 70)) });
  const cases = [
    { data: withSubjects('JHS', ['English Language', 'Mathematics']), want: '' },
    { data: withSubjects('JHS', ['English Language', 'French']), want: 'No Mathematics mark: the aggregate counts the other subjects only.' },
    { data: withSubjects('Primary', ['English Language']), want: '' },
    { data: withSubjects('jhs', ['French']), want: '' },
  ];
  for (const c of cases) assert.equal(cardCoreWarning(c.data, s), c.want, JSON.stringify(c.data.Summary.Subjects.map((x) => x.Subject)));
});
