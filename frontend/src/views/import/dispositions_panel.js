// views/import/dispositions_panel.js: the Import & Roster view's class table of
// conduct, attitude and interest: one choice per learner of the roster's class,
// saved for the whole class at once.

import { BulkSaveDisposition } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml } from '../../html.js';
import { formChanged } from '../../learners.js';
import { optionList } from '../../options.js';
import { ATTITUDE_CHOICES, CONDUCT_CHOICES, INTEREST_CHOICES, dispositionOf, dispositionRecords } from '../../roster.js';
import { SAVING, failStatus, okStatus, statusLine } from '../../status.js';
import { section, unsavedMark } from './controls.js';

const DISPOSITIONS = [
  { field: 'Conduct', choices: CONDUCT_CHOICES },
  { field: 'Attitude', choices: ATTITUDE_CHOICES },
  { field: 'Interest', choices: INTEREST_CHOICES },
];
const FIELDS = DISPOSITIONS.map((d) => d.field);

export class DispositionsPanel {
  /** view: the host (the roster's class and learners, its unsaved marks). */
  constructor(view) {
    this.view = view;
    this.drafts = new Map();
    // The ratings as stored, to tell the table's unsaved choices.
    this.saved = new Map();
    this.status = null;
    this.saving = false;
    // The table's rows, built by markup() and filled in once the table nears the screen.
    this.rows = '';
  }

  // ---- Ratings ----

  /**
   * The stored ratings (learner ID → ratings) become the table's choices, except
   * the unsaved choices of this same class, which a re-read after an import must not drop.
   */
  take(saved) {
    const drafts = new Map(saved);
    for (const [id, draft] of this.drafts) {
      if (saved.has(id) && this.changed(id)) drafts.set(id, draft);
    }
    Object.assign(this, { saved, drafts });
  }

  /** Forgets every rating (a class that cannot be read). */
  clear() {
    Object.assign(this, { drafts: new Map(), saved: new Map() });
  }

  /** A learner's ratings were stored elsewhere (their form): the table shows and keeps them. */
  stored(id, ratings) {
    this.drafts.set(id, ratings);
    this.saved.set(id, ratings);
  }

  changed(id) {
    return formChanged(dispositionOf(this.saved.get(id)), dispositionOf(this.drafts.get(id)), FIELDS);
  }

  /** True while a choice in the table is not saved. */
  dirty() {
    return this.view.roster.some(({ Student }) => this.changed(Student.ID));
  }

  async saveAll() {
    const roster = this.view.roster;
    if (roster.length === 0) return;
    const records = dispositionRecords(roster, this.drafts);
    const done = await runBusy(this, 'saving', {
      start: () => this.view.render(),
      work: async () => okStatus(`Saved for ${await BulkSaveDisposition(records)} student(s).`),
      fail: (err) => failStatus('save', err),
      show: (status, ok) => {
        this.status = status;
        if (ok) for (const { StudentID, ...draft } of records) this.saved.set(StudentID, draft);
      },
    });
    if (done) this.view.render();
  }

  // ---- Drawing ----

  markup() {
    const { roster, selectedClass, activeSection } = this.view;
    const shownClass = selectedClass || 'the selected class';
    this.rows = roster
      .map(({ Student }) => {
        const draft = dispositionOf(this.drafts.get(Student.ID));
        const selects = DISPOSITIONS.map(
          ({ field, choices }) =>
            `<td><select data-disposition="${field}" aria-label="${field} of ${escapeHtml(Student.Name)}">${optionList(choices, draft[field])}</select></td>`,
        ).join('');
        return `<tr data-student="${escapeHtml(Student.ID)}"><td class="name-cell">${escapeHtml(Student.Name)}</td>${selects}</tr>`;
      })
      .join('');
    const body =
      roster.length === 0
        ? '<p class="hint">No students in this class yet.</p>'
        : `<div class="table-page"><table class="disposition-table">
            <thead><tr><th>Student</th><th>Conduct</th><th>Attitude</th><th>Interest</th></tr></thead>
            <tbody></tbody></table></div>`;
    const disabled = roster.length === 0 || this.saving ? ' disabled' : '';
    return section(
      'roster',
      'import-disposition',
      activeSection,
      `
      <h2>Conduct, Attitude &amp; Interest</h2>
      <p class="hint">Pick a value for each student in "${escapeHtml(shownClass)}" (see the Class selector above to switch class), then save the whole list at once. Existing attendance, remarks, and promotion status are left untouched.</p>
      ${body}
      <div class="actions"><button type="button" class="primary" id="disposition-save"${disabled}>${this.saving ? SAVING : 'Save All'}</button>${unsavedMark('table', this.dirty())}</div>
      ${statusLine(this.status)}`,
    );
  }

  /** Binds the drawn section's controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    this.attachTable(root.querySelector('.disposition-table tbody'));
    on('#disposition-save', 'click', () => this.saveAll());
  }

  // A class's 180 selectors would cost the roster its first frame, so the table's rows are
  // built only when the table comes near the screen (a hidden section never does).
  attachTable(tbody) {
    if (!tbody) return;
    const fill = () => {
      tbody.innerHTML = this.rows;
      for (const row of tbody.rows) {
        row.addEventListener('change', () => {
          const draft = {};
          for (const select of row.querySelectorAll('select[data-disposition]')) draft[select.dataset.disposition] = select.value;
          this.drafts.set(row.dataset.student, draft);
          this.view.markUnsaved();
        });
      }
    };
    const watch = new IntersectionObserver(
      (entries) => {
        if (!entries.some((entry) => entry.isIntersecting)) return;
        watch.disconnect();
        fill();
      },
      { rootMargin: '200px' },
    );
    watch.observe(tbody.closest('table'));
  }
}
