// The results analysis as the Analysis view draws it: each chart's data, sentence
// and table from a class's or the school's analysis, the charts left out where
// their figures are missing, Chart.js's configuration and its one-time loading,
// and escaping of every outside text in the view's markup.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  classAnalysisCharts,
  classFacts,
  noMarksText,
  schoolAnalysisCharts,
  schoolFacts,
} from '../../frontend/src/analysis_data.js';
import { chartConfig, DEFAULT_THEME } from '../../frontend/src/charts.js';
import { chartCardMarkup, factsMarkup, wideCards } from '../../frontend/src/views/analysis.js';
import { term } from './fixtures.mjs';

const CHARTS = new URL('../../frontend/src/charts.js', import.meta.url).href;

const previousTerm = {
  Key: '2024/2025 Third Term',
  AcademicYear: '2024/2025',
  Label: 'Third Term',
  VacationDate: '',
  ReopeningDate: '',
  Current: false,
};
const GRADES = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];
const grades = (counts, noGrade) => [
  ...GRADES.map((Label, i) => ({ Label, Learners: counts[i] ?? 0 })),
  ...(noGrade === undefined ? [] : [{ Label: 'No grade', Learners: noGrade }]),
];
const subject = (Subject, fields) => ({
  Subject,
  Core: false,
  Learners: 0,
  Average: 0,
  Highest: 0,
  Lowest: 0,
  Grades: grades([]),
  GirlsAverage: null,
  BoysAverage: null,
  PreviousAverage: null,
  ...fields,
});
const bands = (labels, counts) => labels.map((Label, i) => ({ Label, Learners: counts[i] ?? 0 }));
const AVERAGE_BANDS = ['0–9.9', '10–19.9', '20–29.9', '30–39.9', '40–49.9', '50–59.9', '60–69.9', '70–79.9', '80–89.9', '90–100'];
const ATTENDANCE_BANDS = ['Below 50%', '50–74%', '75–89%', '90–100%'];

const riser = {
  StudentID: 'JHS/02',
  Name: 'Kwame <b>Boateng</b>',
  Average: 66.1,
  PreviousAverage: 58.4,
  AverageChange: 7.7,
  Position: 1,
  PreviousPosition: 3,
  PositionChange: 2,
};
const faller = {
  StudentID: 'JHS/01',
  Name: 'Abena Owusu',
  Average: 48,
  PreviousAverage: 54.2,
  AverageChange: -6.2,
  Position: 3,
  PreviousPosition: 1,
  PositionChange: -2,
};

// A JHS class scored in two terms: sexes and attendance recorded, a subject nobody
// has marks in, one with a girl missing and a total in no band.
function jhs(extra = {}) {
  return {
    Class: 'JHS 2B',
    Level: 'JHS',
    Term: term,
    PreviousTerm: previousTerm,
    GradingSystem: 'Custom Score Bands',
    Learners: 4,
    Girls: 2,
    Boys: 2,
    Average: 55.3,
    PreviousAverage: 52.1,
    GirlsAverage: 58,
    BoysAverage: 52.6,
    Subjects: [
      subject('Mathematics', {
        Core: true,
        Learners: 4,
        Average: 68.4,
        Highest: 91,
        Lowest: 40.5,
        Grades: grades([1, 1, 0, 0, 1, 0, 0, 0, 1]),
        GirlsAverage: 70.2,
        BoysAverage: 66,
        PreviousAverage: 61.5,
      }),
      subject('French', {
        Learners: 3,
        Average: 41.2,
        Highest: 78,
        Lowest: 12,
        Grades: grades([0, 1, 0, 0, 0, 0, 0, 1, 0], 1),
        BoysAverage: 41.2,
      }),
      subject('Integrated Science', { Core: true }),
    ],
    Averages: bands(AVERAGE_BANDS, [0, 0, 0, 0, 1, 2, 1]),
    Aggregates: bands(['6–10', '11–15', '16–20'], [1, 2, 1]),
    AttendanceRecorded: 3,
    AttendanceRate: 91.5,
    AttendanceBands: bands(ATTENDANCE_BANDS, [0, 0, 1, 2]),
    NewLearners: 1,
    Risers: [riser],
    Fallers: [faller],
    ...extra,
  };
}

