// The Settings view's one-Save form without the DOM: the records it sends, the
// edits of bands, subjects and classes, the checks made before a save, and
// whether the form holds unsaved edits. Node tests it directly.

import { normalizeSettings } from '../settings_record.js';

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
