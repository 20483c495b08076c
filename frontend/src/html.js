// Markup helpers. Every text that comes from a record, a sheet, a file name or an
// error passes through escapeHtml where it enters a template, in element text and
// in attribute values alike. No DOM use, so node can test it.

const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** The value as text safe for element content and for quoted attribute values; null and undefined give "". */
export function escapeHtml(value) {
  if (value === null || value === undefined) return '';
  return String(value).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/** The missing-value mark shown in tables and cards. */
export const DASH = '—';

/** Escaped text of a value, or the dash when it is null, undefined or empty text. */
export function textOrDash(value) {
  if (value === null || value === undefined || value === '') return DASH;
  return escapeHtml(value);
}
