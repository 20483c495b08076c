// views/settings/promotion_panel.js: the Settings view's Promotion section. The
// classes' targets are chosen, the moves previewed learner by learner, then
// committed; the commit makes a backup first, which the Backups section then lists.

import { CommitPromotion, PreviewPromotion, RecordSuggestedStatuses } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml, textOrDash } from '../../html.js';
import { levelPill, optionList } from '../../options.js';
import { failStatus, okStatus, statusLine } from '../../status.js';
import {
  PROMOTION_ACTIONS,
  defaultSourceTerm,
  groupPreviewRows,
  promotionMappings,
  promotionOutcomeText,
  promotionOverrides,
  recordedText,
  rowFlag,
  shownAction,
  targetOptions,
  unrecordedRows,
} from './promotion_model.js';

const NOT_PROMOTING = '— Not promoting this class —';

export class PromotionPanel {
  /**
   * classes(): the form's classes as they stand; terms(): the terms on file;
   * currentKey(): the current term's key or null; redraw(): draws the view again;
   * onBackup(): a backup was made (the commit makes one first).
   */
  constructor({ classes, terms, currentKey, redraw, onBackup }) {
    Object.assign(this, { classes, terms, currentKey, redraw, onBackup });
    this.sourceTermKey = '';
    this.targets = new Map();
    this.preview = null;
    this.overrides = new Map();
    this.status = null;
    // A second commit while one runs would send the same thing twice.
    this.committing = false;
    this.recording = false;
    // The learners whose suggested status was last recorded, listed under the preview.
    this.recorded = null;
    // Bumped by every change of source or target, so a preview answered after one is dropped.
    this.choice = 0;
  }

  /** The terms on file have changed: a source not yet chosen gets the default one. */
  termsChanged() {
    if (!this.sourceTermKey) this.sourceTermKey = defaultSourceTerm(this.terms(), this.currentKey());
  }

  markup() {
    const intro = `
      <h2>Promotion</h2>
      <p class="hint">Move promoted students into their next class for the new academic year. Repeated students stay where they are; students with no promotion status recorded are skipped rather than guessed.</p>`;
    const terms = this.terms();
    if (!terms.length) return `${intro}<p class="hint">Create a term first (see the Terms tab) before running promotion.</p>`;
    const classes = this.classes();
    if (!classes.length) return `${intro}<p class="hint">Add classes first (see the Classes tab) before running promotion.</p>`;
    const mapRows = classes
      .map((cls, i) => {
        const target = this.targets.get(cls.Name) ?? '';
        const choices = targetOptions(classes, i)
          .map((name) => `<option value="${escapeHtml(name)}"${name === target ? ' selected' : ''}>${escapeHtml(name)}</option>`)
          .join('');
        return `
          <tr>
            <td>${textOrDash(cls.Name)}</td>
            <td>${levelPill(cls.Level || 'JHS')}</td>
            <td><select data-target-for="${i}" aria-label="Target class for ${escapeHtml(cls.Name)}"><option value="">${NOT_PROMOTING}</option>${choices}</select></td>
          </tr>`;
      })
      .join('');
    return `
      ${intro}
      <div class="field-grid">
        <div>
          <label for="promotion-source">Promote using promotion status recorded in</label>
          <select id="promotion-source">${optionList(
            terms.map((t) => t.Key),
            this.sourceTermKey,
          )}</select>
        </div>
      </div>
      <table class="promotion-map">
        <thead><tr><th>Class</th><th>Level</th><th>Target Class</th></tr></thead>
        <tbody>${mapRows}</tbody>
      </table>
      <div class="actions"><button type="button" data-action="preview-promotion">Preview</button></div>
      ${this.preview ? this.previewMarkup() : ''}
      ${statusLine(this.status)}`;
  }

  previewMarkup() {
    const p = this.preview;
    const groups = groupPreviewRows(p.Rows)
      .map((group) => {
        const rows = group.rows
          .map((row) => {
            const action = shownAction(row, this.overrides);
            const flag = rowFlag(row, action);
            // Nobody decides for a learner no longer at school: promotion skips them.
            const fixed = row.Reason ? ' disabled' : '';
            return `
              <tr data-student="${escapeHtml(row.StudentID)}">
                <td>${escapeHtml(row.StudentName)}${flag ? `<span class="flag-pill">${escapeHtml(flag)}</span>` : ''}</td>
                <td>${textOrDash(row.PromotionStatus)}</td>
                <td><select data-override="${escapeHtml(row.StudentID)}" aria-label="Action for ${escapeHtml(row.StudentName)}"${fixed}>${optionList(PROMOTION_ACTIONS, action)}</select></td>
              </tr>`;
          })
          .join('');
        return `
          <div class="promotion-group">
            <h3>${escapeHtml(group.source)} → ${escapeHtml(group.target)}</h3>
            <table>
              <thead><tr><th>Student</th><th>Recorded Status</th><th>Action</th></tr></thead>
              <tbody>${rows}</tbody>
            </table>
          </div>`;
      })
      .join('');
    const unrecorded = unrecordedRows(p).length;
    // Only the promotion term's cards suggest a status.
    const record =
      p.PromotionTerm && unrecorded
        ? `<div class="actions"><button type="button" data-action="record-suggested"${this.recording ? ' disabled' : ''}>Record the suggested statuses (${unrecorded})</button></div>`
        : '';
    return `
      <div class="promotion-preview">
        <p class="note"><strong>${p.PromoteCount}</strong> to promote, <strong>${p.RepeatCount}</strong> to repeat, <strong>${p.SkipCount}</strong> skipped (no promotion status recorded).</p>
        ${record}
        ${this.recordedMarkup()}
        ${groups}
        <div class="actions"><button type="button" class="primary" data-action="confirm-promotion"${this.committing ? ' disabled' : ''}>Confirm Promotion</button></div>
      </div>`;
  }