// A Primary class in its first term: no sexes, no attendance, lists that arrive as null.
function primary() {
  return {
    Class: 'Basic 4',
    Level: 'Primary',
    Term: term,
    PreviousTerm: null,
    GradingSystem: 'Custom Score Bands',
    Learners: 2,
    Girls: 0,
    Boys: 0,
    Average: 61,
    PreviousAverage: null,
    GirlsAverage: null,
    BoysAverage: null,
    Subjects: [
      subject('English Language', { Learners: 2, Average: 61, Highest: 70, Lowest: 52, Grades: grades([0, 1, 0, 0, 1]) }),
      subject('Mathematics', {}),
    ],
    Averages: bands(AVERAGE_BANDS, [0, 0, 0, 0, 0, 1, 1]),
    Aggregates: null,
    AttendanceRecorded: 0,
    AttendanceRate: null,
    AttendanceBands: null,
    NewLearners: 2,
    Risers: null,
    Fallers: null,
  };
}

const byKey = (charts) => Object.fromEntries(charts.map((c) => [c.key, c]));

test('a JHS class with last term on file: every chart, in order, with its data, sentence and table', () => {
  const charts = classAnalysisCharts(jhs());
  assert.deepEqual(
    charts.map((c) => c.key),
    ['subjects', 'grades', 'averages', 'aggregates', 'attendance', 'movers'],
  );
  const { subjects, grades: spread, averages, aggregates, attendance, movers } = byKey(charts);

  // A subject nobody has marks in is no bar, but a row of its table.
  assert.deepEqual(subjects.labels, ['Mathematics', 'French']);
  assert.deepEqual(subjects.datasets, [
    { label: '2025-2026 Term 1', data: [68.4, 41.2] },
    { label: '2024/2025 Third Term', data: [61.5, null] },
  ]);
  assert.equal(subjects.alt, 'Mathematics has the highest average, 68.4; French the lowest, 41.2.');
  assert.deepEqual(subjects.table, {
    caption: 'Average of subject totals in 2025-2026 Term 1, beside 2024/2025 Third Term',
    head: ['Subject', 'Learners', 'Average', 'Highest', 'Lowest', 'Last Term', 'Girls Avg', 'Boys Avg'],
    rows: [
      ['Mathematics', '4', '68.4', '91', '40.5', '61.5', '70.2', '66'],
      ['French', '3', '41.2', '78', '12', '—', '—', '41.2'],
      // Nobody has marks: the zero figures are no averages.
      ['Integrated Science', '0', '—', '—', '—', '—', '—', '—'],
    ],
  });

  // "No grade" appears once some subject has a total in no band, after the system's grades.
  assert.deepEqual(spread.datasets.map((d) => d.label), [...GRADES, 'No grade']);
  assert.ok(spread.stacked && spread.horizontal);
  assert.deepEqual(spread.labels, ['Mathematics', 'French']);
  assert.deepEqual(spread.datasets[1], { label: '2', data: [1, 1] });
  assert.deepEqual(spread.datasets.at(-1), { label: 'No grade', data: [0, 1] });
  assert.equal(spread.alt, 'The most common grade is 2, in 2 of 7 subject results; 1 result is at the best grade, 1.');
  assert.equal(spread.table.caption, 'Learners per grade in each subject (Custom Score Bands)');
  assert.deepEqual(spread.table.head, ['Subject', ...GRADES, 'No grade']);
  assert.deepEqual(spread.table.rows, [
    ['Mathematics', '1', '1', '0', '0', '1', '0', '0', '0', '1', '0'],
    ['French', '0', '1', '0', '0', '0', '0', '0', '1', '0', '1'],
  ]);

  assert.deepEqual(averages.labels, AVERAGE_BANDS);
  assert.deepEqual(averages.datasets, [{ label: 'Learners', data: [0, 0, 0, 0, 1, 2, 1, 0, 0, 0] }]);
  assert.equal(averages.alt, 'The largest group, 2 of 4 learners, has an overall average of 50–59.9.');
  assert.deepEqual(averages.table.head, ['Overall Average', 'Learners']);
  assert.deepEqual(averages.table.rows[5], ['50–59.9', '2']);

  assert.equal(aggregates.alt, 'The largest group, 2 of 4 learners, has an aggregate of 11–15.');
  assert.deepEqual(aggregates.table.rows, [['6–10', '1'], ['11–15', '2'], ['16–20', '1']]);

  assert.equal(attendance.table.caption, 'Learners per band of their attendance rate (3 learners with days recorded)');
  assert.equal(attendance.alt, 'The class attended 91.5% of school days; the largest group, 2 of 3 learners, attended 90–100%.');
  assert.deepEqual(attendance.datasets[0].data, [0, 0, 1, 2]);

  assert.equal(movers.tone, 'sign');
  assert.deepEqual(movers.labels, ['Kwame <b>Boateng</b>', 'Abena Owusu']);
  assert.deepEqual(movers.datasets, [{ label: 'Change in average', data: [7.7, -6.2] }]);
  assert.equal(movers.alt, 'Kwame <b>Boateng</b> rose most, up 7.7 to 66.1; Abena Owusu fell most, down 6.2 to 48.');
  assert.deepEqual(movers.table, {
    caption: 'Largest changes in overall average since 2024/2025 Third Term',
    head: ['Learner', 'Average', 'Change', 'Position', 'Places'],
    rows: [
      ['Kwame <b>Boateng</b>', '58.4 → 66.1', '+7.7', '3 → 1', '+2'],
      ['Abena Owusu', '54.2 → 48', '-6.2', '1 → 3', '-2'],
    ],
  });
  assert.equal(movers.note, '1 learner had no results in 2024/2025 Third Term.');

  assert.deepEqual(classFacts(jhs()), [
    { label: 'Learners', value: '4', detail: '2 girls, 2 boys' },
    { label: 'Class average', value: '55.3', detail: 'Last term 52.1' },
    { label: "Girls' average", value: '58', detail: '' },
    { label: "Boys' average", value: '52.6', detail: '' },
    { label: 'Attendance', value: '91.5%', detail: '3 of 4 recorded' },
  ]);
});

