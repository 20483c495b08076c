// views/import/roster_panel.js: the Import & Roster view's roster. Each learner of
// the chosen class with subject coverage and results; a learner's form with their
// details and term record, opened under their row; a new learner added by hand.

import { AddStudent, GetClassSummary, GetReportCard, GetStudentTermMeta, SaveStudentTermMeta, UpdateStudentDetails } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml } from '../../html.js';
import {
  DETAIL_FIELDS,
  SEX_CHOICES,
  coreWarning,
  detailsOf,
  detailsFault,
  formChanged,
  learnerFacts,
  levelCoreSubjects,
  missingCore,
  studentToSave,
} from '../../learners.js';
import { optionList } from '../../options.js';
import {
  ATTITUDE_CHOICES,
  CONDUCT_CHOICES,
  INTEREST_CHOICES,
  PROMOTION_CHOICES,
  classLevel,
  classSubjects,
  coverage,
  dispositionOf,
  metaToSave,
  needsSuggestions,
  resultCells,
  withSuggestions,
} from '../../roster.js';
import { SAVING, errorText, failStatus, okStatus, statusLine } from '../../status.js';
import { confirmLeave } from '../../unsaved.js';
import { classSelect, section, unsavedMark } from './controls.js';
import { LearnerMending } from './learner_mending.js';
import { MarkSheetPanel } from './marks_panel.js';
import { LeaversPanel } from './leavers_panel.js';

// The fields of the learner form, in the order of its grid.
const META_SELECTS = [
  { field: 'Conduct', caption: 'Conduct', choices: CONDUCT_CHOICES },
  { field: 'Attitude', caption: 'Attitude', choices: ATTITUDE_CHOICES },
  { field: 'Interest', caption: 'Interest', choices: INTEREST_CHOICES },
  { field: 'PromotionStatus', caption: 'Promotion Status', choices: PROMOTION_CHOICES },
];
const META_REMARKS = [
  { field: 'ClassTeacherRemark', caption: "Class Teacher's Remark" },
  { field: 'HeadteacherRemark', caption: "Headteacher's Remark" },
];
const META_FIELDS = ['DaysPresent', 'TotalSchoolDays', ...META_SELECTS.map((m) => m.field), ...META_REMARKS.map((m) => m.field)];
const NEW_LEARNER_FIELDS = ['ID', ...DETAIL_FIELDS];
const ROSTER_COLUMNS = 9;

const sexOptions = (current) =>
  SEX_CHOICES.map(
    ({ value, caption }) => `<option value="${value}"${value === (current ?? '') ? ' selected' : ''}>${escapeHtml(caption)}</option>`,
  ).join('');

// Sex, age and house under the learner's name: columns of their own would squeeze the names.
// A form's refusal, inside the form, tied to its field by the id prefix-problem.
function faultLine(prefix, fault) {
  return fault ? `<p class="status-message error form-problem" id="${prefix}-problem" role="alert">${escapeHtml(fault.text)}</p>` : '';
}

function learnerLine(student) {
  const parts = learnerFacts(student);
  return parts ? `<span class="learner-facts">${escapeHtml(parts)}</span>` : '';
}

export class RosterPanel {
  /**
   * view: the host (settings, status, the chosen class with its roster and results,
   * the class table whose ratings a saved form replaces).
   */
  constructor(view) {
    this.view = view;
    this.editingStudentID = null;
    // Why the learner's form, or the new learner's, was refused: { field, text } (field null: no one field), else null.
    this.formFault = null;
    this.newFault = null;
    this.editingMeta = {};
    this.openedMeta = {};
    // The learner's own details in the form (name, sex, age, house), as opened and as edited.
    this.editingDetails = {};
    this.openedDetails = {};
    this.savingForm = false;
    // The "+ Add learner" form's values while it is open, else null.
    this.newLearner = null;
    this.addingLearner = false;
    // A learner entered by mistake, merged or removed from their form; a class's marks corrected in place.
    this.mending = new LearnerMending(this);
    this.marks = new MarkSheetPanel(view);
    this.leavers = new LeaversPanel(view);
  }

  // The learner whose form is open, as the roster has them.
  editingStudent() {
    return this.view.roster.find((entry) => entry.Student.ID === this.editingStudentID)?.Student ?? null;
  }

  // ---- Unsaved edits ----

  formDirty() {
    if (this.editingStudentID === null) return false;
    return (
      formChanged(this.openedDetails, this.editingDetails, DETAIL_FIELDS) ||
      formChanged(this.openedMeta, this.editingMeta, META_FIELDS)
    );
  }

  newLearnerDirty() {
    return this.newLearner !== null && formChanged(detailsOf(null), this.newLearner, NEW_LEARNER_FIELDS);
  }

