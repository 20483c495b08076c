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

/** The id of the tab of this key in the tab list of this name ("" for a view's one list of sub-tabs). */
export function tabId(name, key) {
  return ['tab', name, key]
    .filter(Boolean)
    .join('-')
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, '-');
}

/**
 * The row of sub-tab pills for these sections ({ key, caption }), the active one
 * marked: a tab list named by label, whose tabs the keyboard reaches as one stop.
 * name tells the lists of one view apart (a level switch inside a section: "levels").
 * Views pair it with attachSubtabs (status.js) and give each section's elements the
 * class tab-section and the same data-section key.
 */
export function subtabRow(sections, active, { label = 'Sections', name = '' } = {}) {
  const pills = sections
    .map(({ key, caption }) => {
      const on = key === active;
      return (
        `<button type="button" role="tab" id="${escapeHtml(tabId(name, key))}" class="subtab${on ? ' active' : ''}" ` +
        `data-section="${escapeHtml(key)}" aria-selected="${on}" tabindex="${on ? 0 : -1}">${escapeHtml(caption)}</button>`
      );
    })
    .join('');
  const named = name ? ` data-tabs="${escapeHtml(name)}"` : '';
  return `<div class="subtabs" role="tablist" aria-label="${escapeHtml(label)}"${named}>${pills}</div>`;
}