test('a Primary class in its first term: no last term, sexes, aggregates, attendance or movers', () => {
  const charts = classAnalysisCharts(primary());
  assert.deepEqual(
    charts.map((c) => c.key),
    ['subjects', 'grades', 'averages'],
  );
  const { subjects } = byKey(charts);
  assert.deepEqual(subjects.datasets, [{ label: 'Average', data: [61] }]);
  assert.equal(subjects.table.caption, 'Average of subject totals in 2025-2026 Term 1');
  assert.deepEqual(subjects.table.head, ['Subject', 'Learners', 'Average', 'Highest', 'Lowest']);
  assert.deepEqual(subjects.table.rows, [
    ['English Language', '2', '61', '70', '52'],
    ['Mathematics', '0', '—', '—', '—'],
  ]);
  // The one subject with marks is both highest and lowest.
  assert.equal(subjects.alt, 'The average in English Language is 61.');
  assert.deepEqual(byKey(charts).grades.datasets.map((d) => d.label), GRADES);
  assert.deepEqual(classFacts(primary()), [
    { label: 'Learners', value: '2', detail: '' },
    { label: 'Class average', value: '61', detail: '' },
    { label: 'Attendance', value: '—', detail: 'Not recorded' },
  ]);
});

test('the movers: a chart only when someone rose or fell since a term on file; the sentence says who', () => {
  const cases = [
    { name: 'risers only', extra: { Fallers: [] }, alt: 'Kwame <b>Boateng</b> rose most, up 7.7 to 66.1; nobody fell.' },
    { name: 'fallers only', extra: { Risers: null }, alt: 'Nobody rose; Abena Owusu fell most, down 6.2 to 48.' },
    { name: 'nobody moved', extra: { Risers: [], Fallers: null }, alt: null },
    { name: 'no term on file', extra: { PreviousTerm: null, PreviousAverage: null }, alt: null },
  ];
  for (const c of cases) {
    const movers = byKey(classAnalysisCharts(jhs(c.extra))).movers;
    assert.equal(movers?.alt ?? null, c.alt, c.name);
  }
  assert.equal(byKey(classAnalysisCharts(jhs({ NewLearners: 0 }))).movers.note, '');
  assert.equal(byKey(classAnalysisCharts(jhs({ NewLearners: 3 }))).movers.note, '3 learners had no results in 2024/2025 Third Term.');
});