  // ---- The learner form ----

  closeForm() {
    this.editingStudentID = null;
    this.formFault = null;
    this.editingMeta = {};
    this.openedMeta = {};
    this.editingDetails = {};
    this.openedDetails = {};
    this.mending.reset();
  }

  async toggleForm(studentId) {
    const view = this.view;
    const closing = this.editingStudentID === studentId;
    if (this.formDirty() && !(await confirmLeave(closing ? "close this learner's form" : 'open another learner'))) return;
    if (closing) {
      this.closeForm();
      view.render();
      return;
    }
    let meta;
    try {
      meta = (await GetStudentTermMeta(studentId)) ?? {};
    } catch (err) {
      view.status = failStatus(`load the details of ${studentId}`, err);
      view.render();
      return;
    }
    if (needsSuggestions(meta)) {
      try {
        meta = withSuggestions(meta, await GetReportCard(studentId));
      } catch {
        // A learner without results yet has no suggestions; the fields stay empty.
      }
    }
    const details = detailsOf(view.roster.find((entry) => entry.Student.ID === studentId)?.Student);
    await this.leavers.formOpened();
    this.editingStudentID = studentId;
    this.formFault = null;
    Object.assign(this, { editingMeta: { ...meta }, openedMeta: { ...meta } });
    Object.assign(this, { editingDetails: { ...details }, openedDetails: { ...details } });
    view.render();
    view.root.querySelector('.meta-form-row')?.scrollIntoView?.({ block: 'nearest' });
  }

  // The learner's own details go first (only when changed), then the term record.
  // A refused save keeps the form open with the user's edits.
  async saveForm() {
    const view = this.view;
    const studentId = this.editingStudentID;
    if (studentId === null || this.savingForm) return;
    this.formFault = detailsFault(this.editingDetails);
    if (this.formFault) {
      this.showFault('meta', this.formFault);
      return;
    }
    const entry = view.roster.find((e) => e.Student.ID === studentId);
    const student = studentToSave(this.editingDetails, entry?.Student.Class ?? view.selectedClass, entry?.Student.PhotoPath);
    const saved = metaToSave(studentId, this.editingMeta);
    const done = await runBusy(this, 'savingForm', {
      start: () => view.render(),
      work: async () => {
        if (formChanged(this.openedDetails, this.editingDetails, DETAIL_FIELDS)) {
          await UpdateStudentDetails(student);
          if (entry) entry.Student = { ...entry.Student, ...student };
          this.openedDetails = detailsOf(student);
        }
        await SaveStudentTermMeta(saved);
        return okStatus(`Saved details for ${studentId}.`);
      },
      fail: (err) => failStatus('save', err),
      show: (status, ok) => {
        // A refusal is said in the form, beside what it is about; a success where the form was.
        if (!ok) {
          this.formFault = { field: null, text: status.text };
          return;
        }
        view.status = status;
        // The class table follows, so its "Save All" does not put back the ratings just replaced.
        view.dispositions.stored(studentId, dispositionOf(saved));
        this.closeForm();
      },
      refresh: (ok) => ok && this.readResults(),
    });
    if (done) view.render();
  }

  // The class's results after a learner's record changed; a failed read is said after the save's success.
  async readResults() {
    const view = this.view;
    try {
      view.classSummary = (await GetClassSummary(view.selectedClass)) ?? [];
    } catch (err) {
      view.status = { text: `${view.status.text} Could not load the results: ${errorText(err)}`, error: true };
    }
  }

  // ---- Adding a learner by hand ----

  async toggleNewLearner() {
    if (this.newLearner === null) {
      this.openNewLearner();
      return;
    }
    if (this.newLearnerDirty() && !(await confirmLeave('drop the new learner'))) return;
    this.newLearner = null;
    this.view.render();
    this.view.root.querySelector('#add-learner')?.focus();
  }

  // Opens the new learner's form on the roster, whichever sub-tab asked for it.
  openNewLearner() {
    if (this.newLearner === null) this.newFault = null;
    this.newLearner ??= detailsOf(null);
    this.view.activeSection = 'roster';
    this.view.render();
    this.view.root.querySelector('#new-ID')?.focus();
  }

  async addLearner() {
    const view = this.view;
    const form = this.newLearner;
    if (form === null || this.addingLearner) return;
    this.newFault = detailsFault(form, true);
    if (this.newFault) {
      this.showFault('new', this.newFault);
      return;
    }
    const className = view.selectedClass;
    const student = studentToSave(form, className);
    const done = await runBusy(this, 'addingLearner', {
      start: () => view.render(),
      work: async () => {
        await AddStudent(student);
        return okStatus(`Added ${student.Name} (${student.ID}) to ${className}.`);
      },
      fail: (err) => failStatus('add the learner', err),
      show: (status, ok) => {
        if (!ok) {
          this.newFault = { field: null, text: status.text };
          return;
        }
        view.status = status;
        this.newLearner = null;
      },
      refresh: (ok) => ok && view.refreshAfterCommit(),
    });
    if (done) view.render();
  }

