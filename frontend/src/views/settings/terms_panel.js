// views/settings/terms_panel.js: the Settings view's Terms section. Terms are
// created, switched, given corrected dates and (the last one, when empty) deleted
// at once, not by the form's Save; their outcome is said on the section's own
// status line, and a switch moves the school context to the new term.

import { CreateTerm, DeleteTerm, ListTerms, SetCurrentTerm, UpdateTermDates } from '../../bridge.js';
import { escapeHtml, textOrDash } from '../../html.js';
import { failStatus, okStatus, statusLine } from '../../status.js';
import {
  deletableTermKey,
  deleteTermQuestion,
  termCreatedText,
  termCurrentText,
  termDatesText,
  termDeletedText,
  termToCreate,
  thirdTermNote,
} from './terms_model.js';

const TERM_FIELDS = [
  ['AcademicYear', 'Academic Year', '2025-2026'],
  ['Label', 'Term', 'Term 1'],
  ['VacationDate', 'Vacation Date', 'Jul 23, 2026'],
  ['ReopeningDate', 'Reopening Date', 'Sep 8, 2026'],
];

const emptyNewTerm = () => ({ AcademicYear: '', Label: '', VacationDate: '', ReopeningDate: '' });

export class TermsPanel {
  /**
   * context: the school context (its term is the current one); redraw(): draws
   * the view again; onTerms(): the list of terms has changed.
   */
  constructor({ context, redraw, onTerms }) {
    Object.assign(this, { context, redraw, onTerms });
    this.terms = [];
    // The outcome of the last create or switch, shown under the section's button.
    this.status = null;
    this.root = null;
    // The four fields of the term being created; kept so a redraw does not wipe them.
    this.newTerm = emptyNewTerm();
    // The term whose dates are being corrected ({ Key, VacationDate, ReopeningDate }), else null.
    this.editing = null;
    // The key of the term whose deletion waits for confirmation, else "".
    this.deleting = '';
  }

  /** Reads the list of terms. */
  async read() {
    this.terms = (await ListTerms()) ?? [];
  }

  get currentKey() {
    return this.context.term?.Key || null;
  }

  markup() {
    const deletable = deletableTermKey(this.terms, this.currentKey);
    const rows = this.terms.length
      ? this.terms
          .map(
            (t) => `
          <div class="list-row term-row">
            <strong>${escapeHtml(t.Key)}</strong>
            <span class="hint">Vacation ${textOrDash(t.VacationDate)} · Reopens ${textOrDash(t.ReopeningDate)}</span>
            <span class="term-state">${
              t.Key === this.currentKey
                ? '<span class="badge">Current</span>'
                : `<button type="button" class="primary" data-make-current="${escapeHtml(t.Key)}">Make current</button>`
            }
              <button type="button" class="small" data-edit-dates="${escapeHtml(t.Key)}" aria-expanded="${this.editing?.Key === t.Key}">Edit dates<span class="visually-hidden"> of ${escapeHtml(t.Key)}</span></button>
              ${t.Key === deletable ? `<button type="button" class="small" data-delete-term="${escapeHtml(t.Key)}" aria-expanded="${this.deleting === t.Key}">Delete<span class="visually-hidden"> ${escapeHtml(t.Key)}</span>…</button>` : ''}
            </span>
          </div>${this.editing?.Key === t.Key ? this.datesForm() : ''}${this.deleting === t.Key ? this.deleteConfirm(t.Key) : ''}`,
          )
          .join('')
      : '<p class="hint">No terms yet. Create the first one below.</p>';
    const fields = TERM_FIELDS.map(
      ([field, caption, placeholder]) => `
        <div>
          <label for="new-term-${field}">${caption}</label>
          <input type="text" id="new-term-${field}" data-new-term="${field}" value="${escapeHtml(this.newTerm[field])}" placeholder="${placeholder}"${field === 'Label' ? ' aria-describedby="term-label-note"' : ''}>
        </div>`,
    ).join('');
    return `
      <h2>Terms</h2>
      <p class="hint">Exactly one term is "current" at a time. Score imports and report cards always apply to the current term.</p>
      <p class="hint">Promotion follows the term whose label contains "Term 3" (in any letter case): only its report cards suggest "Promoted" or "Repeated".</p>
      <div class="term-list">${rows}</div>
      <div class="field-grid new-term">${fields}</div>
      <p class="note term-label-note" id="term-label-note">${escapeHtml(thirdTermNote(this.newTerm.Label))}</p>
      <div class="actions"><button type="button" data-action="create-term">+ Create term</button></div>
      <div class="terms-status">${statusLine(this.status)}</div>`;
  }

  /** Says status on the section's line at once, without a redraw that would interrupt typing. */
  say(status) {
    this.status = status;
    const line = this.root?.querySelector('.terms-status');
    if (line) line.innerHTML = statusLine(status);
  }