test('the sentences name every subject, grade, band or class that shares the highest or lowest figure', () => {
  const marks = (Subject, Average, counts) => subject(Subject, { Learners: 2, Average, Highest: Average, Lowest: Average, Grades: grades(counts) });
  const cases = [
    {
      name: 'two subjects share the highest average',
      a: jhs({ Subjects: [marks('English Language', 70, [1, 1]), marks('Mathematics', 70, [0, 2]), marks('French', 50, [0, 0, 2])] }),
      key: 'subjects',
      alt: 'English Language and Mathematics have the highest average, 70; French the lowest, 50.',
    },
    {
      name: 'every subject has the same average',
      a: jhs({ Subjects: [marks('English Language', 60, [2]), marks('Mathematics', 60, [0, 2]), marks('French', 60, [1, 1])] }),
      key: 'subjects',
      alt: 'The 3 subjects have the same average, 60.',
    },
    {
      name: 'two grades are equally common',
      a: jhs({ Subjects: [marks('English Language', 60, [1, 1]), marks('Mathematics', 60, [1, 1])] }),
      key: 'grades',
      alt: 'The most common grades are 1 and 2, in 2 of 4 subject results each; 2 results are at the best grade, 1.',
    },
    {
      name: 'nobody at the best grade',
      a: jhs({ Subjects: [marks('English Language', 60, [0, 0, 2]), marks('Mathematics', 60, [0, 0, 1, 1])] }),
      key: 'grades',
      alt: 'The most common grade is 3, in 3 of 4 subject results; 0 results are at the best grade, 1.',
    },
    {
      name: 'three bands hold one learner each',
      a: jhs({ Averages: bands(AVERAGE_BANDS, [0, 0, 0, 0, 1, 0, 1, 0, 0, 1]) }),
      key: 'averages',
      alt: 'The largest groups, 1 learner each, have an overall average of 40–49.9, 60–69.9 and 90–100.',
    },
    {
      name: 'attendance bands level',
      a: jhs({ AttendanceBands: bands(ATTENDANCE_BANDS, [1, 0, 1, 1]) }),
      key: 'attendance',
      alt: 'The class attended 91.5% of school days; the largest groups, 1 learner each, attended Below 50%, 75–89% and 90–100%.',
    },
  ];
  for (const c of cases) assert.equal(byKey(classAnalysisCharts(c.a))[c.key].alt, c.alt, c.name);

  const level = school({ Classes: school().Classes.map((c) => ({ ...c, CoveredShare: 0, FullyCovered: 0 })) });
  assert.equal(byKey(schoolAnalysisCharts(level)).coverage.alt, 'The 2 classes have the same share with every subject marked, 0%.');
});

test('a class without marks has no charts, and says so with its class and term', () => {
  const empty = { ...primary(), Learners: 0, Average: 0, Subjects: null, Averages: null };
  assert.deepEqual(classAnalysisCharts(empty), []);
  assert.equal(
    noMarksText('JHS 2B', '2025/2026 Term 1'),
    'No marks for JHS 2B in 2025/2026 Term 1 yet: import score sheets on the Import & Roster page.',
  );
});

