// Fixed choice lists and the small markup pieces several views share. No DOM use,
// so node can test it.

import { escapeHtml } from './html.js';

/** The school levels, in the order the views offer them. */
export const LEVELS = ['Kindergarten', 'Primary', 'JHS'];

/** The grading systems, in the order the views offer them. */
export const GRADING_SYSTEMS = ['Custom Score Bands', 'NaCCA Competency Levels', 'WAEC Stanine'];

/** The sub-tabs of the Settings view, in order. */
export const SETTINGS_SECTIONS = [
  { key: 'school', caption: 'School' },
  { key: 'branding', caption: 'Branding' },
  { key: 'grading', caption: 'Grading' },
  { key: 'subjects', caption: 'Subjects' },
  { key: 'classes', caption: 'Classes' },
  { key: 'terms', caption: 'Terms' },
  { key: 'promotion', caption: 'Promotion' },
  { key: 'backups', caption: 'Backups' },
];

/** One <option> per choice, the choice as value; "" shows as "(not set)"; the one equal to current is selected. */
export function optionList(choices, current) {
  return choices
    .map((choice) => {
      const caption = choice === '' ? '(not set)' : choice;
      const selected = choice === current ? ' selected' : '';
      return `<option value="${escapeHtml(choice)}"${selected}>${escapeHtml(caption)}</option>`;
    })
    .join('');
}

/** A small pill showing the level, coloured per level; "" for no level. */
export function levelPill(level) {
  if (!level) return '';
  const modifier = String(level).toLowerCase().replace(/\s+/g, '-');
  return `<span class="level-pill level-pill--${escapeHtml(modifier)}">${escapeHtml(level)}</span>`;
}

/**
 * The row of sub-tab pills for these sections ({ key, caption }), the active one marked.
 * Views pair it with attachSubtabs (status.js) and give each section's elements the
 * class tab-section and the same data-section key.
 */
export function subtabRow(sections, active) {
  const pills = sections
    .map(({ key, caption }) => {
      const cls = key === active ? 'subtab active' : 'subtab';
      return `<button type="button" class="${cls}" data-section="${escapeHtml(key)}">${escapeHtml(caption)}</button>`;
    })
    .join('');
  return `<div class="subtabs" role="tablist">${pills}</div>`;
}
