// Load over browser mode: many clients at once, each on its own keep-alive
// connection as a browser tab would be, mixing report cards, class summaries,
// term-record saves and score previews, with one class PDF export at a time. Every
// answer is checked as it comes; afterwards each saver's last values must be the
// stored ones, every summary whole and the database sound. Used by the short run in
// load.test.mjs and by bench/load.mjs.
import { readFile } from 'node:fs/promises';
import http from 'node:http';
import path from 'node:path';

import { DB_FILE, sqliteText } from './program.mjs';
import { attendanceSheet, jhsSubjects, learners, mark, scoreSheet, setUpSchool } from './school.mjs';

export const OPERATIONS = ['GetReportCard', 'GetClassSummary', 'SaveStudentTermMeta', 'PreviewImport', 'GenerateClassReportCardsPDF'];
// How often each client picks each operation; an export picked while another runs becomes a report card.
const WEIGHTS = { GetReportCard: 35, GetClassSummary: 20, SaveStudentTermMeta: 30, PreviewImport: 10, GenerateClassReportCardsPDF: 5 };
const ANSWER_TIMEOUT_MS = 60_000;

/**
 * A school of `classes` JHS classes of `size` learners, every JHS subject's scores
 * and the attendance imported. Resolves with { classes: [{ name, ids, sheet }],
 * subjects } (sheet: the class's Mathematics sheet, for previews).
 */
export async function prepareLoadSchool(call, { classes = 4, size = 60 } = {}) {
  const names = Array.from({ length: classes }, (_, c) => `JHS ${1 + (c % 3)}${'ABCDEFGH'[Math.floor(c / 3)]}`);
  const subjects = jhsSubjects(await setUpSchool(call, names));
  const school = { classes: [], subjects };
  for (const [c, name] of names.entries()) {
    const group = learners(`L${c}`, size);
    let sheet = '';
    for (const [s, subject] of subjects.entries()) {
      const text = scoreSheet(group.map((l, i) => ({ ...l, classScore: mark(i + s * 3 + c, 40), examScore: mark(i * 5 + s + c, 60) })));
      await call('CommitImport', text, name, subject, `Teacher ${c + 1}`, true);
      if (subject === 'Mathematics') sheet = text;
    }
    await call('CommitAttendanceImport', attendanceSheet(group.map((l, i) => ({ id: l.id, present: 50 + (i % 15), days: 64 }))));
    school.classes.push({ name, ids: group.map((l) => l.id), sheet });
  }
  return school;
}