function school(extra = {}) {
  const figures = (Class, Level, Learners, Average, AttendanceRate, FullyCovered, CoveredShare) => ({
    Class,
    Level,
    Learners,
    Average,
    AttendanceRate,
    FullyCovered,
    CoveredShare,
  });
  return {
    Term: term,
    Learners: 9,
    Average: 57.2,
    AttendanceRate: 91.5,
    Classes: [
      figures('JHS 2B', 'JHS', 4, 55.3, 91.5, 3, 75),
      figures('Basic 4', 'Primary', 5, 60.1, null, 5, 100),
      figures('JHS 1A', 'JHS', 0, 0, null, 0, 0),
    ],
    Terms: [
      { TermKey: '2024/2025 Third Term', AcademicYear: '2024/2025', Label: 'Third Term', Learners: 4, Average: 52.1 },
      { TermKey: '2025-2026 Term 1', AcademicYear: '2025-2026', Label: 'Term 1', Learners: 9, Average: 57.2 },
    ],
    ...extra,
  };
}

test('the whole school: class averages, attendance, every subject marked and the average term by term', () => {
  const charts = schoolAnalysisCharts(school());
  assert.deepEqual(
    charts.map((c) => c.key),
    ['classes', 'attendance', 'coverage', 'terms'],
  );
  const { classes, attendance, coverage, terms } = byKey(charts);
  // A class without learners has no figures to show.
  assert.deepEqual(classes.labels, ['JHS 2B', 'Basic 4', 'JHS 1A']);
  assert.deepEqual(classes.datasets[0].data, [55.3, 60.1, null]);
  assert.equal(classes.alt, 'Basic 4 has the highest average, 60.1; JHS 2B the lowest, 55.3.');
  assert.deepEqual(classes.table.rows, [
    ['JHS 2B', 'JHS', '4', '55.3'],
    ['Basic 4', 'Primary', '5', '60.1'],
    ['JHS 1A', 'JHS', '0', '—'],
  ]);
  assert.equal(attendance.unit, '%');
  assert.deepEqual(attendance.datasets[0].data, [91.5, null, null]);
  assert.equal(attendance.alt, 'The attendance in JHS 2B is 91.5%.');
  assert.deepEqual(attendance.table.rows, [['JHS 2B', '91.5%'], ['Basic 4', '—'], ['JHS 1A', '—']]);
  assert.deepEqual(coverage.datasets[0].data, [75, 100, null]);
  assert.equal(coverage.alt, 'Basic 4 has the highest share with every subject marked, 100%; JHS 2B the lowest, 75%.');
  assert.deepEqual(coverage.table.head, ['Class', 'Learners', 'Every Subject', 'Share']);
  assert.deepEqual(coverage.table.rows, [
    ['JHS 2B', '4', '3', '75%'],
    ['Basic 4', '5', '5', '100%'],
    ['JHS 1A', '0', '0', '—'],
  ]);
  assert.equal(terms.type, 'line');
  assert.deepEqual(terms.labels, [['2024/2025', 'Third Term'], ['2025-2026', 'Term 1']]);
  assert.deepEqual(terms.datasets, [{ label: 'School average', data: [52.1, 57.2] }]);
  assert.equal(terms.alt, "The school's average went from 52.1 in 2024/2025 Third Term to 57.2 in 2025-2026 Term 1.");
  assert.deepEqual(terms.table.rows, [
    ['2024/2025 Third Term', '4', '52.1'],
    ['2025-2026 Term 1', '9', '57.2'],
  ]);
  assert.deepEqual(schoolFacts(school()), [
    { label: 'Learners', value: '9', detail: '2 classes with marks' },
    { label: 'School average', value: '57.2', detail: '' },
    { label: 'Attendance', value: '91.5%', detail: '' },
  ]);

  // No attendance anywhere, one term on file, nobody marked.
  const first = school({
    AttendanceRate: null,
    Classes: school().Classes.map((c) => ({ ...c, AttendanceRate: null })),
    Terms: school().Terms.slice(1),
  });
  assert.deepEqual(
    schoolAnalysisCharts(first).map((c) => c.key),
    ['classes', 'coverage', 'terms'],
  );
  assert.equal(byKey(schoolAnalysisCharts(first)).terms.alt, "The school's average in 2025-2026 Term 1 is 57.2.");
  assert.equal(schoolFacts(first)[2].detail, 'Not recorded');
  assert.deepEqual(schoolAnalysisCharts(school({ Learners: 0, Classes: null, Terms: null })), []);
});