  // Draws a form's refusal inside it and puts the keyboard on the field at fault.
  showFault(prefix, fault) {
    this.view.render();
    if (fault.field) this.view.root.querySelector(`#${prefix}-${fault.field}`)?.focus();
  }

  // ---- Drawing ----

  markup() {
    const view = this.view;
    const body =
      view.roster.length === 0
        ? '<p class="hint roster-empty">No students in this class yet - they appear here automatically after their first score import, a class list, or "+ Add learner".</p>'
        : this.rosterTable();
    const noClass = view.settings.Classes.length === 0;
    return section(
      'roster',
      'import-roster',
      view.activeSection,
      `
      <h2>Roster &amp; Coverage</h2>
      <p class="hint">Which subjects already have a score on file, and each student's computed total/average/position once every subject counts toward it.</p>
      <div class="field-grid">
        <div class="field"><label for="roster-class">Class</label>${classSelect(view.settings, 'roster-class', view.selectedClass)}</div>
      </div>
      <div class="actions"><button type="button" id="add-learner"${noClass ? ' disabled' : ''} aria-expanded="${this.newLearner !== null}">+ Add learner</button></div>
      ${this.newLearner !== null ? this.newLearnerForm() : ''}
      ${this.marks.markup()}
      ${body}
      ${this.leavers.markup()}
      ${statusLine(view.status)}`,
    );
  }

  rosterTable() {
    const { settings, selectedClass } = this.view;
    const subjects = classSubjects(settings, selectedClass);
    const level = classLevel(settings, selectedClass);
    const core = level === 'JHS' ? levelCoreSubjects(settings, level) : [];
    const summaries = new Map(this.view.classSummary.map((s) => [s.Student?.ID, s]));
    let gaps = false;
    const rows = this.view.roster
      .map(({ Student, ImportedSubjects }) => {
        const open = Student.ID === this.editingStudentID;
        const covered = coverage(ImportedSubjects, subjects);
        if (covered.missing.length) gaps = true;
        const missing = covered.missing.length
          ? ` <span class="coverage-missing">(${escapeHtml(covered.missing.join(', '))})</span>`
          : '';
        // Only a learner with some marks has an aggregate to warn about.
        const warning = ImportedSubjects?.length ? coreWarning(missingCore(core, ImportedSubjects)) : '';
        const cells = resultCells(summaries.get(Student.ID));
        return `
        <tr data-student="${escapeHtml(Student.ID)}"${open ? ' class="editing"' : ''}>
          <td class="name-cell">${escapeHtml(Student.Name)}${learnerLine(Student)}</td>
          <td class="id-cell">${escapeHtml(Student.ID)}</td>
          <td class="coverage-cell"><span class="coverage-count">${escapeHtml(covered.text)}</span>${missing}${
            warning ? `<div class="core-warning">${escapeHtml(warning)}</div>` : ''
          }</td>
          <td class="num">${escapeHtml(cells.total)}</td>
          <td class="num">${escapeHtml(cells.average)}</td>
          <td class="num">${escapeHtml(cells.position)}</td>
          <td>${escapeHtml(cells.grade)}</td>
          <td class="num">${escapeHtml(cells.aggregate)}</td>
          <td class="edit-cell"><button type="button" class="link" data-edit="${escapeHtml(Student.ID)}" aria-expanded="${open}" aria-label="${open ? 'Close' : 'Edit'} ${escapeHtml(Student.Name)}">${open ? 'Close' : 'Edit'}</button></td>
        </tr>${open ? this.formRow() : ''}`;
      })
      .join('');
    return `<div class="table-page"><table class="roster-table${gaps ? ' roster-table--gaps' : ''}">
      <thead><tr><th>Student</th><th>ID</th><th>Subjects covered</th><th class="num">Total</th><th class="num">Average</th><th class="num">Position</th><th>Grade</th><th class="num">Aggregate</th><th><span class="visually-hidden">Actions</span></th></tr></thead>
      <tbody>${rows}</tbody></table></div>`;
  }

