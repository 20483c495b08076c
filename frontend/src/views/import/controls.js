// views/import/controls.js: markup the Import & Roster panels share: their
// sections, the class selector with its level, the template buttons and the
// "Unsaved changes" mark. No DOM use, so node can test it.

import { escapeHtml } from '../../html.js';
import { levelPill, optionList } from '../../options.js';
import { GENERATING } from '../../status.js';
import { UNSAVED_CHANGES } from '../../unsaved.js';

/** The status of a sheet's preview asked for before a file is chosen. */
export const CHOOSE_FIRST = { text: 'Choose a CSV file first.', error: true };

/** A panel's section of the sub-tab key: shown while key is the active one. */
export function section(key, extraClass, active, body) {
  const on = key === active ? ' active' : '';
  return `<section class="panel tab-section ${extraClass}${on}" data-section="${key}">${body}</section>`;
}

/** The class selector of this id, current chosen, with the chosen class's level beside it. */
export function classSelect(settings, id, current) {
  const names = settings.Classes.map((c) => c.Name);
  const level = settings.Classes.find((c) => c.Name === current)?.Level ?? '';
  return `<div class="select-with-pill"><select id="${id}">${optionList(names, current)}</select>${levelPill(level)}</div>`;
}

/**
 * The template buttons for className (and the chosen subject): all off while
 * downloading names the one being made, which shows the busy caption.
 */
export function downloadButtons(downloads, className, { noClass, noSubject, downloading }) {
  const buttons = downloads
    .map(({ key, caption, needsSubject }) => {
      const off = noClass || (needsSubject && noSubject) || downloading !== null;
      return `<button type="button" class="small" data-download="${key}" data-download-class="${escapeHtml(className)}"${off ? ' disabled' : ''}>${downloading === key ? GENERATING : caption}</button>`;
    })
    .join('');
  return `<div class="actions template-row"><span class="template-label">Templates to fill in:</span>${buttons}</div>`;
}

/** The "Unsaved changes" mark beside a save button; filled in place while the user edits. */
export const unsavedMark = (key, dirty) => `<span class="unsaved-mark" data-unsaved="${key}">${dirty ? UNSAVED_CHANGES : ''}</span>`;
