// The Settings view's bookkeeping without the DOM: the records it sends, the
// edits of bands, subjects and classes, the checks made before a save or a new
// term, whether the form holds unsaved edits, the promotion requests and texts,
// and the backups' lines. Node tests it directly.

import { localDateTime } from '../roster.js';
import { normalizeSettings } from '../settings.js';

/** Decimal input: the number typed, 0 when empty or not a number. */
export function decimalValue(text) {
  const trimmed = String(text ?? '').trim();
  const n = Number(trimmed);
  return trimmed === '' || !Number.isFinite(n) ? 0 : n;
}

/** Whole-number input: a base-10 integer, 0 when empty or not a number. */
export function wholeValue(text) {
  const n = Number.parseInt(String(text ?? ''), 10);
  return Number.isNaN(n) ? 0 : n;
}

// Records the page sends: exactly the service's field names, no others.
export const scoreBand = (MinScore = 0, MaxScore = 0, Grade = '', Remark = '') => ({ MinScore, MaxScore, Grade, Remark });
export const percentileBand = (CumPercent = 0, Grade = 0, Remark = '') => ({ CumPercent, Grade, Remark });
export const levelSubjects = (Level) => ({ Level, Subjects: [], CoreSubjects: [] });
export const classInfo = (Name = '', Level = 'JHS', ClassTeacherName = '', ClassTeacherSignaturePath = '') => ({
  Name,
  Level,
  ClassTeacherName,
  ClassTeacherSignaturePath,
});
export const promotionMapping = (SourceClass, TargetClass) => ({ SourceClass, TargetClass });
export const promotionOverride = (StudentID, Action) => ({ StudentID, Action });

/** Appends the next stanine band: grade one past the bands before it, so a tenth band after nine gets 10. */
export function addStanineBand(bands) {
  bands.push(percentileBand(0, bands.length + 1, ''));
}

/** Appends an empty score band (custom or NaCCA). */
export function addScoreBand(bands) {
  bands.push(scoreBand());
}

/**
 * The level's subject entry, the first with exactly this level as the service
 * picks it; a level without one gets an empty entry appended, stored by the next save.
 */
export function levelEntry(settings, level) {
  let entry = settings.LevelSubjects.find((e) => e.Level === level);
  if (!entry) {
    entry = levelSubjects(level);
    settings.LevelSubjects.push(entry);
  }
  return entry;
}

/** Renames the subject at index; a core subject stays core under its new name. */
export function renameSubject(entry, index, name) {
  const old = entry.Subjects[index];
  entry.Subjects[index] = name;
  const core = entry.CoreSubjects.indexOf(old);
  if (core < 0) return;
  if (entry.CoreSubjects.includes(name)) entry.CoreSubjects.splice(core, 1);
  else entry.CoreSubjects[core] = name;
}

/** Marks a subject core (listed once) or not core. */
export function setCore(entry, name, core) {
  const listed = entry.CoreSubjects.includes(name);
  if (core && !listed) entry.CoreSubjects.push(name);
  if (!core) entry.CoreSubjects = entry.CoreSubjects.filter((s) => s !== name);
}

/** Removes the subject at index from the list and from the core list. */
export function removeSubject(entry, index) {
  const [name] = entry.Subjects.splice(index, 1);
  entry.CoreSubjects = entry.CoreSubjects.filter((s) => s !== name);
}

/** The purpose under which a class's signature is stored: by name, or by position while it has none. */
export function classSignaturePurpose(cls, index) {
  return `class-${cls.Name || index}-signature`;
}

// The first name that appears twice among names (compared trimmed, letter case
// kept, as the database's key compares them), or null; a blank name counts as ''.
function firstRepeat(names) {
  const seen = new Set();
  for (const name of names) {
    const key = String(name ?? '').trim();
    if (seen.has(key)) return key;
    seen.add(key);
  }
  return null;
}

const isBlank = (name) => String(name ?? '').trim() === '';

/**
 * What the service would refuse, or keep by mistake, in a save of these settings,
 * as a sentence the school can act on: { text, section, level } (level for a
 * subject's problem), or null when the save can go ahead. Only nameless and
 * repeated classes and subjects: bands and maxima go as typed.
 */