  // Name, sex, age and house fields for the learner form (prefix "meta") or the new
  // learner's (prefix "new"); the field at fault (a { field, text }) is marked and tied to the reason.
  detailFields(prefix, values, withId, fault) {
    const invalid = (field) => (fault?.field === field ? ` aria-invalid="true" aria-describedby="${prefix}-problem"` : '');
    const text = (field, caption, extra = '') =>
      `<div class="field"><label for="${prefix}-${field}">${caption}</label><input type="text" id="${prefix}-${field}" data-detail="${field}" value="${escapeHtml(values[field] ?? '')}"${extra}${invalid(field)}></div>`;
    return `
      ${withId ? text('ID', 'Student ID', ' autocomplete="off"') : ''}
      ${text('Name', 'Name', ' autocomplete="off"')}
      <div class="field"><label for="${prefix}-Sex">Sex</label><select id="${prefix}-Sex" data-detail="Sex">${sexOptions(values.Sex)}</select></div>
      ${text('Age', 'Age', ' inputmode="numeric" maxlength="2"')}
      ${text('HouseSection', 'House/Section', ' maxlength="60"')}`;
  }

  newLearnerForm() {
    return `
      <div class="note new-learner" role="group" aria-labelledby="new-learner-title">
        <h3 id="new-learner-title">New learner in ${escapeHtml(this.view.selectedClass)}</h3>
        <div class="field-grid">${this.detailFields('new', this.newLearner, true, this.newFault)}</div>
        ${faultLine('new', this.newFault)}
        <div class="actions">
          <button type="button" class="primary" id="new-learner-save"${this.addingLearner ? ' disabled' : ''}>${this.addingLearner ? SAVING : 'Add'}</button>
          <button type="button" id="new-learner-cancel">Cancel</button>
          ${unsavedMark('learner', this.newLearnerDirty())}
        </div>
      </div>`;
  }

  formRow() {
    const meta = this.editingMeta;
    const number = (field, id, caption) =>
      `<div class="field"><label for="${id}">${caption}</label><input type="number" id="${id}" min="0" step="1" data-meta="${field}" value="${escapeHtml(meta[field] ?? '')}"></div>`;
    const selects = META_SELECTS.map(
      ({ field, caption, choices }) =>
        `<div class="field"><label for="meta-${field}">${caption}</label><select id="meta-${field}" data-meta="${field}">${optionList(choices, meta[field] ?? '')}</select></div>`,
    ).join('');
    const remarks = META_REMARKS.map(
      ({ field, caption }) =>
        `<div class="field field--wide"><label for="meta-${field}">${caption}</label><textarea id="meta-${field}" rows="2" data-meta="${field}">${escapeHtml(meta[field] ?? '')}</textarea></div>`,
    ).join('');
    return `
        <tr class="meta-form-row"><td colspan="${ROSTER_COLUMNS}">
          <div class="note meta-form">
            <div class="field-grid">
              ${this.detailFields('meta', this.editingDetails, false, this.formFault)}
              ${number('DaysPresent', 'meta-DaysPresent', 'Days Present')}
              ${number('TotalSchoolDays', 'meta-TotalSchoolDays', 'Total School Days')}
              ${selects}
              ${remarks}
            </div>
            ${faultLine('meta', this.formFault)}
            <div class="actions">
              <button type="button" class="primary" id="meta-save"${this.savingForm ? ' disabled' : ''}>${this.savingForm ? SAVING : 'Save'}</button>
              ${unsavedMark('form', this.formDirty())}
            </div>
            ${this.mending.markup()}
            ${this.leavers.formMarkup(this.editingStudent() ?? { ID: this.editingStudentID })}
          </div>
        </td></tr>`;
  }

  /** Binds the drawn section's controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#roster-class', 'change', (e) => this.view.chooseRosterClass(e.target.value, e.target.id));
    on('#add-learner', 'click', () => this.toggleNewLearner());
    on('#new-learner-cancel', 'click', () => this.toggleNewLearner());
    on('#new-learner-save', 'click', () => this.addLearner());
    for (const button of root.querySelectorAll('button[data-edit]')) {
      button.addEventListener('click', () => this.toggleForm(button.dataset.edit));
    }
    const edits = [
      ['.meta-form [data-meta]', (input) => (this.editingMeta[input.dataset.meta] = input.value)],
      ['.meta-form [data-detail]', (input) => (this.editingDetails[input.dataset.detail] = input.value)],
      ['.new-learner [data-detail]', (input) => (this.newLearner[input.dataset.detail] = input.value)],
    ];
    for (const [selector, keep] of edits) {
      for (const input of root.querySelectorAll(selector)) {
        input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => {
          keep(input);
          this.view.markUnsaved();
        });
      }
    }
    on('#meta-save', 'click', () => this.saveForm());
    this.mending.attach(root, on);
    this.marks.attach(root, on);
    this.leavers.attach(root, on, () => this.editingStudent());
  }
}
