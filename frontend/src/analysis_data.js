// The results analysis as the Analysis view shows it: from a ClassAnalysis or a
// SchoolAnalysis, the facts of its header and each chart's data, its one-sentence
// text alternative and the table beneath it. Texts here are unescaped; the view
// escapes them. No DOM use, so node can test it.
//
// A chart is { key, title, type ('bar' or 'line'), horizontal, stacked, max (the
// value axis's top, or null), unit ('' or '%'), tone ('series', 'graded' or 'sign'),
// labels, datasets: [{ label, data }], alt, table: { caption, head, rows }, note };
// a missing figure is null in the data and the dash in the table.

import { DASH } from './html.js';

// Numbers are shown as the service sent them, as elsewhere on the page.
const missing = (value) => value === null || value === undefined;
const num = (value) => (missing(value) ? DASH : String(value));
const percent = (value) => (missing(value) ? DASH : `${value}%`);
const signed = (value) => (value > 0 ? `+${value}` : String(value));
const list = (value) => value ?? [];
const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

/** "No marks for <class> in <term> yet: …": what the view says for a class without marks this term. */
export const noMarksText = (className, termKey) =>
  `No marks for ${className} in ${termKey} yet: import score sheets on the Import & Roster page.`;

/** The same for a school where no class has marks this term. */
export const noSchoolMarksText = (termKey) =>
  `No marks in any class for ${termKey} yet: import score sheets on the Import & Roster page.`;

// "A", "A and B", "A, B and C".
function names(items) {
  return items.length > 1 ? `${items.slice(0, -1).join(', ')} and ${items.at(-1)}` : (items[0] ?? '');
}

// A clause made a sentence: capital first, full stop last.
const sentence = (clause) => `${clause.charAt(0).toUpperCase()}${clause.slice(1)}.`;

// Among the items that have a value: how many, the highest and lowest values, and the items at each.
function extremes(items, value) {
  const known = items.filter((item) => !missing(value(item)));
  if (known.length === 0) return null;
  const hi = Math.max(...known.map(value));
  const lo = Math.min(...known.map(value));
  const at = (v) => known.filter((item) => value(item) === v);
  return { count: known.length, hi, lo, top: at(hi), bottom: at(lo) };
}

// "<A> has the highest <what>, <x>; <B> the lowest, <y>." over named figures (kind: what
// the items are, plural), equals named together; none when no item has a figure.
function highestLowest(items, kind, name, value, what, show, none) {
  const found = extremes(items, value);
  if (!found) return none;
  const { count, hi, lo, top, bottom } = found;
  if (count === 1) return `The ${what} in ${name(top[0])} is ${show(hi)}.`;
  if (hi === lo) return `The ${count} ${kind} have the same ${what}, ${show(hi)}.`;
  const verb = top.length > 1 ? 'have' : 'has';
  return `${names(top.map(name))} ${verb} the highest ${what}, ${show(hi)}; ${names(bottom.map(name))} the lowest, ${show(lo)}.`;
}

// The clause naming the band or bands that hold most of total learners: what(labels, verb)
// ends it; none when no band holds anyone.
function largestBand(counts, total, what, none) {
  const found = extremes(counts, (c) => c.Learners);
  if (!found || found.hi === 0) return none;
  const labels = names(found.top.map((c) => c.Label));
  if (found.top.length === 1) return `the largest group, ${found.hi} of ${total} learners, ${what(labels, 'has')}`;
  return `the largest groups, ${plural(found.hi, 'learner', 'learners')} each, ${what(labels, 'have')}`;
}

function bandChart({ key, title, caption, column, counts, alt }) {
  return {
    key,
    title,
    type: 'bar',
    horizontal: false,
    stacked: false,
    max: null,
    unit: '',
    tone: 'series',
    labels: counts.map((c) => c.Label),
    datasets: [{ label: 'Learners', data: counts.map((c) => c.Learners) }],
    alt,
    table: { caption, head: [column, 'Learners'], rows: counts.map((c) => [c.Label, String(c.Learners)]) },
    note: '',
  };
}

// The subjects someone has marks in: the charts leave the others out, which would be empty rows.
const markedSubjects = (a) => list(a.Subjects).filter((s) => s.Learners > 0);

