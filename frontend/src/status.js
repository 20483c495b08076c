// Conventions the views share for reporting on their calls: status lines, the busy
// captions of a button whose call runs, and sub-tabs switched in place. Importing it
// touches no DOM; only the functions that take elements do.

import { escapeHtml } from './html.js';

/** Button captions while a long call runs (one ellipsis character). */
export const GENERATING = 'Generating…';
export const SAVING = 'Saving…';

/** The text of a rejected call: the service's message as it came, whatever carried it. */
export function errorText(reason) {
  if (reason instanceof Error) return reason.message;
  return String(reason ?? '');
}

/** A success status: a short sentence. */
export const okStatus = (text) => ({ text, error: false });

/** A failure status: "Could not " + what failed + ": " + the rejection text. */
export const failStatus = (what, reason) => ({ text: `Could not ${what}: ${errorText(reason)}`, error: true });

/** A failed import's status: "Import failed: " + the rejection text. */
export const importFailedStatus = (reason) => ({ text: `Import failed: ${errorText(reason)}`, error: true });

/** The status line for a status ({ text, error }) or for none; always drawn so the layout does not jump. */
export function statusLine(status) {
  const cls = status?.error ? 'status-message error' : 'status-message';
  return `<p class="${cls}" role="status">${escapeHtml(status?.text ?? '')}</p>`;
}

/** Marks the pill with this key active and shows only the sections (class tab-section) with the same key. */
export function showSection(root, key) {
  for (const pill of root.querySelectorAll('.subtab[data-section]')) {
    pill.classList.toggle('active', pill.dataset.section === key);
  }
  for (const section of root.querySelectorAll('.tab-section[data-section]')) {
    section.classList.toggle('active', section.dataset.section === key);
  }
}

/**
 * Makes the sub-tab pills under root switch sections in place, without a redraw;
 * onSelect(key) lets the view remember the choice for its next render().
 */
export function attachSubtabs(root, onSelect) {
  for (const pill of root.querySelectorAll('.subtab[data-section]')) {
    pill.addEventListener('click', () => {
      showSection(root, pill.dataset.section);
      onSelect?.(pill.dataset.section);
    });
  }
}