test("Chart.js configuration: the chart's axis, stacking, scale, unit and colours", () => {
  const { subjects, grades: spread, movers } = byKey(classAnalysisCharts(jhs()));
  const bars = chartConfig(subjects);
  assert.equal(bars.type, 'bar');
  assert.equal(bars.options.indexAxis, 'y');
  assert.equal(bars.options.scales.x.max, 100, 'the value axis runs across');
  assert.equal(bars.options.scales.y.max, undefined);
  assert.deepEqual(bars.data.labels, subjects.labels);
  assert.deepEqual(
    bars.data.datasets.map((d) => [d.label, d.backgroundColor]),
    [
      ['2025-2026 Term 1', DEFAULT_THEME.brand],
      ['2024/2025 Third Term', DEFAULT_THEME.previous],
    ],
  );
  assert.equal(bars.options.plugins.legend.display, true);

  const stacked = chartConfig(spread);
  assert.ok(stacked.options.scales.x.stacked && stacked.options.scales.y.stacked);
  const fills = stacked.data.datasets.map((d) => d.backgroundColor);
  assert.equal(fills[0], 'rgb(26, 132, 85)', 'the best grade green');
  assert.equal(fills[8], 'rgb(194, 56, 56)', 'the worst red');
  assert.equal(fills[9], '#b8c0cf', '"No grade" grey');
  assert.equal(new Set(fills).size, fills.length);

  assert.deepEqual(chartConfig(movers).data.datasets[0].backgroundColor, [DEFAULT_THEME.positive, DEFAULT_THEME.danger]);
  assert.equal(chartConfig(movers).options.plugins.legend.display, false);

  const { attendance, terms } = byKey(schoolAnalysisCharts(school()));
  const rate = chartConfig(attendance);
  assert.equal(rate.options.indexAxis, 'x');
  assert.equal(rate.options.scales.y.max, 100);
  assert.equal(rate.options.scales.y.ticks.callback(80), '80%');
  assert.equal(rate.options.plugins.tooltip.callbacks.label({ dataset: { label: 'Attendance by class' }, formattedValue: '91.5' }), 'Attendance by class: 91.5%');
  assert.equal(chartConfig(terms).type, 'line');
  assert.equal(chartConfig(terms).options.scales.y.ticks.callback(60), '60');
});

test('the cards and figures escape every outside text, and keep the chart named by its sentence', () => {
  const odd = 'Maths & "Further" <Science>';
  const a = jhs({ Subjects: [subject(odd, { Learners: 4, Average: 68.4, Highest: 91, Lowest: 40.5, Grades: grades([4]) })] });
  const html = classAnalysisCharts(a)
    .map((chart, i) => chartCardMarkup(chart, i))
    .join('');
  assert.ok(!html.includes('<b>') && !html.includes('<Science>'), 'no outside markup gets through');
  assert.ok(html.includes('<th scope="row">Maths &amp; &quot;Further&quot; &lt;Science&gt;</th>'));
  assert.ok(html.includes('<th scope="row">Kwame &lt;b&gt;Boateng&lt;/b&gt;</th>'));
  assert.ok(
    html.includes(
      'role="img" aria-label="Kwame &lt;b&gt;Boateng&lt;/b&gt; rose most, up 7.7 to 66.1; Abena Owusu fell most, down 6.2 to 48."',
    ),
  );
  assert.equal(html.match(/<canvas /g).length, 6);
  assert.deepEqual([...html.matchAll(/data-chart="(\d+)"/g)].map((m) => m[1]), ['0', '1', '2', '3', '4', '5']);
  assert.equal(html.match(/<caption>/g).length, 6);
  assert.ok(html.includes('<th scope="col">Last Term</th>'));

  const facts = factsMarkup([{ label: 'Learners', value: '4', detail: '<i>2 girls</i> & 2 boys' }]);
  assert.equal(
    facts,
    '<dl class="an-facts"><div class="an-fact"><dt>Learners</dt><dd><span class="an-value">4</span>' +
      '<span class="an-detail">&lt;i&gt;2 girls&lt;/i&gt; &amp; 2 boys</span></dd></div></dl>',
  );
});