function subjectChart(a) {
  // The table lists every subject of the level, so one still without marks shows as such.
  const subjects = list(a.Subjects);
  const marked = markedSubjects(a);
  const previous = a.PreviousTerm ? a.PreviousTerm.Key : '';
  const sexes = a.Girls > 0 || a.Boys > 0;
  const average = (s) => (s.Learners > 0 ? s.Average : null);
  const datasets = [{ label: previous ? a.Term.Key : 'Average', data: marked.map(average) }];
  if (previous) datasets.push({ label: previous, data: marked.map((s) => s.PreviousAverage ?? null) });
  const head = ['Subject', 'Learners', 'Average', 'Highest', 'Lowest'];
  if (previous) head.push('Last Term');
  if (sexes) head.push('Girls Avg', 'Boys Avg');
  const rows = subjects.map((s) => {
    const marked = s.Learners > 0;
    const row = [s.Subject, String(s.Learners), num(average(s)), num(marked ? s.Highest : null), num(marked ? s.Lowest : null)];
    if (previous) row.push(num(s.PreviousAverage));
    if (sexes) row.push(num(s.GirlsAverage), num(s.BoysAverage));
    return row;
  });
  return {
    key: 'subjects',
    title: 'Subject averages',
    type: 'bar',
    horizontal: true,
    stacked: false,
    max: 100,
    unit: '',
    tone: 'series',
    labels: marked.map((s) => s.Subject),
    datasets,
    alt: highestLowest(marked, 'subjects', (s) => s.Subject, average, 'average', num, 'No subject has marks yet.'),
    table: {
      caption: previous
        ? `Average of subject totals in ${a.Term.Key}, beside ${previous}`
        : `Average of subject totals in ${a.Term.Key}`,
      head,
      rows,
    },
    note: '',
  };
}

function gradeChart(a) {
  const subjects = markedSubjects(a);
  // Every grade in the order the subjects list them ("No grade" only where some subject has one).
  const grades = [];
  for (const s of subjects) for (const g of list(s.Grades)) if (!grades.includes(g.Label)) grades.push(g.Label);
  const count = (s, grade) => list(s.Grades).find((g) => g.Label === grade)?.Learners ?? 0;
  const totals = grades.map((grade) => ({ Label: grade, Learners: subjects.reduce((n, s) => n + count(s, grade), 0) }));
  return {
    key: 'grades',
    title: 'Grades per subject',
    type: 'bar',
    horizontal: true,
    stacked: true,
    max: null,
    unit: '',
    tone: 'graded',
    labels: subjects.map((s) => s.Subject),
    datasets: grades.map((grade) => ({ label: grade, data: subjects.map((s) => count(s, grade)) })),
    alt: gradesText(totals),
    table: {
      caption: `Learners per grade in each subject (${a.GradingSystem})`,
      head: ['Subject', ...grades],
      rows: subjects.map((s) => [s.Subject, ...grades.map((grade) => String(count(s, grade)))]),
    },
    note: '',
  };
}

// The most common grade or grades over all subject results, and how many have the best.
function gradesText(totals) {
  const results = totals.reduce((n, t) => n + t.Learners, 0);
  if (results === 0) return 'No subject has grades yet.';
  const common = extremes(totals, (t) => t.Learners);
  const commonText =
    common.top.length === 1
      ? `The most common grade is ${common.top[0].Label}, in ${common.hi} of ${results} subject results`
      : `The most common grades are ${names(common.top.map((t) => t.Label))}, in ${common.hi} of ${results} subject results each`;
  const [best] = totals;
  return `${commonText}; ${plural(best.Learners, 'result is', 'results are')} at the best grade, ${best.Label}.`;
}

