// views/settings/terms_panel.js: the Settings view's Terms section. Terms are
// created and switched at once, not by the form's Save; their outcome is said on
// the section's own status line, and a switch moves the school context to the new term.

import { CreateTerm, ListTerms, SetCurrentTerm } from '../../bridge.js';
import { escapeHtml, textOrDash } from '../../html.js';
import { failStatus, okStatus, statusLine } from '../../status.js';
import { termCreatedText, termCurrentText, termToCreate, thirdTermNote } from './terms_model.js';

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
  }

  /** Reads the list of terms. */
  async read() {
    this.terms = (await ListTerms()) ?? [];
  }

  get currentKey() {
    return this.context.term?.Key || null;
  }

  markup() {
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
            }</span>
          </div>`,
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
