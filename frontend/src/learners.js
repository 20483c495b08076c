// Learners' own details and the class list, without a page: the details form's
// values, checks and records, whether a form holds unsaved edits, the JHS
// learner's missing core subjects, and the class list sheet's preview, import
// and templates. Calls take the bridge's operations last (the real ones by
// default), so node tests hand them a fake.

import * as bridge from './bridge.js';
import { DASH, escapeHtml, textOrDash } from './html.js';
import { fileToBase64, isWorkbookName } from './files.js';
import { rowErrorNote } from './roster.js';
import { errorText } from './status.js';

/** The sex choices: stored value and caption; the empty one is "not recorded". */
export const SEX_CHOICES = [
  { value: '', caption: '(not recorded)' },
  { value: 'F', caption: 'Female' },
  { value: 'M', caption: 'Male' },
];

// The service keeps an age of 2 to 30 (nursery to an over-age JHS learner); 0 means none was recorded.
const MIN_AGE = 2;
const MAX_AGE = 30;

/** The details form's fields for a learner (Age as typed text, "" for none recorded). */
export function detailsOf(student) {
  return {
    ID: student?.ID ?? '',
    Name: student?.Name ?? '',
    Sex: student?.Sex ?? '',
    Age: student?.Age ? String(student.Age) : '',
    HouseSection: student?.HouseSection ?? '',
  };
}

/** The age as typed: 0 when empty, else the whole number, or NaN when it is none. */
function ageOf(text) {
  const t = String(text ?? '').trim();
  if (t === '') return 0;
  return /^\d+$/.test(t) ? Number(t) : Number.NaN;
}

/**
 * Why the form cannot be saved: { field, text }, the field at fault and the reason
 * in plain words, or null when it can; withId also asks for an ID (a new learner).
 */
export function detailsFault(form, withId = false) {
  if (withId && !String(form.ID ?? '').trim()) return { field: 'ID', text: 'Give the learner an ID, as written on the score sheets.' };
  if (!String(form.Name ?? '').trim()) return { field: 'Name', text: "Give the learner's name." };
  const age = ageOf(form.Age);
  if (Number.isNaN(age) || age > MAX_AGE || (String(form.Age).trim() !== '' && age < MIN_AGE)) {
    return { field: 'Age', text: `Age must be a whole number from ${MIN_AGE} to ${MAX_AGE}, or left empty.` };
  }
  return null;
}

/** The Student record to send for these form values; the class and photo stay the learner's own. */
export function studentToSave(form, className, photoPath = '') {
  return {
    ID: String(form.ID ?? '').trim(),
    Name: String(form.Name ?? '').trim(),
    Class: className,
    Sex: form.Sex ?? '',
    Age: ageOf(form.Age) || 0,
    HouseSection: String(form.HouseSection ?? '').trim(),
    PhotoPath: photoPath,
  };
}

/** True when the two sets of form values differ in any field of fields (as the form shows them, spaces at the ends aside). */
export function formChanged(opened, edited, fields) {
  const shown = (value) => String(value ?? '').trim();
  return fields.some((field) => shown(opened?.[field]) !== shown(edited?.[field]));
}

/** The details form's fields, in the order of its grid. */
export const DETAIL_FIELDS = ['Name', 'Sex', 'Age', 'HouseSection'];

/** The learner's recorded sex, age and house in one short line ("F · 13 yrs · Aggrey"); "" when none is recorded. */
export function learnerFacts(student) {
  const sex = SEX_CHOICES.find((c) => c.value && c.value === student?.Sex)?.caption ?? '';
  const age = student?.Age ? `${student.Age} yrs` : '';
  return [sex, age, student?.HouseSection ?? ''].filter((part) => part).join(' · ');
}

// ---- Core subjects ----

/** The core subjects of a level, in the settings' order; none for a level without an entry. */
export function levelCoreSubjects(settings, level) {
  return settings?.LevelSubjects?.find((entry) => entry.Level === level)?.CoreSubjects ?? [];
}