function moverChart(a) {
  const movers = [...list(a.Risers), ...list(a.Fallers)];
  const previous = a.PreviousTerm.Key;
  const [riser] = list(a.Risers);
  const [faller] = list(a.Fallers);
  const rose = riser ? `${riser.Name} rose most, up ${riser.AverageChange} to ${riser.Average}` : 'Nobody rose';
  const fell = faller ? `${faller.Name} fell most, down ${-faller.AverageChange} to ${faller.Average}` : 'nobody fell';
  return {
    key: 'movers',
    title: 'Risers and fallers',
    type: 'bar',
    horizontal: true,
    stacked: false,
    max: null,
    unit: '',
    tone: 'sign',
    labels: movers.map((m) => m.Name),
    datasets: [{ label: 'Change in average', data: movers.map((m) => m.AverageChange) }],
    alt: `${rose}; ${fell}.`,
    table: {
      caption: `Largest changes in overall average since ${previous}`,
      head: ['Learner', 'Average', 'Change', 'Position', 'Places'],
      rows: movers.map((m) => [
        m.Name,
        `${m.PreviousAverage} → ${m.Average}`,
        signed(m.AverageChange),
        `${m.PreviousPosition} → ${m.Position}`,
        signed(m.PositionChange),
      ]),
    },
    note: a.NewLearners > 0 ? `${plural(a.NewLearners, 'learner', 'learners')} had no results in ${previous}.` : '',
  };
}

/**
 * The charts of a class's analysis, in the order the view shows them: subject
 * averages (beside last term's when a previous term is on file), grades per
 * subject, overall-average bands, aggregate bands (when there are any), attendance
 * bands (when some learner's days are recorded) and the risers and fallers (when
 * some learner had results last term). None for a class without marks.
 */
export function classAnalysisCharts(a) {
  if (!a || !(a.Learners > 0)) return [];
  const learners = a.Learners;
  const charts = [subjectChart(a), gradeChart(a)];
  charts.push(
    bandChart({
      key: 'averages',
      title: 'Overall averages',
      caption: 'Learners per band of overall average',
      column: 'Overall Average',
      counts: list(a.Averages),
      alt: sentence(
        largestBand(list(a.Averages), learners, (labels, has) => `${has} an overall average of ${labels}`, 'no learner has an overall average yet'),
      ),
    }),
  );
  const aggregates = list(a.Aggregates);
  if (aggregates.length > 0) {
    charts.push(
      bandChart({
        key: 'aggregates',
        title: 'Aggregates',
        caption: 'Learners per band of aggregate, best first',
        column: 'Aggregate',
        counts: aggregates,
        alt: sentence(
          largestBand(aggregates, learners, (labels, has) => `${has} an aggregate of ${labels}`, 'no learner has an aggregate yet'),
        ),
      }),
    );
  }
  if (a.AttendanceRecorded > 0) {
    const bands = list(a.AttendanceBands);
    charts.push(
      bandChart({
        key: 'attendance',
        title: 'Attendance',
        caption: `Learners per band of their attendance rate (${plural(a.AttendanceRecorded, 'learner', 'learners')} with days recorded)`,
        column: 'Attendance',
        counts: bands,
        alt: sentence(
          [
            `the class attended ${percent(a.AttendanceRate)} of school days`,
            largestBand(bands, a.AttendanceRecorded, (labels) => `attended ${labels}`, ''),
          ]
            .filter(Boolean)
            .join('; '),
        ),
      }),
    );
  }
  if (a.PreviousTerm && list(a.Risers).length + list(a.Fallers).length > 0) charts.push(moverChart(a));
  return charts;
}

/** The class analysis's header: { label, value, detail } figures, details "" where there is nothing to add. */
export function classFacts(a) {
  const sexes = [];
  if (a.Girls > 0) sexes.push(plural(a.Girls, 'girl', 'girls'));
  if (a.Boys > 0) sexes.push(plural(a.Boys, 'boy', 'boys'));
  const facts = [
    { label: 'Learners', value: String(a.Learners), detail: sexes.join(', ') },
    {
      label: 'Class average',
      value: num(a.Average),
      detail: missing(a.PreviousAverage) ? '' : `Last term ${a.PreviousAverage}`,
    },
  ];
  if (a.Girls > 0) facts.push({ label: "Girls' average", value: num(a.GirlsAverage), detail: '' });
  if (a.Boys > 0) facts.push({ label: "Boys' average", value: num(a.BoysAverage), detail: '' });
  facts.push({
    label: 'Attendance',
    value: percent(a.AttendanceRate),
    detail: a.AttendanceRecorded > 0 ? `${a.AttendanceRecorded} of ${a.Learners} recorded` : 'Not recorded',
  });
  return facts;
}

