// The Terms panel's bookkeeping without the DOM: the check made before a new
// term, which term counts for promotion, and the panel's texts. Node tests it directly.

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

/**
 * The key of the one term that may be deleted: the one created last, unless it is
 * current; "" when there is none. Whether it holds marks is the service's to say.
 */
export function deletableTermKey(terms = [], currentKey = null) {
  const last = terms.at(-1);
  return last && last.Key !== currentKey ? last.Key : '';
}

/** "Delete 2025-2026 Term 2? It holds no marks." */
export const deleteTermQuestion = (key) => `Delete ${key}? It holds no marks.`;

/** "Term "<key>" deleted." */
export const termDeletedText = (key) => `Term "${key}" deleted.`;

/** "The dates of "<key>" are saved." */
export const termDatesText = (key) => `The dates of "${key}" are saved.`;
