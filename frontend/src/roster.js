// The decisions of the Import & Roster view that need no DOM: its choice lists,
// a class's subjects, the preview's error note, subject coverage, the learner
// form's defaults and the records it sends. Node tests check them directly.

import { DASH, escapeHtml } from './html.js';

/** The sub-tabs of the Import & Roster view, in order. */
export const IMPORT_SECTIONS = [
  { key: 'scores', caption: 'Import Scores' },
  { key: 'attendance', caption: 'Attendance' },
  { key: 'classlist', caption: 'Class List' },
  { key: 'roster', caption: 'Roster & Coverage' },
];

// Each list begins with the empty choice, shown as "(not set)".
export const CONDUCT_CHOICES = ['', 'Excellent', 'Very Good', 'Good', 'Satisfactory', 'Needs Improvement', 'Poor'];
export const ATTITUDE_CHOICES = ['', 'Very Positive', 'Positive', 'Calm', 'Reserved', 'Indifferent', 'Needs Improvement'];
export const INTEREST_CHOICES = [
  '',
  'Sports',
  'Music',
  'Reading',
  'Arts & Crafts',
  'Science & Technology',
  'Debate / Public Speaking',
  'Not Yet Identified',
];
export const PROMOTION_CHOICES = ['', 'Promoted', 'Conditional Promotion', 'Repeated'];

/** How many row messages the preview's error note lists before it only counts the rest. */
export const SHOWN_ROW_ERRORS = 10;

/** The level of a class by name; a class that is not configured, or has no level, is JHS. */
export function classLevel(settings, className) {
  const found = settings.Classes.find((c) => c.Name === className);
  return found?.Level || 'JHS';
}

/** The subjects of a class's level in display order; a level without an entry has none. */
export function classSubjects(settings, className) {
  const level = classLevel(settings, className);
  return settings.LevelSubjects.find((entry) => entry.Level === level)?.Subjects ?? [];
}

/**
 * The lines of the note for a preview with rejected rows: the count, the first
 * messages, and a last line counting the ones left out.
 */
export function errorNoteLines(errors, shown = SHOWN_ROW_ERRORS) {
  const lines = [`${errors.length} row(s) failed validation:`, ...errors.slice(0, shown)];
  if (errors.length > shown) lines.push(`...and ${errors.length - shown} more`);
  return lines;
}

/** The error note of a preview with rejected rows; every message is escaped. */
export function rowErrorNote(errors) {
  const lines = errorNoteLines(errors).map((line) => `<div>${escapeHtml(line)}</div>`);
  return `<div class="note error row-errors" role="alert">${lines.join('')}</div>`;
}

/**
 * A learner's coverage against the level's subjects: the text "covered / total"
 * and, when fewer are covered, the level's subjects still without a score, in
 * the level's order (else an empty list). Subjects outside the level's list
 * count as covered, so the first number can exceed the second.
 */
export function coverage(importedSubjects, levelSubjects) {
  const imported = importedSubjects ?? [];
  const text = `${imported.length} / ${levelSubjects.length}`;
  if (imported.length >= levelSubjects.length) return { text, missing: [] };
  const have = new Set(imported);
  return { text, missing: levelSubjects.filter((subject) => !have.has(subject)) };
}

// Sums of decimal marks can carry binary noise (0.1 + 0.2); two places are plenty for marks.
function markText(value) {
  return String(Math.round(value * 100) / 100);
}

/** The roster's result cells for a learner's summary, each the dash when there is none. */
export function resultCells(summary) {
  if (!summary) return { total: DASH, average: DASH, position: DASH, grade: DASH, aggregate: DASH };
  return {
    total: markText(summary.TotalScore),
    average: markText(summary.AverageScore),
    position: `${summary.Position} / ${summary.ClassSize}`,
    grade: summary.OverallGrade || DASH,
    aggregate: String(summary.Aggregate),
  };
}

/** Whether the learner's form should ask for the report card's suggestions. */
export function needsSuggestions(meta) {
  return !meta.ClassTeacherRemark || !meta.HeadteacherRemark || !meta.PromotionStatus;
}

/** The term record with each empty remark and promotion status filled from the report card's suggestions. */
export function withSuggestions(meta, card) {
  return {
    ...meta,
    ClassTeacherRemark: meta.ClassTeacherRemark || card?.SuggestedClassTeacherRemark || '',
    HeadteacherRemark: meta.HeadteacherRemark || card?.SuggestedHeadteacherRemark || '',
    PromotionStatus: meta.PromotionStatus || card?.SuggestedPromotionStatus || '',
  };
}

/** A whole-number input's value: base 10, and 0 when empty or not a number. */
export function wholeNumber(text) {
  const n = Number.parseInt(String(text ?? ''), 10);
  return Number.isNaN(n) ? 0 : n;
}

/** The form's values as the StudentTermMeta to save; the service fills in the term. */
export function metaToSave(studentId, form) {
  return {
    StudentID: studentId,
    DaysPresent: wholeNumber(form.DaysPresent),
    TotalSchoolDays: wholeNumber(form.TotalSchoolDays),
    Conduct: form.Conduct ?? '',
    Attitude: form.Attitude ?? '',
    Interest: form.Interest ?? '',
    ClassTeacherRemark: form.ClassTeacherRemark ?? '',
    HeadteacherRemark: form.HeadteacherRemark ?? '',
    PromotionStatus: form.PromotionStatus ?? '',
  };
}

/** The class table's ratings of a learner's term record. */
export function dispositionOf(meta) {
  return { Conduct: meta?.Conduct ?? '', Attitude: meta?.Attitude ?? '', Interest: meta?.Interest ?? '' };
}

/** One DispositionRecord per roster learner, in roster order; a learner without a draft sends empty ratings. */
export function dispositionRecords(roster, drafts) {
  return roster.map(({ Student }) => ({ StudentID: Student.ID, ...dispositionOf(drafts.get(Student.ID)) }));
}

/** An import's time (RFC 3339 text) in the reader's local date and time format; unreadable text as it came. */
export function localDateTime(rfc3339, locale) {
  // The service writes up to nine digits of the second; not every engine reads more than three.
  const when = new Date(String(rfc3339 ?? '').replace(/(\.\d{3})\d+/, '$1'));
  return Number.isNaN(when.getTime()) ? String(rfc3339 ?? '') : when.toLocaleString(locale);
}
