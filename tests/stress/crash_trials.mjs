// Crash trials: the real program in browser mode begins one large write and is killed
// with SIGKILL at a random moment; started again on the same folder it must come up,
// and the sqlite3 tool must find the database sound (integrity_check ok, no broken
// reference) with the write stored whole or not at all, row by row against what was
// sent, and everything else as it was. A write answered as saved before the kill must
// be there whole.
//
//   node tests/stress/crash_trials.mjs [--trials N] [--kinds scores,settings,...]
//
// (RURO_BIN picks the program, default build/asan/radaruv-ruro.) Each kind's data
// folder is prepared once and copied for every trial; the write is timed once
// un-killed, and the kills land uniformly over 0 to 1.2 times that.
import { cp, mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';

import { DB_FILE, sqliteRows, sqliteText, startProgram } from './program.mjs';
import {
  TERM_KEY,
  attendanceSheet,
  classInfo,
  learners,
  mark,
  scoreSheet,
  setUpSchool,
} from './school.mjs';

// Every table of the database, with the key that names a row. Ids the program draws
// from a counter are left out: a settings save replaces its bands under new ones.
const TABLES = {
  settings: { key: (r) => r.id },
  score_bands: { key: (r) => `${r.kind}/${r.sort_order}`, drop: ['id'] },
  stanine_bands: { key: (r) => r.sort_order, drop: ['id'] },
  subjects: { key: (r) => `${r.level}/${r.name}` },
  classes: { key: (r) => r.name },
  terms: { key: (r) => r.key },
  students: { key: (r) => r.id },
  score_records: { key: (r) => `${r.student_id}/${r.subject}/${r.term_key}`, drop: ['id'] },
  student_term_meta: { key: (r) => `${r.student_id}/${r.term_key}` },
  change_log: { key: (r) => r.id },
};

// A value the program chooses as it writes (a commit's time): any value matches, as
// long as every row of the write has the same one.
export const CHOSEN = Symbol('chosen by the program');

/** A state with every table empty. */
export function emptySnapshot() {
  return Object.fromEntries(Object.keys(TABLES).map((t) => [t, new Map()]));
}

/** Every table's rows, keyed as TABLES says. Fails on a table it does not know. */
export async function snapshot(dbPath) {
  const names = (await sqliteRows(dbPath, "SELECT name FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'"))
    .map((r) => r.name)
    .sort();
  const known = Object.keys(TABLES).sort();
  if (names.join() !== known.join()) throw new Error(`the database's tables ${names} are not the known ${known}`);
  const snap = emptySnapshot();
  for (const [table, { key, drop = [] }] of Object.entries(TABLES)) {
    for (const row of await sqliteRows(dbPath, `SELECT * FROM ${table}`)) {
      for (const column of drop) delete row[column];
      snap[table].set(String(key(row)), row);
    }
  }
  return snap;
}

export function copySnapshot(snap) {
  return Object.fromEntries(Object.entries(snap).map(([t, rows]) => [t, new Map([...rows].map(([k, r]) => [k, { ...r }]))]));
}

function rowMatches(actual, want, chosen) {
  for (const column of new Set([...Object.keys(actual), ...Object.keys(want)])) {
    if (want[column] === CHOSEN) {
      if (!chosen.has(column)) chosen.set(column, actual[column]);
      if (chosen.get(column) !== actual[column]) return false;
    } else if (actual[column] !== want[column]) {
      return false;
    }
  }
  return true;
}

/** The rows where now differs from want: { count, first: a few of them described }. */
function differences(now, want) {
  const chosen = new Map();
  const first = [];
  let count = 0;
  const note = (text) => {
    count += 1;
    if (first.length < 3) first.push(text);
  };
  for (const table of Object.keys(TABLES)) {
    const have = now[table];
    const need = want[table];
    for (const [key, row] of need) {
      const got = have.get(key);
      if (!got) note(`${table} ${key} missing`);
      else if (!rowMatches(got, row, chosen)) note(`${table} ${key} is ${JSON.stringify(got)}`);
    }
    for (const key of have.keys()) if (!need.has(key)) note(`${table} ${key} should not be there`);
  }
  return { count, first };
}

/**
 * Whether now is the state before the write ('absent'), after the whole write
 * ('whole') or anything else ('failure', with the first rows that show it). A write
 * answered as saved must be whole.
 */
export function classify(now, before, after, saved = false) {
  const whole = differences(now, after);
  if (whole.count === 0) return { outcome: 'whole' };
  if (saved) return { outcome: 'failure', detail: `answered as saved, but after the kill: ${whole.first.join('; ')}` };
  const absent = differences(now, before);
  if (absent.count === 0) return { outcome: 'absent' };
  return {
    outcome: 'failure',
    detail:
      `part of the write: ${absent.count} rows differ from before (${absent.first.join('; ')}), ` +
      `${whole.count} from the whole write (${whole.first.join('; ')})`,
  };
}

function metaRow(snap, id) {
  return (
    snap.student_term_meta.get(`${id}/${TERM_KEY}`) ?? {
      student_id: id,
      term_key: TERM_KEY,
      days_present: 0,
      total_school_days: 0,
      conduct: '',
      attitude: '',
      interest: '',
      class_teacher_remark: '',
      headteacher_remark: '',
      promotion_status: '',
    }
  );
}

function setMeta(snap, id, changes) {
  snap.student_term_meta.set(`${id}/${TERM_KEY}`, { ...metaRow(snap, id), ...changes });
}

const RATINGS = ['Excellent', 'Very Good', 'Good', 'Fair', 'Hardworking', 'Respectful', 'Quiet', 'Curious'];

function ratings(i, shift) {
  return { Conduct: RATINGS[(i + shift) % 8], Attitude: RATINGS[(i + shift + 3) % 8], Interest: `Interest ${(i + shift) % 13}` };
}

/** Learners of a class with a score sheet's marks, imported for a subject. */
async function importLearners(call, group, count, className, subject = 'Mathematics') {
  const rows = learners(group, count).map((l, i) => ({ ...l, classScore: mark(i, 40), examScore: mark(i + 1, 60) }));
  await call('CommitImport', scoreSheet(rows), className, subject, 'Prep', true);
  return rows;
}

function resolvePromotion(status) {
  if (status === 'Promoted' || status === 'Conditional Promotion') return 'Promote';
  if (status === 'Repeated') return 'Repeat';
  return 'Skip';
}

/**
 * The writes on trial. prepare(call) sets up the data folder and returns what the
 * write sends; send(program, sent) makes the write and resolves with its raw answer;
 * apply(snapshot, sent) turns the state before into the state after a whole write.
 */
export const KINDS = {
  scores: {
    label: 'score commit, 3,000 rows (CommitImport)',
    async prepare(call) {
      await setUpSchool(call, ['JHS 1', 'JHS 2']);
      // Half the sheet's learners already have the subject's scores: the write replaces those and adds the rest.
      const existing = await importLearners(call, 'JHS1', 1500, 'JHS 1');
      await call('CommitImport', scoreSheet(existing.slice(0, 300)), 'JHS 1', 'English Language', 'Prep', true);
      return learners('JHS1', 3000).map((l, i) => ({ id: l.id, name: `${l.name} Renamed`, classScore: mark(i + 5, 40), examScore: mark(i + 9, 60) }));
    },
    send: (program, rows) => program.post('CommitImport', [scoreSheet(rows), 'JHS 1', 'Mathematics', 'Trial', true]),
    apply(snap, rows) {
      for (const r of rows) {
        const student = snap.students.get(r.id) ?? {
          id: r.id,
          sex: '',
          age: 0,
          house_section: '',
          photo_path: '',
          left_kind: '',
          left_date: '',
          left_after_term: '',
        };
        snap.students.set(r.id, { ...student, name: r.name, class: 'JHS 1' });
        snap.score_records.set(`${r.id}/Mathematics/${TERM_KEY}`, {
          student_id: r.id,
          class: 'JHS 1',
          subject: 'Mathematics',
          term_key: TERM_KEY,
          class_score: r.classScore,
          exam_score: r.examScore,
          imported_by: 'Trial',
          imported_at: CHOSEN,
          source: 'sheet',
        });
      }
    },
  },

  attendance: {
    label: 'attendance commit, 2,000 learners (CommitAttendanceImport)',
    async prepare(call) {
      await setUpSchool(call, ['JHS 1']);
      const all = await importLearners(call, 'JHS1', 2000, 'JHS 1');
      await call('CommitAttendanceImport', attendanceSheet(all.slice(0, 1000).map((l, i) => ({ id: l.id, present: i % 60, days: 64 }))));
      await call('BulkSaveDisposition', all.slice(0, 300).map((l, i) => ({ StudentID: l.id, ...ratings(i, 0) })));
      return all.map((l, i) => ({ id: l.id, present: (i * 3) % 63, days: 62 }));
    },
    send: (program, rows) => program.post('CommitAttendanceImport', [attendanceSheet(rows)]),
    apply(snap, rows) {
      for (const r of rows) setMeta(snap, r.id, { days_present: r.present, total_school_days: r.days });
    },
  },

  settings: {
    label: 'settings save, 50 classes (SaveSettings)',
    async prepare(call) {
      const names = Array.from({ length: 10 }, (_, i) => `JHS ${1 + Math.floor(i / 4)}${'ABCD'[i % 4]}`);
      const saved = await setUpSchool(call, names);
      await importLearners(call, 'JHS1', 100, names[0]);
      const sent = structuredClone(saved);
      sent.School.Name = 'Asempa Methodist Basic School';
      sent.School.Motto = 'Knowledge, Discipline and Service';
      sent.PromotionMinAverage = 45;
      sent.FixedBands[0].Remark = 'Outstanding';
      sent.Classes = Array.from({ length: 50 }, (_, i) => classInfo(`Class ${i + 1}`, `Teacher ${50 - i}`));
      return sent;
    },
    send: (program, sent) => program.post('SaveSettings', [sent]),
    apply(snap, sent) {
      Object.assign(snap.settings.get('1'), {
        school_name: sent.School.Name,
        motto: sent.School.Motto,
        promotion_min_average: sent.PromotionMinAverage,
      });
      snap.score_bands.get('fixed/0').remark = sent.FixedBands[0].Remark;
      snap.classes.clear();
      sent.Classes.forEach((c, i) =>
        snap.classes.set(c.Name, {
          name: c.Name,
          level: c.Level,
          class_teacher_name: c.ClassTeacherName,
          class_teacher_signature_path: c.ClassTeacherSignaturePath,
          sort_order: i,
        }),
      );
    },
  },

  promotion: {
    label: 'promotion, 1,000 learners (CommitPromotion)',
    async prepare(call) {
      const from = ['JHS 1A', 'JHS 1B', 'JHS 1C', 'JHS 1D'];
      const to = ['JHS 2A', 'JHS 2B', 'JHS 2C', 'JHS 2D'];
      await setUpSchool(call, [...from, ...to]);
      const statuses = new Map();
      for (const [c, className] of from.entries()) {
        const rows = await importLearners(call, `P${c}`, 250, className);
        rows.forEach((l, i) => {
          const n = c * 250 + i;
          statuses.set(l.id, n % 25 === 0 ? 'Repeated' : n % 25 === 1 ? '' : n % 2 ? 'Conditional Promotion' : 'Promoted');
        });
      }
      // The statuses are recorded the way the page records them, one learner at a time.
      const ids = [...statuses.keys()];
      // Four at a time: more connections at once than httplib's listen backlog (5) stall a second.
      for (let i = 0; i < ids.length; i += 4) {
        await Promise.all(
          ids.slice(i, i + 4).map((id) =>
            call('SaveStudentTermMeta', { StudentID: id, DaysPresent: 60, TotalSchoolDays: 64, PromotionStatus: statuses.get(id) }),
          ),
        );
      }
      const overrides = ids.filter((_, n) => n % 50 === 0 || n % 97 === 3).map((id, n) => ({ StudentID: id, Action: n % 2 ? 'Skip' : 'Promote' }));
      return { mappings: from.map((s, i) => ({ SourceClass: s, TargetClass: to[i] })), statuses: [...statuses], overrides };
    },
    send: (program, { mappings, overrides }) => program.post('CommitPromotion', [mappings, TERM_KEY, overrides]),
    apply(snap, { mappings, statuses, overrides }) {
      const target = new Map(mappings.map((m) => [m.SourceClass, m.TargetClass]));
      const chosen = new Map(overrides.map((o) => [o.StudentID, o.Action]));
      for (const [id, status] of statuses) {
        if ((chosen.get(id) ?? resolvePromotion(status)) !== 'Promote') continue;
        const student = snap.students.get(id);
        student.class = target.get(student.class);
      }
    },
  },

  disposition: {
    label: 'term records, 2,000 learners (BulkSaveDisposition)',
    async prepare(call) {
      await setUpSchool(call, ['JHS 1']);
      const all = await importLearners(call, 'JHS1', 2000, 'JHS 1');
      // A quarter has no term record yet: the write creates those.
      await call('CommitAttendanceImport', attendanceSheet(all.slice(0, 1500).map((l, i) => ({ id: l.id, present: i % 60, days: 64 }))));
      await call('BulkSaveDisposition', all.slice(0, 400).map((l, i) => ({ StudentID: l.id, ...ratings(i, 0) })));
      return all.map((l, i) => ({ StudentID: l.id, ...ratings(i, 5) }));
    },
    send: (program, records) => program.post('BulkSaveDisposition', [records]),
    apply(snap, records) {
      for (const r of records) setMeta(snap, r.StudentID, { conduct: r.Conduct, attitude: r.Attitude, interest: r.Interest });
    },
  },
};

/**
 * How many frames of an unfinished transaction the write-ahead log holds: the frames
 * of the log's current run after its last commit frame. More than 0 after a kill means
 * the kill caught a commit half written to disk, the case the log exists for.
 */
export async function uncommittedFrames(walPath) {
  const log = await readFile(walPath).catch(() => Buffer.alloc(0));
  if (log.length < 32) return 0;
  const pageSize = log.readUInt32BE(8);
  const salts = log.subarray(16, 24);
  let frames = 0;
  let committed = 0;
  for (let at = 32; at + 24 + pageSize <= log.length; at += 24 + pageSize) {
    if (!log.subarray(at + 8, at + 16).equals(salts)) break; // left from an earlier run of the log
    frames += 1;
    if (log.readUInt32BE(at + 4) !== 0) committed = frames;
  }
  return frames - committed;
}

async function freshFolder(name) {
  return mkdtemp(path.join(tmpdir(), `ruro-crash-${name}-`));
}

/** The database's own checks by the sqlite3 tool; a list of what is wrong. */
async function soundness(dbPath) {
  const problems = [];
  const integrity = await sqliteText(dbPath, 'PRAGMA integrity_check');
  if (integrity !== 'ok') problems.push(`integrity_check: ${integrity}`);
  const orphans = await sqliteText(dbPath, 'PRAGMA foreign_key_check');
  if (orphans !== '') problems.push(`foreign_key_check: ${orphans}`);
  return problems;
}

/**
 * Prepares a kind's data folder and times its write once, un-killed, on a copy.
 * Resolves with what the trials need; stopped programs only, so the template is one
 * closed database file.
 */
async function prepareKind(name) {
  const kind = KINDS[name];
  const template = await freshFolder(`${name}-template`);
  const dir = await freshFolder(`${name}-calibration`);
  const started = performance.now();
  let program;
  try {
    program = await startProgram(template);
    const sent = await kind.prepare(program.call);
    await program.stop();
    const before = await snapshot(path.join(template, DB_FILE));
    const after = copySnapshot(before);
    kind.apply(after, sent);

    // The calibration run also proves the expected state right: an un-killed write must match it.
    await cp(template, dir, { recursive: true });
    program = await startProgram(dir);
    const start = performance.now();
    const answer = await kind.send(program, sent);
    const writeMs = performance.now() - start;
    await program.stop();
    if (answer.status !== 200) throw new Error(`${name}: the write failed: ${answer.body?.error ?? answer.status}`);
    const whole = differences(await snapshot(path.join(dir, DB_FILE)), after);
    if (whole.count > 0) throw new Error(`${name}: the un-killed write does not give the expected state: ${whole.first.join('; ')}`);
    return { name, kind, template, sent, before, after, writeMs, prepareMs: performance.now() - started };
  } catch (err) {
    await rm(template, { recursive: true, force: true });
    throw err;
  } finally {
    await program?.kill();
    await rm(dir, { recursive: true, force: true });
  }
}

/**
 * One trial: a copy of the prepared folder, the write begun, SIGKILL after delayMs,
 * a restart on the folder and the checks. Resolves with { outcome: 'whole' | 'absent'
 * | 'failure', detail, midCommit, dir } (the folder is kept on failure; midCommit:
 * the kill left part of a commit in the log).
 */
async function runTrial(prepared, delayMs) {
  const { kind, template, sent, before, after } = prepared;
  const dir = await freshFolder(prepared.name);
  const dbPath = path.join(dir, DB_FILE);
  await cp(template, dir, { recursive: true });
  const result = await (async () => {
    const program = await startProgram(dir);
    let killed = false;
    let saved = false;
    let refused = '';
    const answered = kind.send(program, sent).then(
      (a) => {
        if (killed) return;
        if (a.status === 200) saved = true;
        else refused = a.body?.error ?? String(a.status);
      },
      () => {}, // the connection dies with the program
    );
    await sleep(delayMs);
    killed = true;
    await program.kill();
    await answered;
    const midCommit = (await uncommittedFrames(`${dbPath}-wal`)) > 0;
    if (refused) return { outcome: 'failure', detail: `the write was refused before the kill: ${refused}`, midCommit };

    let again;
    try {
      again = await startProgram(dir);
      await again.call('CurrentTerm');
    } catch (err) {
      await again?.kill();
      return { outcome: 'failure', detail: `no restart after the kill: ${err.message}`, midCommit };
    }
    try {
      const problems = await soundness(dbPath);
      if (problems.length) return { outcome: 'failure', detail: problems.join('; ') };
      return { ...classify(await snapshot(dbPath), before, after, saved), midCommit };
    } finally {
      await again.stop();
    }
  })().catch((err) => ({ outcome: 'failure', detail: err.stack ?? String(err) }));
  if (result.outcome === 'failure') result.dir = dir;
  else await rm(dir, { recursive: true, force: true });
  return result;
}

/**
 * Runs trials of each named kind. log(text) hears of each kind's calibration and of
 * every failure. Resolves with one line per kind: { kind, label, writeMs, trials,
 * whole, absent, failures, midCommit (kills that caught a commit half written), details }.
 */
export async function crashTrials({ kinds = Object.keys(KINDS), trials = 25, log = () => {} } = {}) {
  const report = [];
  for (const name of kinds) {
    if (!KINDS[name]) throw new Error(`no such kind "${name}"; kinds: ${Object.keys(KINDS).join(', ')}`);
    const prepared = await prepareKind(name);
    log(`${name}: prepared in ${(prepared.prepareMs / 1000).toFixed(1)} s; the write takes ${prepared.writeMs.toFixed(0)} ms un-killed`);
    const line = { kind: name, label: KINDS[name].label, writeMs: prepared.writeMs, trials: 0, whole: 0, absent: 0, failures: 0, midCommit: 0, details: [] };
    try {
      for (let t = 0; t < trials; t += 1) {
        const delayMs = Math.random() * 1.2 * prepared.writeMs;
        const { outcome, detail, dir, midCommit } = await runTrial(prepared, delayMs);
        line.trials += 1;
        if (midCommit) line.midCommit += 1;
        if (outcome === 'failure') {
          line.failures += 1;
          const text = `${name} trial ${t + 1} (killed at ${delayMs.toFixed(0)} ms): ${detail} [folder kept: ${dir}]`;
          line.details.push(text);
          log(text);
        } else {
          line[outcome] += 1;
        }
      }
    } finally {
      await rm(prepared.template, { recursive: true, force: true });
    }
    report.push(line);
  }
  return report;
}

function table(report) {
  const rows = [['kind', 'write ms', 'trials', 'whole', 'absent', 'failures', 'mid-commit']];
  for (const r of report) rows.push([r.label, r.writeMs.toFixed(0), r.trials, r.whole, r.absent, r.failures, r.midCommit]);
  const widths = rows[0].map((_, c) => Math.max(...rows.map((r) => String(r[c]).length)));
  return rows.map((r) => r.map((cell, c) => (c === 0 ? String(cell).padEnd(widths[c]) : String(cell).padStart(widths[c]))).join('  ')).join('\n');
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const { values } = parseArgs({ options: { trials: { type: 'string', default: '25' }, kinds: { type: 'string' } } });
  const report = await crashTrials({
    trials: Number(values.trials),
    kinds: values.kinds?.split(','),
    log: (text) => console.error(text),
  });
  console.log(table(report));
  process.exitCode = report.some((r) => r.failures > 0) ? 1 : 0;
}