  // The two dates of the term being corrected; its key, year and label stay.
  datesForm() {
    const field = (name, caption) => `
        <div>
          <label for="edit-term-${name}">${caption}</label>
          <input type="text" id="edit-term-${name}" data-edit-term="${name}" value="${escapeHtml(this.editing[name])}">
        </div>`;
    return `
      <div class="note term-dates" role="group" aria-label="Dates of ${escapeHtml(this.editing.Key)}">
        <div class="field-grid">${field('VacationDate', 'Vacation Date')}${field('ReopeningDate', 'Reopening Date')}</div>
        <div class="actions">
          <button type="button" class="primary" data-action="save-term-dates">Save dates</button>
          <button type="button" data-action="cancel-term-dates">Cancel</button>
        </div>
      </div>`;
  }

  deleteConfirm(key) {
    return `
      <div class="note term-delete" role="group" aria-labelledby="term-delete-question">
        <p id="term-delete-question">${escapeHtml(deleteTermQuestion(key))}</p>
        <div class="actions">
          <button type="button" class="primary" data-action="confirm-delete-term">Delete</button>
          <button type="button" data-action="cancel-delete-term">Cancel</button>
        </div>
      </div>`;
  }

  /** Binds the drawn section's controls; each(selector, event, handler) binds within the view. */
  attach(root, each) {
    this.root = root;
    each('[data-new-term]', 'input', (el) => {
      this.newTerm[el.dataset.newTerm] = el.value;
      // Said while the label is typed, so a third term can be named to count before it is created.
      if (el.dataset.newTerm === 'Label') root.querySelector('#term-label-note').textContent = thirdTermNote(el.value);
    });
    each('[data-action="create-term"]', 'click', () => this.createTerm());
    each('[data-make-current]', 'click', (el) => this.makeCurrent(el.dataset.makeCurrent));
    each('[data-edit-dates]', 'click', (el) => this.openDates(el.dataset.editDates));
    each('[data-edit-term]', 'input', (el) => {
      this.editing[el.dataset.editTerm] = el.value;
    });
    each('[data-action="save-term-dates"]', 'click', () => this.saveDates());
    each('[data-action="cancel-term-dates"]', 'click', () => this.openDates(this.editing.Key));
    each('[data-delete-term]', 'click', (el) => this.askDelete(el.dataset.deleteTerm));
    each('[data-action="confirm-delete-term"]', 'click', () => this.deleteTerm());
    each('[data-action="cancel-delete-term"]', 'click', () => this.askDelete(this.deleting));
  }

  // Opens the dates of key, or closes them when open; the focus goes where the user works next.
  openDates(key) {
    const closing = this.editing?.Key === key;
    const term = this.terms.find((t) => t.Key === key);
    this.editing = closing || !term ? null : { Key: key, VacationDate: term.VacationDate, ReopeningDate: term.ReopeningDate };
    this.deleting = '';
    this.redraw();
    this.focusAfter(closing ? `[data-edit-dates="${CSS.escape(key)}"]` : '#edit-term-VacationDate');
  }

  askDelete(key) {
    const closing = this.deleting === key;
    this.deleting = closing ? '' : key;
    this.editing = null;
    this.redraw();
    this.focusAfter(closing ? `[data-delete-term="${CSS.escape(key)}"]` : '[data-action="cancel-delete-term"]');
  }

  focusAfter(selector) {
    globalThis.document?.querySelector(selector)?.focus();
  }

  async saveDates() {
    const { Key, VacationDate, ReopeningDate } = this.editing;
    try {
      await UpdateTermDates(Key, VacationDate.trim(), ReopeningDate.trim());
    } catch (err) {
      this.say(failStatus('save the dates', err));
      return;
    }
    this.editing = null;
    await this.reread(okStatus(termDatesText(Key)));
  }

  async deleteTerm() {
    const key = this.deleting;
    try {
      await DeleteTerm(key);
    } catch (err) {
      this.say(failStatus(`delete ${key}`, err));
      return;
    }
    this.deleting = '';
    await this.reread(okStatus(termDeletedText(key)));
  }

  // After a change of the list: read it again, say the outcome, tell the view.
  async reread(status) {
    try {
      await this.read();
      this.status = status;
    } catch (err) {
      this.status = failStatus('read the terms', err);
    }
    this.onTerms();
    this.redraw();
  }

  async createTerm() {
    const { term, error } = termToCreate(this.newTerm, this.terms);
    if (error) {
      this.say({ text: error, error: true });
      return;
    }
    try {
      await CreateTerm(term);
    } catch (err) {
      this.say(failStatus('create term', err));
      return;
    }
    this.newTerm = emptyNewTerm();
    try {
      await this.read();
      this.status = okStatus(termCreatedText(term));
    } catch (err) {
      this.status = failStatus('read the terms', err);
    }
    this.onTerms();
    this.redraw();
  }

  async makeCurrent(key) {
    try {
      await SetCurrentTerm(key);
    } catch (err) {
      this.say(failStatus('switch term', err));
      return;
    }
    this.status = okStatus(termCurrentText(key));
    this.context.termChanged(this.terms.find((t) => t.Key === key) ?? { Key: key });
    this.redraw();
  }
}