  recordedMarkup() {
    if (!this.recorded) return '';
    const lines = [...this.recorded.Recorded, ...this.recorded.WithoutMarks]
      .map(
        (r) =>
          `<li data-recorded="${escapeHtml(r.StudentID)}">${escapeHtml(r.StudentName)} (${escapeHtml(r.SourceClass)}): ${
            r.PromotionStatus ? escapeHtml(r.PromotionStatus) : 'no marks in this term, nothing recorded'
          }</li>`,
      )
      .join('');
    return `
      <div class="recorded-statuses" role="status">
        <p>${escapeHtml(recordedText(this.recorded))}</p>
        ${lines ? `<ul>${lines}</ul>` : ''}
      </div>`;
  }

  /** Binds the drawn section's controls; each(selector, event, handler) binds within the view. */
  attach(root, each) {
    each('#promotion-source', 'change', (el) => {
      this.sourceTermKey = el.value;
      this.dropPreview();
      this.redraw();
    });
    each('[data-target-for]', 'change', (el) => {
      const name = this.classes()[Number(el.dataset.targetFor)].Name;
      if (el.value) this.targets.set(name, el.value);
      else this.targets.delete(name);
      this.dropPreview();
      this.redraw();
    });
    each('[data-action="preview-promotion"]', 'click', () => this.previewPromotion());
    each('[data-override]', 'change', (el) => {
      this.overrides.set(el.dataset.override, el.value);
      this.redraw();
    });
    each('[data-action="confirm-promotion"]', 'click', (el) => this.confirmPromotion(el));
    each('[data-action="record-suggested"]', 'click', (el) => this.recordSuggested(el));
  }

  dropPreview() {
    this.preview = null;
    this.recorded = null;
    this.overrides = new Map();
    this.choice += 1;
  }

  async previewPromotion() {
    const mappings = promotionMappings(this.classes(), this.targets);
    if (!mappings.length) {
      this.status = { text: 'Choose at least one target class first.', error: true };
      this.redraw();
      return;
    }
    const choice = this.choice;
    let preview = null;
    let status = null;
    try {
      preview = await PreviewPromotion(mappings, this.sourceTermKey);
    } catch (err) {
      status = failStatus('preview promotion', err);
    }
    // The source or a target changed meanwhile: this answer is for choices no longer shown.
    if (choice !== this.choice) return;
    this.preview = preview;
    this.overrides = new Map();
    this.recorded = null;
    this.status = status;
    this.redraw();
  }

  // Records what the cards suggest for the learners without a status, lists them and
  // draws the preview again; the overrides chosen stay.
  async recordSuggested(button) {
    if (!this.preview || this.recording) return;
    const choice = this.choice;
    const mappings = promotionMappings(this.classes(), this.targets);
    let recorded = null;
    let preview = null;
    let status = null;
    this.recording = true;
    button.disabled = true;
    try {
      recorded = await RecordSuggestedStatuses(mappings, this.sourceTermKey);
      preview = await PreviewPromotion(mappings, this.sourceTermKey);
    } catch (err) {
      status = failStatus('record the suggested statuses', err);
    } finally {
      this.recording = false;
    }
    if (choice !== this.choice) return;
    if (preview) this.preview = preview;
    if (recorded) this.recorded = recorded;
    this.status = status;
    this.redraw();
  }

  async confirmPromotion(button) {
    if (!this.preview) return;
    const done = await runBusy(this, 'committing', {
      start: () => (button.disabled = true),
      work: async () =>
        okStatus(
          promotionOutcomeText(
            await CommitPromotion(promotionMappings(this.classes(), this.targets), this.sourceTermKey, promotionOverrides(this.overrides)),
          ),
        ),
      fail: (err) => failStatus('commit promotion', err),
      show: (status, ok) => {
        this.status = status;
        if (ok) Object.assign(this, { preview: null, recorded: null, targets: new Map(), overrides: new Map() });
      },
      // The commit made a backup first.
      refresh: () => this.onBackup(),
    });
    if (done) this.redraw();
  }
}