/** The core subjects the learner has no mark in, in the level's order. */
export function missingCore(coreSubjects, markedSubjects) {
  const have = new Set(markedSubjects ?? []);
  return (coreSubjects ?? []).filter((subject) => !have.has(subject));
}

// "A", "A or B", "A, B or C".
function orList(names) {
  if (names.length < 2) return names.join('');
  return `${names.slice(0, -1).join(', ')} or ${names.at(-1)}`;
}

/** Why a JHS learner's aggregate counts fewer subjects: "" when every core subject has a mark. */
export function coreWarning(missing) {
  if (!missing?.length) return '';
  return `No ${orList(missing)} mark: the aggregate counts the other subjects only.`;
}

// ---- The class list sheet ----

/** What the class list file field accepts: a CSV sheet or an Excel workbook. */
export const CLASS_LIST_ACCEPT = '.csv,text/csv,.xlsx,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

/** Reads a chosen class list: { name, format: 'xlsx' | 'csv', data } (base64 for a workbook, text for a CSV). */
export async function readClassListFile(file) {
  if (isWorkbookName(file.name)) return { name: file.name, format: 'xlsx', data: await fileToBase64(file) };
  return { name: file.name, format: 'csv', data: await file.text() };
}

/** The status for a class list that could not be read or previewed. */
export function classListUnreadable(name, reason) {
  const what = isWorkbookName(name) ? 'workbook' : 'CSV';
  return { text: `Could not read that ${what}: ${errorText(reason)}`, error: true };
}

export const previewClassList = (sheet, className, ops = bridge) =>
  ops.PreviewClassList(sheet.data, sheet.format, className);

export const commitClassList = (sheet, className, ops = bridge) =>
  ops.CommitClassList(sheet.data, sheet.format, className);

/** The status after a class list import: how many learners were added and updated. */
export function classListCommitText(outcome, className) {
  return `Enrolled in ${className}: ${outcome?.Added ?? 0} added, ${outcome?.Updated ?? 0} updated.`;
}

/** What the class list preview shows beside its button: the rows' errors (escaped), else the counts. */
export function classListPreviewMarkup(preview) {
  const errors = preview?.ParseErrors ?? [];
  if (errors.length > 0) {
    return rowErrorNote(errors);
  }
  const updated = preview?.UpdateCount ?? 0;
  return `<span class="badge">${escapeHtml(preview?.NewCount ?? 0)} new</span>${
    updated > 0 ? ` <span class="badge">${escapeHtml(updated)} updated</span>` : ''
  }`;
}

/** The learners a class list preview read, with the sex, age and house of each (a blank cell, kept, as "—"). */
export function classListRowsTable(preview) {
  const rows = preview?.ParseErrors?.length ? [] : (preview?.Rows ?? []);
  if (rows.length === 0) return '';
  const body = rows
    .map(
      (row) => `<tr><td>${escapeHtml(row.StudentID)}</td><td>${escapeHtml(row.StudentName)}${row.NewLearner ? ' <span class="badge">new</span>' : ''}</td>
        <td>${textOrDash(row.Sex)}</td><td class="num">${row.Age ? escapeHtml(row.Age) : DASH}</td><td>${textOrDash(row.HouseSection)}</td></tr>`,
    )
    .join('');
  return `<div class="table-scroll" data-scroll="classlist-rows" tabindex="0" role="region" aria-label="Learners read"><table class="import-rows-table">
    <thead><tr><th>ID</th><th>Name</th><th>Sex</th><th class="num">Age</th><th>House/Section</th></tr></thead>
    <tbody>${body}</tbody></table></div>`;
}

/** True when the preview can be imported: no row errors and at least one row. */
export function classListCommittable(preview) {
  return Boolean(preview) && (preview.ParseErrors ?? []).length === 0 && (preview.NewCount ?? 0) + (preview.UpdateCount ?? 0) > 0;
}
