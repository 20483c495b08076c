// Edits not yet saved: each view that holds some registers a check, and whatever
// would drop them (another view, another term, closing the page) asks first.

import { escapeHtml } from './html.js';

/** The word a view shows beside its save button while edits are unsaved; also the question's title. */
export const UNSAVED_CHANGES = 'Unsaved changes';

// The checks of the views drawn now; a check whose element has left the page no longer counts.
const checks = new Set();

/**
 * Registers check(), true while the view drawn in root holds unsaved edits; the
 * check lapses once root leaves the page. Returns a function that removes it.
 */
export function watchUnsaved(root, check) {
  const entry = { root, check };
  checks.add(entry);
  return () => checks.delete(entry);
}

/** True when a view on the page holds unsaved edits. */
export function hasUnsaved() {
  for (const entry of checks) {
    if (!entry.root.isConnected) checks.delete(entry);
    else if (entry.check()) return true;
  }
  return false;
}

/** The question asked before unsaved edits are dropped, for doing what ("open another view"). */
export function leaveQuestion(doing) {
  return {
    title: UNSAVED_CHANGES,
    text: `You have changes that are not saved. ${doing ? `Leave them and ${doing}?` : 'Leave them?'}`,
    leave: 'Leave without saving',
    stay: 'Stay',
  };
}

/**
 * Resolves true when nothing is unsaved, or when the user chooses to leave the
 * edits (asked in a modal dialog); false when they stay. doing names what
 * happens next, in the question's words ("switch the term").
 */
export function confirmLeave(doing = '', doc = globalThis.document) {
  if (!hasUnsaved()) return Promise.resolve(true);
  const q = leaveQuestion(doing);
  return new Promise((resolve) => {
    const dialog = doc.createElement('dialog');
    dialog.className = 'confirm-dialog';
    dialog.setAttribute('aria-labelledby', 'confirm-dialog-title');
    dialog.setAttribute('aria-describedby', 'confirm-dialog-text');
    dialog.innerHTML = `
      <h2 id="confirm-dialog-title">${escapeHtml(q.title)}</h2>
      <p id="confirm-dialog-text">${escapeHtml(q.text)}</p>
      <div class="confirm-actions">
        <button type="button" data-answer="stay">${escapeHtml(q.stay)}</button>
        <button type="button" class="primary" data-answer="leave">${escapeHtml(q.leave)}</button>
      </div>`;
    let answered = false;
    const finish = (leave) => {
      if (answered) return;
      answered = true;
      dialog.close();
      dialog.remove();
      if (leave) checks.clear();
      resolve(leave);
    };
    for (const button of dialog.querySelectorAll('button')) {
      button.addEventListener('click', () => finish(button.dataset.answer === 'leave'));
    }
    // Escape closes the dialog: that is staying.
    dialog.addEventListener('close', () => finish(false));
    doc.body.append(dialog);
    dialog.showModal();
    dialog.querySelector('[data-answer="stay"]').focus();
  });
}