// One bar per class, the figure null for a class without learners.
function classBarChart(s, { key, title, caption, unit, max, value, head, row, alt }) {
  const classes = list(s.Classes);
  return {
    key,
    title,
    type: 'bar',
    horizontal: false,
    stacked: false,
    max,
    unit,
    tone: 'series',
    labels: classes.map((c) => c.Class),
    datasets: [{ label: title, data: classes.map((c) => (c.Learners > 0 ? (value(c) ?? null) : null)) }],
    alt,
    table: { caption, head, rows: classes.map(row) },
    note: '',
  };
}

/**
 * The charts of the whole school's analysis: class averages, attendance per class
 * (when some class has days recorded), the share of learners with every subject
 * marked, and the school's average term by term.
 */
export function schoolAnalysisCharts(s) {
  if (!s || !(s.Learners > 0)) return [];
  const classes = list(s.Classes);
  const marked = classes.filter((c) => c.Learners > 0);
  const name = (c) => c.Class;
  const charts = [
    classBarChart(s, {
      key: 'classes',
      title: 'Class averages',
      caption: `Mean of the learners' overall averages in ${s.Term.Key}`,
      unit: '',
      max: 100,
      value: (c) => c.Average,
      head: ['Class', 'Level', 'Learners', 'Average'],
      row: (c) => [c.Class, c.Level || DASH, String(c.Learners), c.Learners > 0 ? num(c.Average) : DASH],
      alt: highestLowest(marked, 'classes', name, (c) => c.Average, 'average', num, ''),
    }),
  ];
  if (classes.some((c) => !missing(c.AttendanceRate))) {
    charts.push(
      classBarChart(s, {
        key: 'attendance',
        title: 'Attendance by class',
        caption: 'Days present over days open, per class',
        unit: '%',
        max: 100,
        value: (c) => c.AttendanceRate,
        head: ['Class', 'Attendance'],
        row: (c) => [c.Class, percent(c.AttendanceRate)],
        alt: highestLowest(marked, 'classes', name, (c) => c.AttendanceRate, 'attendance', percent, ''),
      }),
    );
  }
  charts.push(
    classBarChart(s, {
      key: 'coverage',
      title: 'Every subject marked',
      caption: 'Learners with marks in every subject of their level',
      unit: '%',
      max: 100,
      value: (c) => c.CoveredShare,
      head: ['Class', 'Learners', 'Every Subject', 'Share'],
      row: (c) => [c.Class, String(c.Learners), String(c.FullyCovered), c.Learners > 0 ? percent(c.CoveredShare) : DASH],
      alt: highestLowest(marked, 'classes', name, (c) => c.CoveredShare, 'share with every subject marked', percent, ''),
    }),
  );
  const terms = list(s.Terms);
  const first = terms[0];
  const last = terms.at(-1);
  charts.push({
    key: 'terms',
    title: 'School average by term',
    type: 'line',
    horizontal: false,
    stacked: false,
    max: 100,
    unit: '',
    tone: 'series',
    // Year over term name: two short lines under each point rather than one long one.
    labels: terms.map((t) => [t.AcademicYear, t.Label]),
    datasets: [{ label: 'School average', data: terms.map((t) => t.Average) }],
    alt:
      terms.length > 1
        ? `The school's average went from ${first.Average} in ${first.TermKey} to ${last.Average} in ${last.TermKey}.`
        : `The school's average in ${s.Term.Key} is ${num(s.Average)}.`,
    table: {
      caption: "Mean of every learner's overall average, term by term",
      head: ['Term', 'Learners', 'Average'],
      rows: terms.map((t) => [t.TermKey, String(t.Learners), num(t.Average)]),
    },
    note: '',
  });
  return charts;
}

/** The whole school's header figures, as classFacts gives a class's. */
export function schoolFacts(s) {
  const marked = list(s.Classes).filter((c) => c.Learners > 0).length;
  return [
    { label: 'Learners', value: String(s.Learners), detail: plural(marked, 'class with marks', 'classes with marks') },
    { label: 'School average', value: num(s.Average), detail: '' },
    { label: 'Attendance', value: percent(s.AttendanceRate), detail: missing(s.AttendanceRate) ? 'Not recorded' : '' },
  ];
}