// A document with a head that keeps the scripts added to it, each answering load or error when told.
function fakeDocument() {
  const scripts = [];
  const win = { getComputedStyle: () => ({ getPropertyValue: () => '' }) };
  const doc = {
    defaultView: win,
    documentElement: {},
    head: { append: (script) => scripts.push(script) },
    createElement(tag) {
      assert.equal(tag, 'script');
      const listeners = {};
      return {
        removed: false,
        addEventListener: (type, fn) => {
          listeners[type] = fn;
        },
        fire: (type) => listeners[type](),
        remove() {
          this.removed = true;
        },
      };
    },
  };
  return { doc, win, scripts };
}

test('Chart.js is added to the page once, with the page look as its defaults; a failed load is tried again', async () => {
  const { loadCharts } = await import(`${CHARTS}?load`);
  const { doc, win, scripts } = fakeDocument();
  const first = loadCharts(doc);
  const second = loadCharts(doc);
  assert.equal(scripts.length, 1, 'one script for both');
  assert.equal(scripts[0].src, 'assets/chart.umd.min.js');
  win.Chart = { defaults: { font: {} } };
  scripts[0].fire('load');
  const [a, b] = await Promise.all([first, second]);
  assert.equal(a, win.Chart);
  assert.equal(b, win.Chart);
  assert.equal(await loadCharts(doc), win.Chart);
  assert.equal(scripts.length, 1);
  const { defaults } = win.Chart;
  assert.deepEqual([defaults.animation, defaults.responsive, defaults.maintainAspectRatio], [false, true, false]);
  assert.match(defaults.font.family, /^"Segoe UI"/);
  assert.equal(defaults.color, DEFAULT_THEME.muted);

  const failing = await import(`${CHARTS}?fail`);
  const other = fakeDocument();
  const failed = failing.loadCharts(other.doc);
  other.scripts[0].fire('error');
  await assert.rejects(failed, { message: 'the charts could not be loaded' });
  assert.ok(other.scripts[0].removed);
  const again = failing.loadCharts(other.doc);
  assert.equal(other.scripts.length, 2, 'the next call tries again');
  other.win.Chart = { defaults: { font: {} } };
  other.scripts[1].fire('load');
  assert.equal(await again, other.win.Chart);
});

test('the band charts sit two to a row; one left without a partner takes the row', () => {
  const cases = [
    { keys: ['subjects', 'grades', 'averages', 'aggregates', 'attendance', 'movers'], wide: [true, true, false, false, true, true] },
    { keys: ['subjects', 'grades', 'averages', 'attendance', 'movers'], wide: [true, true, false, false, true] },
    { keys: ['subjects', 'grades', 'averages'], wide: [true, true, true] },
    { keys: ['classes', 'attendance', 'coverage', 'terms'], wide: [true, false, false, true] },
    { keys: ['classes', 'coverage', 'terms'], wide: [true, true, true] },
  ];
  for (const c of cases) assert.deepEqual(wideCards(c.keys.map((key) => ({ key }))), c.wide, c.keys.join(' '));
  assert.match(chartCardMarkup(byKey(classAnalysisCharts(jhs())).averages, 2, true), /class="panel an-card an-card--wide"/);
});
