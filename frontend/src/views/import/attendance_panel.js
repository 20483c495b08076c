// views/import/attendance_panel.js: the Import & Roster view's attendance sheet.
// One CSV (or a workbook filled in from the class's template) of days present for
// learners of any class is previewed, then imported; a learner the service does not
// know yet can be added from here.

import { CommitAttendanceImport, PreviewAttendanceImport } from '../../bridge.js';
import { escapeHtml } from '../../html.js';
import { rowErrorNote } from '../../roster.js';
import { okStatus, statusLine } from '../../status.js';
import { ATTENDANCE_DOWNLOADS, readAttendanceFile, unreadableStatus } from '../../workbook.js';
import { CHOOSE_FIRST, classSelect, downloadButtons, section } from './controls.js';
import { SheetFile } from './sheet_file.js';

const ATTENDANCE_ACCEPT = '.csv,text/csv,.xlsx,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet';

export class AttendancePanel {
  /** view: the host (settings, status, the roster it refreshes, the new learner's form it opens). */
  constructor(view) {
    this.view = view;
    this.csvText = null;
    this.fileName = '';
    this.preview = null;
    this.committing = false;
    // An attendance sheet is CSV text.
    this.file = new SheetFile(view, {
      kind: 'attendance',
      accept: ATTENDANCE_ACCEPT,
      caption: 'CSV or Excel File',
      read: readAttendanceFile,
      unreadable: (file, err) => unreadableStatus(file.name, err),
      take: (text, name) => Object.assign(this, { csvText: text, fileName: name, preview: null }),
    });
  }

  async previewAttendance() {
    const view = this.view;
    await this.file.settled();
    if (this.csvText === null) {
      view.status = CHOOSE_FIRST;
    } else {
      try {
        this.preview = await PreviewAttendanceImport(this.csvText);
        view.status = okStatus(`Previewed ${this.fileName}.`);
      } catch (err) {
        this.preview = null;
        view.status = unreadableStatus(this.fileName, err);
      }
    }
    view.render();
  }

  async commitAttendance() {
    const view = this.view;
    if (this.csvText === null) return;
    const text = this.csvText;
    await view.commitSheet(this, async () =>
      okStatus(`Imported attendance for ${await CommitAttendanceImport(text)} student(s).`),
    );
  }

  markup() {
    const view = this.view;
    const noClass = view.settings.Classes.length === 0;
    return section(
      'attendance',
      'import-attendance',
      this.view.activeSection,
      `
      <h2>Import Attendance</h2>
      <p class="hint">Upload one CSV covering as many students as you like - columns StudentID, DaysPresent, TotalSchoolDays. Every student must already exist (imported via a subject score first, or added to the roster). Re-importing just updates the numbers; conduct, remarks, and other details entered separately are left alone.</p>
      <div class="field-grid">
        <div class="field"><label for="attendance-class">Class (for the template)</label>${classSelect(view.settings, 'attendance-class', view.selectedClass)}</div>
        <div class="field"><label for="attendance-file">CSV or Excel File</label><span data-file-slot="attendance"></span></div>
      </div>
      ${downloadButtons(ATTENDANCE_DOWNLOADS, view.selectedClass, { noClass, noSubject: false, downloading: view.downloading })}
      <div class="actions preview-row">
        <button type="button" id="attendance-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${this.preview ? this.previewDisplay() : ''}
      </div>
      ${statusLine(this.view.status)}`,
    );
  }

  previewDisplay() {
    const errors = this.preview.ParseErrors ?? [];
    // Learners the service does not know yet can be added by hand from here.
    const unknown = errors.some((e) => e.includes('add them to the roster'));
    if (errors.length > 0) {
      return `${rowErrorNote(errors)}${unknown ? '<button type="button" id="attendance-add-learner">+ Add learner</button>' : ''}`;
    }
    const valid = this.preview.ValidCount;
    const button =
      valid > 0 && this.csvText !== null
        ? ` <button type="button" class="primary" id="attendance-commit"${this.committing ? ' disabled' : ''}>Import ${escapeHtml(valid)} row(s)</button>`
        : '';
    return `<span class="badge">${escapeHtml(valid)} ready</span>${button}`;
  }

  /** Binds the drawn section's controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#attendance-class', 'change', (e) => this.view.chooseRosterClass(e.target.value, e.target.id));
    on('#attendance-preview', 'click', () => this.previewAttendance());
    on('#attendance-commit', 'click', () => this.commitAttendance());
    on('#attendance-add-learner', 'click', () => this.view.openNewLearner());
  }
}
