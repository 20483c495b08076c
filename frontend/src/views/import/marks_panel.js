// views/import/marks_panel.js: a class's marks for one subject in the current term,
// opened from the roster as a sheet (learners down; class score, exam score and
// total across) and corrected in place. Only the rows changed are sent; the service
// checks them with the score import's rules and saves them together, or none.

import { GetMarkSheet, SaveMarks } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml } from '../../html.js';
import { optionList } from '../../options.js';
import { classSubjects } from '../../roster.js';
import { SAVING, failStatus, okStatus } from '../../status.js';
import { changedMarks, markCells, nextRow, refusedRows, rowTotal, savedMarksText } from './marks_model.js';

const COLUMNS = [
  ['ClassScore', 'Class Score'],
  ['ExamScore', 'Exam Score'],
];

export class MarkSheetPanel {
  /** view: the Import & Roster view (its roster class, settings, status line and refresh). */
  constructor(view) {
    this.view = view;
    this.subject = '';
    // The sheet as opened from the service, else null; its cells as opened and as typed.
    this.sheet = null;
    this.opened = [];
    this.cells = [];
    this.savedBy = '';
    this.opening = false;
    this.saving = false;
    // The rows the last refused save named, marked until the next save.
    this.refused = new Set();
  }

  dirty() {
    return this.sheet !== null && changedMarks(this.opened, this.cells).length > 0;
  }

  close() {
    this.sheet = null;
    this.opened = [];
    this.cells = [];
    this.refused = new Set();
  }

  // ---- Drawing ----

  markup() {
    const view = this.view;
    // A sheet of another class than the roster's is dropped.
    if (this.sheet && this.sheet.Class !== view.selectedClass) this.close();
    const subjects = classSubjects(view.settings, view.selectedClass);
    if (!subjects.includes(this.subject)) this.subject = subjects[0] ?? '';
    const off = subjects.length === 0 || this.opening ? ' disabled' : '';
    return `
      <div class="field-grid marks-open">
        <div class="field"><label for="marks-subject">Subject</label><select id="marks-subject">${optionList(subjects, this.subject)}</select></div>
        <div class="field field--action"><button type="button" id="marks-open"${off} aria-expanded="${this.sheet !== null}">${this.sheet ? 'Close the marks' : 'Correct marks…'}</button></div>
      </div>
      ${this.sheet ? this.sheetMarkup() : ''}`;
  }

  sheetMarkup() {
    const { sheet } = this;
    const max = { ClassScore: sheet.ClassScoreMax, ExamScore: sheet.ExamScoreMax };
    const head = COLUMNS.map(([field, caption]) => `<th class="num" scope="col">${caption} (of ${escapeHtml(max[field])})</th>`).join('');
    const rows = this.cells
      .map((r, i) => {
        // A row the service refused points at the status line that says why.
        const fault = this.refused.has(r.StudentID) ? ' aria-invalid="true" aria-describedby="marks-status"' : '';
        const inputs = COLUMNS.map(
          ([field, caption]) =>
            `<td class="num"><input type="text" inputmode="decimal" autocomplete="off" class="mark-cell" data-row="${i}" data-field="${field}" value="${escapeHtml(r[field])}" aria-label="${caption} of ${escapeHtml(r.StudentName)}"${fault}></td>`,
        ).join('');
        return `<tr><th scope="row" class="name-cell">${escapeHtml(r.StudentName)} <span class="learner-facts">${escapeHtml(r.StudentID)}</span></th>${inputs}<td class="num" data-total="${i}">${escapeHtml(rowTotal(r.ClassScore, r.ExamScore))}</td></tr>`;
      })
      .join('');
    return `
      <div class="note mark-sheet" role="group" aria-labelledby="mark-sheet-title">
        <h3 id="mark-sheet-title">${escapeHtml(sheet.Class)} · ${escapeHtml(sheet.Subject)}: marks this term</h3>
        <p class="hint">Type a mark over the one on file; Enter or ↓ moves down the column, ↑ up. Only the marks you change are saved, all together, checked as an imported sheet is.</p>
        <div class="table-scroll"><table class="mark-sheet-table">
          <thead><tr><th scope="col">Student</th>${head}<th class="num" scope="col">Total</th></tr></thead>
          <tbody>${rows}</tbody></table></div>
        ${this.refused.size ? `<p id="marks-status" class="visually-hidden">${escapeHtml(this.view.status?.text ?? '')}</p>` : ''}
        <div class="field-grid">
          <div class="field"><label for="marks-by">Saved by</label><input type="text" id="marks-by" autocomplete="name" value="${escapeHtml(this.savedBy)}"></div>
        </div>
        <div class="actions">
          <button type="button" class="primary" id="marks-save"${this.saving ? ' disabled' : ''}>${this.saving ? SAVING : 'Save marks'}</button>
        </div>
      </div>`;
  }

  // ---- Actions ----

  async toggle() {
    const view = this.view;
    if (this.sheet) {
      this.close();
      view.render();
      view.root.querySelector('#marks-open')?.focus();
      return;
    }
    const done = await runBusy(this, 'opening', {
      start: () => view.render(),
      work: async () => {
        const sheet = await GetMarkSheet(view.selectedClass, this.subject);
        this.sheet = sheet;
        this.opened = markCells(sheet);
        this.cells = markCells(sheet);
        return null;
      },
      fail: (err) => failStatus('open the marks', err),
      show: (status) => {
        if (status) view.status = status;
      },
    });
    if (!done) return;
    view.render();
    view.root.querySelector(this.sheet ? '.mark-cell' : '#marks-open')?.focus();
  }

  async save() {
    const view = this.view;
    const edits = changedMarks(this.opened, this.cells);
    const { Class, Subject } = this.sheet;
    const done = await runBusy(this, 'saving', {
      start: () => view.render(),
      work: async () => okStatus(savedMarksText(edits.length ? await SaveMarks(Class, Subject, edits, this.savedBy.trim()) : 0)),
      fail: (err) => failStatus('save the marks', err),
      show: (status, ok) => {
        view.status = status;
        this.refused = ok ? new Set() : refusedRows(status.text, this.cells);
        if (ok) this.opened = this.cells.map((r) => ({ ...r }));
      },
      refresh: (ok) => ok && view.refreshAfterCommit(),
    });
    if (done) view.render();
  }

  // Enter and the arrows move along the column, as in a spreadsheet.
  move(event, input) {
    const to = nextRow(event.key, Number(input.dataset.row), this.cells.length);
    if (to === null) return;
    event.preventDefault();
    this.view.root.querySelector(`.mark-cell[data-row="${to}"][data-field="${input.dataset.field}"]`)?.focus();
  }

  /** Binds the drawn controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#marks-subject', 'change', (e) => {
      this.subject = e.target.value;
      // The open sheet is of the subject it was opened for: another subject drops it.
      if (this.sheet) {
        this.close();
        this.view.render();
        this.view.root.querySelector('#marks-subject')?.focus();
      }
    });
    on('#marks-open', 'click', () => this.toggle());
    on('#marks-by', 'input', (e) => {
      this.savedBy = e.target.value;
    });
    on('#marks-save', 'click', () => this.save());
    for (const input of root.querySelectorAll('.mark-cell')) {
      input.addEventListener('input', () => {
        const row = this.cells[Number(input.dataset.row)];
        row[input.dataset.field] = input.value;
        const total = root.querySelector(`[data-total="${input.dataset.row}"]`);
        if (total) total.textContent = rowTotal(row.ClassScore, row.ExamScore);
      });
      input.addEventListener('keydown', (event) => this.move(event, input));
    }
  }
}