export function settingsProblem(settings) {
  const { Classes, LevelSubjects } = normalizeSettings(settings);
  if (Classes.some((c) => isBlank(c.Name))) {
    return { text: 'A class has no name; give it one or remove it.', section: 'classes' };
  }
  const cls = firstRepeat(Classes.map((c) => c.Name));
  if (cls !== null) return { text: `Two classes are named "${cls}"; give each class its own name.`, section: 'classes' };
  // Subjects are keyed by name within a level, across every entry of that level.
  const byLevel = new Map();
  for (const entry of LevelSubjects) byLevel.set(entry.Level, [...(byLevel.get(entry.Level) ?? []), ...entry.Subjects]);
  for (const [level, subjects] of byLevel) {
    if (subjects.some(isBlank)) {
      return { text: `A ${level} subject has no name; give it one or remove it.`, section: 'subjects', level };
    }
    const subject = firstRepeat(subjects);
    if (subject !== null) {
      return {
        text: `Two ${level} subjects are named "${subject}"; give each subject its own name.`,
        section: 'subjects',
        level,
      };
    }
  }
  return null;
}

// JSON with every object's keys in one order, so equal records give equal texts.
const sortedJson = (value) =>
  JSON.stringify(value, (_key, v) =>
    v && typeof v === 'object' && !Array.isArray(v) ? Object.fromEntries(Object.entries(v).sort(([a], [b]) => (a < b ? -1 : 1))) : v,
  );

/**
 * The settings as a save would store them, as a text two settings compare by:
 * without the working Subjects and CoreSubjects, each subject with its core flag
 * (the order in which subjects were made core is not stored), levels without
 * subjects left out (the view adds empty ones as it draws), a class without a
 * level as JHS.
 */
export function storedForm(settings) {
  const s = normalizeSettings(settings);
  delete s.Subjects;
  delete s.CoreSubjects;
  return sortedJson({
    ...s,
    LevelSubjects: s.LevelSubjects.filter((e) => e.Subjects.length > 0).map((e) => ({
      Level: e.Level,
      Subjects: e.Subjects.map((name) => [name, e.CoreSubjects.includes(name)]),
    })),
    Classes: s.Classes.map((c) => ({ ...c, Level: c.Level || 'JHS' })),
  });
}

/** The save bar's word while the form differs from what is stored. */
export const UNSAVED_CHANGES = 'Unsaved changes';

export const TERM_FIELDS_REQUIRED = 'Academic year and term label are required to create a term.';

/**
 * The Term to create from the four typed fields, or { error } when the year or
 * the label is blank or that term is among terms already: year and label
 * trimmed, dates exactly as typed.
 */
export function termToCreate({ AcademicYear = '', Label = '', VacationDate = '', ReopeningDate = '' }, terms = []) {
  const year = AcademicYear.trim();
  const label = Label.trim();
  if (year === '' || label === '') return { error: TERM_FIELDS_REQUIRED };
  // The service keys a term by year, a blank and label.
  if (terms.some((t) => t.Key === `${year} ${label}`)) {
    return { error: `${label} of ${year} is already on file; choose it in the list instead.` };
  }
  return { term: { AcademicYear: year, Label: label, VacationDate, ReopeningDate, Current: false } };
}

/** True when report cards of a term of this label suggest promotion: the label holds "term 3" in any letter case. */
export function isPromotionLabel(label) {
  // Letter case folded for A to Z only, as the service does.
  return String(label ?? '')
    .replace(/[A-Z]/g, (c) => c.toLowerCase())
    .includes('term 3');
}

// Labels a person reads as the third term: "Third Term", "3rd term", "Term three", "Term III", "term3".
const THIRD_TERM = /third|three|(^|[^0-9])3rd|(^|[^a-z])iii([^a-z]|$)|term\W*3/;

/**
 * The warning for a label that reads as the third term but does not mark the
 * promotion term, or "" for any other label.
 */
export function thirdTermNote(label) {
  const text = String(label ?? '').trim();
  if (isPromotionLabel(text) || !THIRD_TERM.test(text.toLowerCase())) return '';
  return `"${text}" will not count as the promotion term. Name it "Term 3" if promotion follows it.`;
}

/** "Term "<year> <label>" created." */
export const termCreatedText = (term) => `Term "${term.AcademicYear} ${term.Label}" created.`;

/** "<key>" is now the current term. */
export const termCurrentText = (key) => `"${key}" is now the current term.`;