/** One client: calls over its own keep-alive connection, one at a time. */
function connect(origin, token) {
  const agent = new http.Agent({ keepAlive: true, maxSockets: 1 });
  const { hostname, port } = new URL(origin);
  const headers = { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' };
  function call(name, args) {
    return new Promise((resolve, reject) => {
      const body = JSON.stringify(args);
      const req = http.request(
        { agent, hostname, port, method: 'POST', path: `/api/call/${name}`, headers: { ...headers, 'Content-Length': Buffer.byteLength(body) } },
        (res) => {
          const chunks = [];
          res.on('data', (d) => chunks.push(d));
          res.on('end', () => {
            try {
              const answer = JSON.parse(Buffer.concat(chunks).toString('utf8'));
              if (res.statusCode === 200) resolve(answer);
              else reject(new Error(`${name}: ${answer?.error ?? res.statusCode}`));
            } catch (err) {
              reject(new Error(`${name}: unreadable answer (${res.statusCode}): ${err.message}`));
            }
          });
          res.on('error', reject);
        },
      );
      req.setTimeout(ANSWER_TIMEOUT_MS, () => req.destroy(new Error(`${name}: no answer within ${ANSWER_TIMEOUT_MS / 1000} s`)));
      req.on('error', reject);
      req.end(body);
    });
  }
  return { call, close: () => agent.destroy() };
}

/** What is wrong with a class summary, or '' when it is whole. */
function summaryProblem(summary, cls, subjectCount) {
  if (!Array.isArray(summary) || summary.length !== cls.ids.length) return `${cls.name}: ${summary?.length} learners, not ${cls.ids.length}`;
  const ids = new Set(summary.map((s) => s.Student.ID));
  if (ids.size !== cls.ids.length || cls.ids.some((id) => !ids.has(id))) return `${cls.name}: not the class's learners`;
  for (const s of summary) {
    if (s.Subjects.length !== subjectCount) return `${cls.name}: ${s.Student.ID} has ${s.Subjects.length} subjects`;
    if (s.ClassSize !== cls.ids.length || s.Position < 1 || s.Position > cls.ids.length) {
      return `${cls.name}: ${s.Student.ID} placed ${s.Position} of ${s.ClassSize}`;
    }
  }
  return '';
}

const RATINGS = ['Excellent', 'Very Good', 'Good', 'Fair', 'Needs "care"', 'Ɛyɛ adeɛ'];

function termRecord(id, n) {
  return {
    StudentID: id,
    DaysPresent: n % 65,
    TotalSchoolDays: 64 + (n % 2),
    Conduct: RATINGS[n % 6],
    Attitude: RATINGS[(n + 1) % 6],
    Interest: `Interest ${n}`,
    ClassTeacherRemark: `Remark ${n} <b>&amp;</b>`,
    HeadteacherRemark: `Head ${n}`,
    PromotionStatus: n % 3 ? 'Promoted' : '',
  };
}

/** Whether stored holds every field of the saved record as saved. */
function holds(stored, record) {
  return Object.keys(record).every((k) => stored?.[k] === record[k]);
}

function percentile(sorted, p) {
  return sorted.length ? sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))] : NaN;
}

/**
 * Runs `clients` clients for `seconds` against the program at origin (its data
 * folder dataDir holding `school`). Resolves with { seconds, operations: { name: {
 * count, perSecond, p50, p99, max } }, errors, problems } — errors: failed or unanswered
 * calls; problems: answers or stored data that are wrong.
 */
