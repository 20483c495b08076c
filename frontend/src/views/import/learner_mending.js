// views/import/learner_mending.js: the learner form's way out for a learner entered
// by mistake: "Merge into another learner…" (a mistyped ID: every mark and term
// record goes to the right learner, each clash picked by the user) and "Remove…"
// (a learner with marks of this term alone), each asked in place before it is done.

import { MergeStudents, PreviewMerge, RemoveStudent } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml } from '../../html.js';
import { failStatus, okStatus } from '../../status.js';
import { mergeCandidates, mergeChoices, mergeClashes, mergeSummary, mergedText, named, removeQuestion, removedText } from './mending_model.js';

export class LearnerMending {
  /** roster: the roster panel whose open form this mends (its view holds the roster and status). */
  constructor(roster) {
    this.roster = roster;
    this.reset();
  }

  reset() {
    // null, "merge" or "remove": what is being asked.
    this.mode = null;
    this.intoId = '';
    this.preview = null;
    // The pick of each clash: { key: "From" | "Into" }.
    this.picked = {};
    this.working = false;
  }

  get view() {
    return this.roster.view;
  }

  get learner() {
    return this.view.roster.find((e) => e.Student.ID === this.roster.editingStudentID) ?? null;
  }

  // ---- Drawing ----

  markup() {
    const entry = this.learner;
    if (!entry) return '';
    const open = (mode) => `aria-expanded="${this.mode === mode}"`;
    return `
      <div class="mending">
        <div class="actions">
          <button type="button" id="mend-merge" ${open('merge')}>Merge into another learner…</button>
          <button type="button" id="mend-remove" ${open('remove')}>Remove…</button>
        </div>
        ${this.mode === 'merge' ? this.mergeMarkup(entry.Student) : ''}
        ${this.mode === 'remove' ? this.removeMarkup(entry) : ''}
      </div>`;
  }

  removeMarkup(entry) {
    const question = removeQuestion(entry.Student, entry.ImportedSubjects?.length ?? 0);
    return `
      <div class="note mend-confirm" role="group" aria-labelledby="mend-remove-question">
        <p id="mend-remove-question">${escapeHtml(question)}</p>
        <div class="actions">
          <button type="button" class="primary danger" id="mend-remove-confirm"${this.working ? ' disabled' : ''}>${this.working ? 'Removing…' : 'Remove'}</button>
          <button type="button" id="mend-cancel">Cancel</button>
        </div>
      </div>`;
  }

  mergeMarkup(student) {
    const candidates = mergeCandidates(this.view.roster, student.ID);
    const options = candidates
      .map((s) => `<option value="${escapeHtml(s.ID)}"${s.ID === this.intoId ? ' selected' : ''}>${escapeHtml(named(s))}</option>`)
      .join('');
    return `
      <div class="note mend-confirm" role="group" aria-labelledby="mend-merge-title">
        <h3 id="mend-merge-title">Merge ${escapeHtml(named(student))} into another learner</h3>
        <div class="field-grid">
          <div class="field"><label for="mend-into">Merge into</label><select id="mend-into"><option value="">Choose a learner</option>${options}</select></div>
        </div>
        ${this.preview ? this.previewMarkup() : ''}
        <div class="actions">
          ${
            this.preview
              ? `<button type="button" class="primary" id="mend-merge-confirm"${this.working ? ' disabled' : ''}>${this.working ? 'Merging…' : 'Merge'}</button>`
              : `<button type="button" class="primary" id="mend-merge-check"${this.intoId && !this.working ? '' : ' disabled'}>Show what moves</button>`
          }
          <button type="button" id="mend-cancel">Cancel</button>
        </div>
      </div>`;
  }

  previewMarkup() {
    const clashes = mergeClashes(this.preview);
    const from = named(this.preview.From);
    const into = named(this.preview.Into);
    const asks = clashes
      .map((c, i) => {
        const radio = (keep, caption, value) =>
          `<label class="choice"><input type="radio" name="mend-clash-${i}" data-clash="${escapeHtml(c.key)}" value="${keep}"${this.picked[c.key] === keep ? ' checked' : ''}> ${escapeHtml(caption)}: ${escapeHtml(value)}</label>`;
        return `
          <fieldset class="mend-clash">
            <legend>${escapeHtml(c.what)}: which to keep?</legend>
            ${radio('Into', into, c.into)}
            ${radio('From', from, c.from)}
          </fieldset>`;
      })
      .join('');
    return `<p class="mend-summary">${escapeHtml(mergeSummary(this.preview))}</p>${asks}`;
  }

  // ---- Actions ----

  toggle(mode) {
    const same = this.mode === mode;
    this.reset();
    if (!same) this.mode = mode;
    this.view.render();
    this.view.root.querySelector(same ? `#mend-${mode}` : mode === 'merge' ? '#mend-into' : '#mend-remove-confirm')?.focus();
  }

  chooseInto(id) {
    this.intoId = id;
    this.preview = null;
    this.picked = {};
    this.view.render();
    this.view.root.querySelector('#mend-into')?.focus();
  }

  async check() {
    const view = this.view;
    const fromId = this.roster.editingStudentID;
    try {
      this.preview = await PreviewMerge(fromId, this.intoId);
    } catch (err) {
      view.status = failStatus('prepare the merge', err);
    }
    view.render();
    view.root.querySelector(this.preview ? '#mend-merge-confirm' : '#mend-merge-check')?.focus();
  }

  async merge() {
    const view = this.view;
    const preview = this.preview;
    const { missing, choices } = mergeChoices(mergeClashes(preview), this.picked);
    if (missing > 0) {
      view.status = { text: `Choose which to keep for ${missing === 1 ? 'the one clash' : `all ${missing} clashes`} first.`, error: true };
      view.render();
      return;
    }
    await this.finish(() => MergeStudents(preview.From.ID, preview.Into.ID, choices), (outcome) => mergedText(preview, outcome), 'merge');
  }

  async remove() {
    const student = this.learner?.Student;
    if (!student) return;
    await this.finish(() => RemoveStudent(student.ID), () => removedText(student), 'remove');
  }

  // The shared steps of a merge and a removal: the call, the status, then the form closed and the class read again.
  async finish(call, said, what) {
    const view = this.view;
    const done = await runBusy(this, 'working', {
      start: () => view.render(),
      work: async () => okStatus(said(await call())),
      fail: (err) => failStatus(what === 'merge' ? 'merge the learners' : 'remove the learner', err),
      show: (status, ok) => {
        view.status = status;
        if (ok) this.roster.closeForm();
      },
      refresh: (ok) => ok && view.refreshAfterCommit(),
    });
    if (done) view.render();
  }

  /** Binds the drawn controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#mend-merge', 'click', () => this.toggle('merge'));
    on('#mend-remove', 'click', () => this.toggle('remove'));
    on('#mend-cancel', 'click', () => this.toggle(this.mode));
    on('#mend-into', 'change', (e) => this.chooseInto(e.target.value));
    on('#mend-merge-check', 'click', () => this.check());
    on('#mend-merge-confirm', 'click', () => this.merge());
    on('#mend-remove-confirm', 'click', () => this.remove());
    for (const radio of root.querySelectorAll('input[data-clash]')) {
      radio.addEventListener('change', () => {
        if (radio.checked) this.picked[radio.dataset.clash] = radio.value;
      });
    }
  }
}