/** The term promotion reads statuses from when none was chosen: the current one, else the first, else "". */
export function defaultSourceTerm(terms, currentKey) {
  if (currentKey) return currentKey;
  return terms[0]?.Key ?? '';
}

/** One mapping per class with a target, in the order of the classes. */
export function promotionMappings(classes, targets) {
  return classes.filter((c) => targets.get(c.Name)).map((c) => promotionMapping(c.Name, targets.get(c.Name)));
}

/** The overrides chosen in the preview, one per learner. */
export function promotionOverrides(overrides) {
  return [...overrides].map(([id, action]) => promotionOverride(id, action));
}

/** The classes a class can be promoted into: every other named class. */
export function targetChoices(classes, index) {
  return classes.filter((c, i) => i !== index && c.Name !== '').map((c) => c.Name);
}

export const PROMOTION_ACTIONS = ['Promote', 'Repeat', 'Skip'];

/** The action a preview row shows: the learner's override, else the row's own. */
export const shownAction = (row, overrides) => overrides.get(row.StudentID) ?? row.Action;

/** The flag beside a learner's name: a conditional promotion always, else a skip needs a look. */
export function rowFlag(row, action) {
  if (row.PromotionStatus === 'Conditional Promotion') return 'Conditional';
  if (action === 'Skip') return 'Needs review';
  return '';
}

/** Preview rows grouped by source class, groups in the order their first row appears. */
export function groupPreviewRows(rows) {
  const groups = new Map();
  for (const row of rows ?? []) {
    if (!groups.has(row.SourceClass)) groups.set(row.SourceClass, { source: row.SourceClass, target: row.TargetClass, rows: [] });
    groups.get(row.SourceClass).rows.push(row);
  }
  return [...groups.values()];
}

/** "N promoted, N repeated, N skipped." */
export const promotionOutcomeText = (outcome) =>
  `${outcome.Promoted} promoted, ${outcome.KeptBack} repeated, ${outcome.Skipped} skipped.`;

/** Button captions while a backup or a restore runs. */
export const BACKING_UP = 'Backing up…';
export const RESTORING = 'Restoring…';

const SIZE_UNITS = ['KB', 'MB', 'GB'];

/** A size in bytes as people read it: "512 bytes", "8.5 KB", "24 KB", "1.4 MB" (1 KB = 1,024 bytes). */
export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return n === 1 ? '1 byte' : `${n} bytes`;
  let value = n / 1024;
  let unit = 0;
  // A value that would round to 1024 shows in the next unit.
  while (value >= 1023.5 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  // One decimal below ten, where it still tells sizes apart.
  const shown = value < 9.95 ? Math.round(value * 10) / 10 : Math.round(value);
  return `${shown} ${SIZE_UNITS[unit]}`;
}

/** Why a backup was made, as a sentence start: "before promotion" → "Before promotion". */
export function reasonText(reason) {
  const text = String(reason ?? '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** What a backup's row shows: when (the reader's local format), why and how big. */
export function backupLine(backup, locale) {
  return { when: localDateTime(backup.When, locale), why: reasonText(backup.Reason), size: sizeText(backup.Size) };
}

/** The question a restore asks before it replaces the school's data. */
export function restoreQuestion(backup, locale) {
  const { when, why } = backupLine(backup, locale);
  return `Restore the backup of ${when} (${why})? Everything entered since then is replaced by the backup's copy; the current data is backed up first.`;
}

/** The session entry in which a restore leaves word of itself for the page that starts after it. */
export const RESTORED_KEY = 'ruro.restored';

/** "Restored the backup of <when> (<why>)." — shown once the page has started afresh over it. */
export function restoredText(backup, locale) {
  const { when, why } = backupLine(backup, locale);
  return `Restored the backup of ${when} (${why}).`;
}

/** The question a restore from a backup file asks before it replaces the school's data. */
export const FILE_RESTORE_QUESTION =
  "Restore from a backup file? Everything entered since that copy was made is replaced by the copy's data; the current data is backed up first.";

/** Said once the page has started afresh over a backup file's data. */
export const RESTORED_FROM_FILE = 'Restored the data from the backup file.';

/** "Backup made: <when>." */
export const backupMadeText = (backup, locale) => `Backup made: ${backupLine(backup, locale).when}.`;