export async function runLoad({ origin, token, dataDir, school, seconds, clients = 32 }) {
  const classOf = new Map(school.classes.flatMap((c) => c.ids.map((id) => [id, c])));
  const all = [...classOf.keys()];
  const latencies = Object.fromEntries(OPERATIONS.map((op) => [op, []]));
  const errors = [];
  const problems = [];
  const lastSaved = new Map();
  const exported = [];
  let exporting = false;
  const pick = (list) => list[Math.floor(Math.random() * list.length)];
  const total = Object.values(WEIGHTS).reduce((a, b) => a + b, 0);
  const chooseOperation = () => {
    let r = Math.random() * total;
    for (const op of OPERATIONS) if ((r -= WEIGHTS[op]) < 0) return op;
    return OPERATIONS[0];
  };

  // Each client saves only its own learners, so its last answered save must be what is stored.
  async function runClient(k, deadline) {
    const { call, close } = connect(origin, token);
    const own = all.filter((_, i) => i % clients === k);
    let n = k * 100_000;
    try {
      while (performance.now() < deadline) {
        let op = chooseOperation();
        if (op === 'GenerateClassReportCardsPDF' && exporting) op = 'GetReportCard';
        if (op === 'SaveStudentTermMeta' && own.length === 0) op = 'GetClassSummary';
        const started = performance.now();
        try {
          if (op === 'GetReportCard') {
            const id = pick(all);
            const card = await call(op, [id]);
            if (card.Summary.Student.ID !== id || card.Summary.Subjects.length !== school.subjects.length) {
              problems.push(`report card of ${id}: ${card.Summary.Student.ID} with ${card.Summary.Subjects.length} subjects`);
            }
          } else if (op === 'GetClassSummary') {
            const cls = pick(school.classes);
            const problem = summaryProblem(await call(op, [cls.name]), cls, school.subjects.length);
            if (problem) problems.push(`summary during the run: ${problem}`);
          } else if (op === 'SaveStudentTermMeta') {
            const record = termRecord(pick(own), (n += 1));
            await call(op, [record]);
            lastSaved.set(record.StudentID, record);
          } else if (op === 'PreviewImport') {
            const cls = pick(school.classes);
            const preview = await call(op, [cls.sheet, cls.name, 'Mathematics']);
            if (preview.ParseErrors !== null || preview.NewCount !== 0 || preview.ConflictCount !== cls.ids.length) {
              problems.push(`preview of ${cls.name}: ${JSON.stringify(preview).slice(0, 200)}`);
            }
          } else {
            exporting = true;
            try {
              const cls = pick(school.classes);
              exported.push(await call(op, [cls.name]));
            } finally {
              exporting = false;
            }
          }
          latencies[op].push(performance.now() - started);
        } catch (err) {
          errors.push(err.message);
        }
      }
    } finally {
      close();
    }
  }

  const start = performance.now();
  await Promise.all(Array.from({ length: clients }, (_, k) => runClient(k, start + seconds * 1000)));
  const elapsed = (performance.now() - start) / 1000;

  // Afterwards, on a connection of its own: what was saved last is stored, summaries are whole, the file is sound.
  const { call, close } = connect(origin, token);
  try {
    for (const [id, record] of lastSaved) {
      const stored = await call('GetStudentTermMeta', [id]);
      if (!holds(stored, record)) problems.push(`${id}: stored ${JSON.stringify(stored)}, last saved ${JSON.stringify(record)}`);
    }
    for (const cls of school.classes) {
      const summary = await call('GetClassSummary', [cls.name]);
      const problem = summaryProblem(summary, cls, school.subjects.length);
      if (problem) problems.push(`summary afterwards: ${problem}`);
      for (const s of summary) {
        const saved = lastSaved.get(s.Student.ID);
        if (saved && !holds(s.Meta, saved)) problems.push(`${s.Student.ID}: the summary shows another term record`);
      }
    }
  } finally {
    close();
  }
  for (const file of new Set(exported)) {
    if (path.dirname(file) !== path.join(dataDir, 'exports')) problems.push(`an export went to ${file}`);
    const bytes = await readFile(file);
    if (bytes.subarray(0, 5).toString() !== '%PDF-' || !bytes.subarray(-8).toString().includes('%%EOF')) {
      problems.push(`${file} is not a whole PDF`);
    }
  }
  const integrity = await sqliteText(path.join(dataDir, DB_FILE), 'PRAGMA integrity_check');
  if (integrity !== 'ok') problems.push(`integrity_check: ${integrity}`);

  const operations = {};
  for (const op of OPERATIONS) {
    const sorted = latencies[op].sort((a, b) => a - b);
    operations[op] = {
      count: sorted.length,
      perSecond: sorted.length / elapsed,
      p50: percentile(sorted, 50),
      p99: percentile(sorted, 99),
      max: sorted.at(-1) ?? NaN,
    };
  }
  return { seconds: elapsed, operations, errors, problems };
}

/** The figures as a table: one line per operation. */
export function loadTable({ seconds, operations }) {
  const rows = [['operation', 'calls', 'per s', 'p50 ms', 'p99 ms', 'max ms']];
  for (const [op, o] of Object.entries(operations)) {
    rows.push([op, o.count, o.perSecond.toFixed(1), o.p50.toFixed(1), o.p99.toFixed(1), o.max.toFixed(1)]);
  }
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => String(r[c]).length)));
  const lines = rows.map((r) => r.map((cell, c) => (c === 0 ? String(cell).padEnd(widths[c]) : String(cell).padStart(widths[c]))).join('  '));
  return [`${seconds.toFixed(1)} s`, ...lines].join('\n');
}
