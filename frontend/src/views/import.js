// views/import.js: the Import & Roster view. Teachers bring the current term's
// score and attendance sheets in (preview first, then commit), as CSV files or as
// Excel workbooks filled in from the templates it hands out, look at each class's
// roster with its subject coverage and results, fill in a learner's term details,
// and rate a whole class's conduct, attitude and interest at once.

import {
  BulkSaveDisposition,
  CommitAttendanceImport,
  CurrentTerm,
  GetClassSummary,
  GetImportHistory,
  GetReportCard,
  GetRoster,
  GetSettings,
  GetStudentTermMeta,
  PreviewAttendanceImport,
  SaveStudentTermMeta,
} from '../bridge.js';
import { escapeHtml, textOrDash } from '../html.js';
import { levelPill, optionList, subtabRow } from '../options.js';
import {
  ATTITUDE_CHOICES,
  CONDUCT_CHOICES,
  IMPORT_SECTIONS,
  INTEREST_CHOICES,
  PROMOTION_CHOICES,
  classSubjects,
  coverage,
  dispositionOf,
  dispositionRecords,
  errorNoteLines,
  localDateTime,
  metaToSave,
  needsSuggestions,
  resultCells,
  withSuggestions,
} from '../roster.js';
import { normalizeSettings } from '../settings.js';
import { GENERATING, SAVING, attachSubtabs, errorText, failStatus, importFailedStatus, okStatus, statusLine } from '../status.js';
import { SCORE_FILE_ACCEPT } from '../files.js';
import {
  DOWNLOADS,
  WHOLE_WORKBOOK,
  WHOLE_WORKBOOK_CAPTION,
  commitScoreFile,
  downloadStatus,
  isWholeWorkbook,
  previewScoreFile,
  previewedText,
  readScoreFile,
  unreadableStatus,
  workbookBlockedHint,
  workbookCommitText,
  workbookImportCaption,
  workbookPreviewTable,
} from '../workbook.js';

const NO_TERM = `
  <section class="panel import-no-term">
    <h2>Set up a term to get started</h2>
    <p class="hint">Importing scores and viewing the roster both need a current term. Go to the <strong>Settings</strong> tab, scroll to <strong>Terms</strong>, create one (e.g. Academic Year "2025-2026", Term "Term 1"), then click <strong>Make current</strong> on it. Come back here afterwards.</p>
  </section>`;

const CSV_ACCEPT = '.csv,text/csv';
const FILE_ACCEPT = { scores: SCORE_FILE_ACCEPT, attendance: CSV_ACCEPT };
const chooseFirst = { text: 'Choose a CSV file first.', error: true };
const unreadable = (reason) => ({ text: `Could not read that CSV: ${errorText(reason)}`, error: true });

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
const DISPOSITIONS = [
  { field: 'Conduct', choices: CONDUCT_CHOICES },
  { field: 'Attitude', choices: ATTITUDE_CHOICES },
  { field: 'Interest', choices: INTEREST_CHOICES },
];
const ROSTER_COLUMNS = 9;

function rowErrorNote(errors) {
  const lines = errorNoteLines(errors).map((line) => `<div>${escapeHtml(line)}</div>`);
  return `<div class="note error row-errors" role="alert">${lines.join('')}</div>`;
}

export class ImportRosterView {
  constructor(root) {
    this.root = root;
    this.settings = normalizeSettings(null);
    this.hasCurrentTerm = false;
    this.activeSection = 'scores';

    this.selectedImportClass = '';
    this.selectedSubject = '';
    this.importedByName = '';
    // The chosen score file as readScoreFile gives it; null while none is read.
    this.scoreFile = null;
    // One sheet's (or a CSV's) preview, or a whole workbook's: at most one is set.
    this.preview = null;
    this.wholePreview = null;
    this.overwrite = false;
    this.committing = false;
    this.status = null;
    this.history = [];
    this.downloading = null;

    this.attendanceCsvText = null;
    this.attendanceCsvFileName = '';
    this.attendancePreview = null;
    this.committingAttendance = false;

    this.selectedClass = '';
    this.roster = [];
    this.classSummary = [];
    this.editingStudentID = null;
    this.editingMeta = {};
    this.openedMeta = {};
    this.dispositionDrafts = new Map();
    this.dispositionStatus = null;
    this.savingDisposition = false;

    // The file fields live across redraws so they keep showing the chosen file.
    this.fileInputs = { scores: null, attendance: null };
    this.sheetReads = { scores: null, attendance: null };
    // Only the latest read of a class may fill the roster; an earlier answer arriving late is dropped.
    this.classReads = 0;
  }

  async mount() {
    const [settings, term] = await Promise.all([GetSettings(), CurrentTerm()]);
    this.settings = normalizeSettings(settings);
    this.hasCurrentTerm = Boolean(term);
    const first = this.settings.Classes[0]?.Name ?? '';
    this.selectedClass = first;
    this.chooseImportClass(first);
    if (this.hasCurrentTerm) await this.refreshRosterAndHistory();
    this.render();
  }

  // ---- Loading ----

  /** Reads the roster class, the history and the class table's choices; false when a newer read took over. */
  async refreshRosterAndHistory() {
    const read = ++this.classReads;
    // Independent reads go out together: each is a round trip of its own.
    const [[roster, summary], history] = await Promise.all([readClass(this.selectedClass), GetImportHistory()]);
    const drafts = await readDrafts(roster, summary);
    if (read !== this.classReads) return false;
    Object.assign(this, { roster, classSummary: summary, history: history ?? [], dispositionDrafts: drafts });
    return true;
  }

  async readRosterClass() {
    const read = ++this.classReads;
    const [roster, summary] = await readClass(this.selectedClass);
    const drafts = await readDrafts(roster, summary);
    if (read !== this.classReads) return false;
    Object.assign(this, { roster, classSummary: summary, dispositionDrafts: drafts });
    return true;
  }

  // After a commit the data is stored; a failed re-read is reported without hiding that.
  async refreshAfterCommit() {
    try {
      await this.refreshRosterAndHistory();
    } catch (err) {
      this.status = { text: `${this.status.text} Could not load the roster: ${errorText(err)}`, error: true };
    }
  }

  // ---- Score import ----

  chooseImportClass(className) {
    this.selectedImportClass = className;
    this.selectedSubject = classSubjects(this.settings, className)[0] ?? '';
  }

  // The old sheet and its preview go at once, so a quick "Preview" or "Import" can never act on
  // them while the new file is still being read; the previews wait for the read instead.
  // A score file is a CSV or a workbook (see readScoreFile); an attendance sheet is CSV text.
  async chooseSheet(kind, file) {
    const read = !file ? Promise.resolve(null) : kind === 'scores' ? readScoreFile(file) : file.text();
    const pending = read.catch(() => {});
    this.sheetReads[kind] = pending;
    this.setSheet(kind, null, file?.name ?? '');
    this.render();
    let sheet = null;
    try {
      sheet = await read;
    } catch (err) {
      this.status = kind === 'scores' ? unreadableStatus(file.name, err) : unreadable(err);
    }
    if (this.sheetReads[kind] !== pending) return; // a newer choice took over
    this.setSheet(kind, sheet, file?.name ?? '');
    this.render();
  }

  setSheet(kind, sheet, name) {
    if (kind === 'scores') Object.assign(this, { scoreFile: sheet, preview: null, wholePreview: null });
    else Object.assign(this, { attendanceCsvText: sheet, attendanceCsvFileName: name, attendancePreview: null });
  }

  chooseWorkbookSheet(sheet) {
    if (this.scoreFile?.kind !== 'workbook') return;
    this.scoreFile = { ...this.scoreFile, sheet };
    Object.assign(this, { preview: null, wholePreview: null });
    this.render();
  }

  async download(key) {
    if (this.downloading) return;
    this.downloading = key;
    this.render();
    this.status = await downloadStatus(key, this.selectedImportClass, this.selectedSubject);
    this.downloading = null;
    this.render();
  }

  dropSheet(kind) {
    this.setSheet(kind, null, '');
    if (this.fileInputs[kind]) this.fileInputs[kind].value = '';
  }

  async previewScores() {
    await this.sheetReads.scores;
    const source = this.scoreFile;
    if (source === null) {
      this.status = chooseFirst;
    } else {
      try {
        const preview = await previewScoreFile(source, this.selectedImportClass, this.selectedSubject);
        if (this.scoreFile !== source) return; // another file or sheet was chosen meanwhile
        const whole = isWholeWorkbook(source);
        Object.assign(this, { preview: whole ? null : preview, wholePreview: whole ? preview : null });
        this.overwrite = false;
        this.status = okStatus(previewedText(source));
      } catch (err) {
        if (this.scoreFile !== source) return;
        Object.assign(this, { preview: null, wholePreview: null });
        this.status = unreadableStatus(source.name, err);
      }
    }
    this.render();
  }

  async commitScores() {
    const source = this.scoreFile;
    const preview = this.preview ?? this.wholePreview;
    if (this.committing || source === null || !preview) return;
    if (this.wholePreview && !this.wholePreview.Committable) return;
    const className = this.selectedImportClass;
    const overwrite = preview.ConflictCount > 0 && this.overwrite;
    this.committing = true;
    this.render();
    let committed = false;
    try {
      const by = this.importedByName.trim();
      const outcome = await commitScoreFile(source, className, this.selectedSubject, by, overwrite);
      this.status = okStatus(
        isWholeWorkbook(source)
          ? workbookCommitText(outcome)
          : `Imported: ${outcome?.Inserted ?? 0} saved, ${outcome?.Skipped ?? 0} skipped.`,
      );
      this.dropSheet('scores');
      if (this.selectedClass !== className) this.closeForm();
      this.selectedClass = className;
      committed = true;
    } catch (err) {
      this.status = importFailedStatus(err);
    }
    this.committing = false;
    if (committed) await this.refreshAfterCommit();
    this.render();
  }

  // ---- Attendance import ----

  async previewAttendance() {
    await this.sheetReads.attendance;
    if (this.attendanceCsvText === null) {
      this.status = chooseFirst;
    } else {
      try {
        this.attendancePreview = await PreviewAttendanceImport(this.attendanceCsvText);
        this.status = okStatus(`Previewed ${this.attendanceCsvFileName}.`);
      } catch (err) {
        this.attendancePreview = null;
        this.status = unreadable(err);
      }
    }
    this.render();
  }

  async commitAttendance() {
    if (this.committingAttendance || this.attendanceCsvText === null) return;
    this.committingAttendance = true;
    this.render();
    let committed = false;
    try {
      const count = await CommitAttendanceImport(this.attendanceCsvText);
      this.status = okStatus(`Imported attendance for ${count} student(s).`);
      this.dropSheet('attendance');
      committed = true;
    } catch (err) {
      this.status = importFailedStatus(err);
    }
    this.committingAttendance = false;
    if (committed) await this.refreshAfterCommit();
    this.render();
  }

  // ---- Roster and the learner form ----

  async chooseRosterClass(className) {
    this.selectedClass = className;
    this.closeForm();
    try {
      if (!(await this.readRosterClass())) return;
    } catch (err) {
      Object.assign(this, { roster: [], classSummary: [], dispositionDrafts: new Map() });
      this.status = failStatus('load the roster', err);
    }
    this.render();
  }

  closeForm() {
    this.editingStudentID = null;
    this.editingMeta = {};
    this.openedMeta = {};
  }

  async toggleForm(studentId) {
    if (this.editingStudentID === studentId) {
      this.closeForm();
      this.render();
      return;
    }
    let meta;
    try {
      meta = (await GetStudentTermMeta(studentId)) ?? {};
    } catch (err) {
      this.status = failStatus(`load the details of ${studentId}`, err);
      this.render();
      return;
    }
    if (needsSuggestions(meta)) {
      try {
        meta = withSuggestions(meta, await GetReportCard(studentId));
      } catch {
        // A learner without results yet has no suggestions; the fields stay empty.
      }
    }
    this.editingStudentID = studentId;
    this.editingMeta = { ...meta };
    this.openedMeta = { ...meta };
    this.render();
    this.root.querySelector('.meta-form-row')?.scrollIntoView?.({ block: 'nearest' });
  }

  async saveForm() {
    const studentId = this.editingStudentID;
    if (studentId === null) return;
    const saved = metaToSave(studentId, this.editingMeta);
    try {
      await SaveStudentTermMeta(saved);
    } catch (err) {
      this.status = failStatus('save', err);
      this.editingMeta = { ...this.openedMeta };
      this.render();
      return;
    }
    this.status = okStatus(`Saved details for ${studentId}.`);
    // The class table follows, so its "Save All" does not put back the ratings just replaced.
    this.dispositionDrafts.set(studentId, dispositionOf(saved));
    this.closeForm();
    try {
      this.classSummary = (await GetClassSummary(this.selectedClass)) ?? [];
    } catch (err) {
      this.status = { text: `${this.status.text} Could not load the results: ${errorText(err)}`, error: true };
    }
    this.render();
  }

  // ---- Class table ----

  async saveDispositions() {
    if (this.savingDisposition || this.roster.length === 0) return;
    const records = dispositionRecords(this.roster, this.dispositionDrafts);
    this.savingDisposition = true;
    this.render();
    try {
      const count = await BulkSaveDisposition(records);
      this.dispositionStatus = okStatus(`Saved for ${count} student(s).`);
    } catch (err) {
      this.dispositionStatus = failStatus('save', err);
    }
    this.savingDisposition = false;
    this.render();
  }

  // ---- Drawing ----

  render() {
    if (!this.hasCurrentTerm) {
      this.root.innerHTML = NO_TERM;
      return;
    }
    const scrolled = [...this.root.querySelectorAll('[data-scroll]')].map((box) => [box.dataset.scroll, box.scrollTop]);
    this.root.innerHTML = `
      ${subtabRow(IMPORT_SECTIONS, this.activeSection)}
      ${this.scoresPanel()}
      ${this.historyPanel()}
      ${this.attendancePanel()}
      ${this.rosterPanel()}
      ${this.dispositionPanel()}`;
    for (const kind of ['scores', 'attendance']) {
      this.root.querySelector(`[data-file-slot="${kind}"]`).replaceWith(this.fileInput(kind));
    }
    for (const [key, top] of scrolled) {
      const box = this.root.querySelector(`[data-scroll="${key}"]`);
      if (box) box.scrollTop = top;
    }
    this.attach();
  }

  section(key, extraClass, body) {
    const active = key === this.activeSection ? ' active' : '';
    return `<section class="panel tab-section ${extraClass}${active}" data-section="${key}">${body}</section>`;
  }

  fileInput(kind) {
    let input = this.fileInputs[kind];
    if (!input) {
      input = this.root.ownerDocument.createElement('input');
      input.type = 'file';
      input.accept = FILE_ACCEPT[kind];
      input.id = `${kind}-file`;
      input.addEventListener('change', () => this.chooseSheet(kind, input.files?.[0] ?? null));
      this.fileInputs[kind] = input;
    }
    return input;
  }

  classSelect(id, current) {
    const names = this.settings.Classes.map((c) => c.Name);
    const level = this.settings.Classes.find((c) => c.Name === current)?.Level ?? '';
    return `<div class="select-with-pill"><select id="${id}">${optionList(names, current)}</select>${levelPill(level)}</div>`;
  }

  scoresPanel() {
    const noClass = this.settings.Classes.length === 0;
    const subjects = classSubjects(this.settings, this.selectedImportClass);
    return this.section(
      'scores',
      'import-scores',
      `
      <h2>Import Subject Scores</h2>
      <p class="hint">Pick the class and subject you're submitting for, then upload a CSV with columns StudentID, StudentName, ClassScore, ExamScore. Teachers who keep marks in Excel can fill in a template that already lists the class, and upload the saved workbook here.</p>
      <div class="field-grid">
        <div class="field"><label for="import-class">Class</label>${this.classSelect('import-class', this.selectedImportClass)}</div>
        <div class="field"><label for="import-subject">Subject</label><select id="import-subject">${optionList(subjects, this.selectedSubject)}</select></div>
        <div class="field"><label for="import-by">Your Name</label><input type="text" id="import-by" placeholder="e.g. Mr. Mensah" value="${escapeHtml(this.importedByName)}"></div>
        <div class="field"><label for="scores-file">CSV or Excel File</label><span data-file-slot="scores"></span></div>
        ${this.sheetField()}
      </div>
      ${this.downloadButtons(noClass, subjects.length === 0)}
      <div class="actions preview-row">
        <button type="button" id="import-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${this.preview ? this.scorePreviewDisplay() : ''}
      </div>
      ${this.wholePreview ? this.workbookPreviewDisplay() : ''}
      ${this.commitControls()}
      ${statusLine(this.status)}`,
    );
  }

  // The templates for the chosen class and subject; busy captions while one is made.
  downloadButtons(noClass, noSubject) {
    const buttons = DOWNLOADS.map(({ key, caption, needsSubject }) => {
      const off = noClass || (needsSubject && noSubject) || this.downloading !== null;
      return `<button type="button" class="small" data-download="${key}"${off ? ' disabled' : ''}>${this.downloading === key ? GENERATING : caption}</button>`;
    }).join('');
    return `<div class="actions template-row"><span class="template-label">Templates to fill in:</span>${buttons}</div>`;
  }

  // Only a workbook of several sheets asks which one; the first choice takes them all.
  sheetField() {
    const book = this.scoreFile;
    if (book?.kind !== 'workbook' || book.sheets.length < 2) return '';
    const choice = (value, caption) =>
      `<option value="${escapeHtml(value)}"${value === book.sheet ? ' selected' : ''}>${escapeHtml(caption)}</option>`;
    const options = [choice(WHOLE_WORKBOOK, WHOLE_WORKBOOK_CAPTION), ...book.sheets.map((name) => choice(name, name))];
    return `<div class="field"><label for="scores-sheet">Sheet</label><select id="scores-sheet">${options.join('')}</select></div>`;
  }

  workbookPreviewDisplay() {
    const hint = workbookBlockedHint(this.wholePreview);
    return `${workbookPreviewTable(this.wholePreview)}${hint ? `<p class="note workbook-blocked">${escapeHtml(hint)}</p>` : ''}`;
  }

  scorePreviewDisplay() {
    const errors = this.preview.ParseErrors ?? [];
    if (errors.length > 0) return rowErrorNote(errors);
    const conflicts = this.preview.ConflictCount;
    return `<span class="badge">${escapeHtml(this.preview.NewCount)} new</span>${
      conflicts > 0 ? ` <span class="badge badge--conflict">${escapeHtml(conflicts)} already on file</span>` : ''
    }`;
  }

  // The skip/overwrite choice and the import button, for one sheet's preview or a whole workbook's.
  commitControls() {
    const whole = this.wholePreview;
    const preview = this.preview ?? whole;
    if (!preview || (preview.ParseErrors ?? []).length > 0) return '';
    const conflicts = preview.ConflictCount;
    const choice = (value, checked, caption) =>
      `<label class="choice"><input type="radio" name="import-conflicts" value="${value}"${checked ? ' checked' : ''}> ${caption}</label>`;
    const radios =
      conflicts > 0 && (!whole || whole.Committable)
        ? `<div class="conflict-choice" role="radiogroup">${choice('skip', !this.overwrite, `Skip the ${escapeHtml(conflicts)} already on file`)}${choice('overwrite', this.overwrite, 'Overwrite them')}</div>`
        : '';
    const caption = whole ? workbookImportCaption(whole) : `Import ${preview.NewCount + conflicts} row(s)`;
    const disabled = this.committing || (whole && !whole.Committable);
    const button =
      this.scoreFile === null
        ? ''
        : `<div class="actions"><button type="button" class="primary" id="import-commit"${disabled ? ' disabled' : ''}>${escapeHtml(caption)}</button></div>`;
    return `<div class="commit-controls">${radios}${button}</div>`;
  }

  historyPanel() {
    const rows = this.history
      .map(
        (batch) => `
        <tr>
          <td>${escapeHtml(batch.Class)}</td>
          <td>${escapeHtml(batch.Subject)}</td>
          <td>${textOrDash(batch.ImportedBy)}</td>
          <td>${escapeHtml(localDateTime(batch.ImportedAt))}</td>
          <td class="num">${escapeHtml(batch.RowCount)}</td>
        </tr>`,
      )
      .join('');
    const body =
      this.history.length === 0
        ? '<p class="hint">No imports yet this term.</p>'
        : `<div class="table-scroll" data-scroll="history"><table class="history-table">
            <thead><tr><th>Class</th><th>Subject</th><th>Imported By</th><th>When</th><th class="num">Rows</th></tr></thead>
            <tbody>${rows}</tbody></table></div>`;
    return this.section('scores', 'import-history', `<h2>Import History (current term)</h2>${body}`);
  }

  attendancePanel() {
    const noClass = this.settings.Classes.length === 0;
    return this.section(
      'attendance',
      'import-attendance',
      `
      <h2>Import Attendance</h2>
      <p class="hint">Upload one CSV covering as many students as you like - columns StudentID, DaysPresent, TotalSchoolDays. Every student must already exist (imported via a subject score first, or added to the roster). Re-importing just updates the numbers; conduct, remarks, and other details entered separately are left alone.</p>
      <div class="field-grid">
        <div class="field"><label for="attendance-file">CSV File</label><span data-file-slot="attendance"></span></div>
      </div>
      <div class="actions preview-row">
        <button type="button" id="attendance-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${this.attendancePreview ? this.attendancePreviewDisplay() : ''}
      </div>
      ${statusLine(this.status)}`,
    );
  }

  attendancePreviewDisplay() {
    const errors = this.attendancePreview.ParseErrors ?? [];
    if (errors.length > 0) return rowErrorNote(errors);
    const valid = this.attendancePreview.ValidCount;
    const button =
      valid > 0 && this.attendanceCsvText !== null
        ? ` <button type="button" class="primary" id="attendance-commit"${this.committingAttendance ? ' disabled' : ''}>Import ${escapeHtml(valid)} row(s)</button>`
        : '';
    return `<span class="badge">${escapeHtml(valid)} ready</span>${button}`;
  }

  rosterPanel() {
    const body =
      this.roster.length === 0
        ? '<p class="hint roster-empty">No students in this class yet - they appear here automatically after their first score import.</p>'
        : this.rosterTable();
    return this.section(
      'roster',
      'import-roster',
      `
      <h2>Roster &amp; Coverage</h2>
      <p class="hint">Which subjects already have a score on file, and each student's computed total/average/position once every subject counts toward it.</p>
      <div class="field-grid">
        <div class="field"><label for="roster-class">Class</label>${this.classSelect('roster-class', this.selectedClass)}</div>
      </div>
      ${body}
      ${statusLine(this.status)}`,
    );
  }

  rosterTable() {
    const subjects = classSubjects(this.settings, this.selectedClass);
    const summaries = new Map(this.classSummary.map((s) => [s.Student?.ID, s]));
    let gaps = false;
    const rows = this.roster
      .map(({ Student, ImportedSubjects }) => {
        const open = Student.ID === this.editingStudentID;
        const covered = coverage(ImportedSubjects, subjects);
        if (covered.missing.length) gaps = true;
        const missing = covered.missing.length
          ? ` <span class="coverage-missing">(${escapeHtml(covered.missing.join(', '))})</span>`
          : '';
        const cells = resultCells(summaries.get(Student.ID));
        return `
        <tr data-student="${escapeHtml(Student.ID)}"${open ? ' class="editing"' : ''}>
          <td class="name-cell">${escapeHtml(Student.Name)}</td>
          <td class="id-cell">${escapeHtml(Student.ID)}</td>
          <td class="coverage-cell"><span class="coverage-count">${escapeHtml(covered.text)}</span>${missing}</td>
          <td class="num">${escapeHtml(cells.total)}</td>
          <td class="num">${escapeHtml(cells.average)}</td>
          <td class="num">${escapeHtml(cells.position)}</td>
          <td>${escapeHtml(cells.grade)}</td>
          <td class="num">${escapeHtml(cells.aggregate)}</td>
          <td class="edit-cell"><button type="button" class="link" data-edit="${escapeHtml(Student.ID)}">${open ? 'Close' : 'Edit'}</button></td>
        </tr>${open ? this.formRow() : ''}`;
      })
      .join('');
    return `<div class="table-scroll" data-scroll="roster"><table class="roster-table${gaps ? ' roster-table--gaps' : ''}">
      <thead><tr><th>Student</th><th>ID</th><th>Subjects covered</th><th class="num">Total</th><th class="num">Average</th><th class="num">Position</th><th>Grade</th><th class="num">Aggregate</th><th></th></tr></thead>
      <tbody>${rows}</tbody></table></div>`;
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
              ${number('DaysPresent', 'meta-DaysPresent', 'Days Present')}
              ${number('TotalSchoolDays', 'meta-TotalSchoolDays', 'Total School Days')}
              ${selects}
              ${remarks}
            </div>
            <div class="actions"><button type="button" class="primary" id="meta-save">Save</button></div>
          </div>
        </td></tr>`;
  }

  dispositionPanel() {
    const shownClass = this.selectedClass || 'the selected class';
    const rows = this.roster
      .map(({ Student }) => {
        const draft = dispositionOf(this.dispositionDrafts.get(Student.ID));
        const selects = DISPOSITIONS.map(
          ({ field, choices }) =>
            `<td><select data-disposition="${field}" aria-label="${field} of ${escapeHtml(Student.Name)}">${optionList(choices, draft[field])}</select></td>`,
        ).join('');
        return `<tr data-student="${escapeHtml(Student.ID)}"><td class="name-cell">${escapeHtml(Student.Name)}</td>${selects}</tr>`;
      })
      .join('');
    const body =
      this.roster.length === 0
        ? '<p class="hint">No students in this class yet.</p>'
        : `<div class="table-scroll" data-scroll="disposition"><table class="disposition-table">
            <thead><tr><th>Student</th><th>Conduct</th><th>Attitude</th><th>Interest</th></tr></thead>
            <tbody></tbody></table></div>`;
    // Filled by attach() once the table nears the screen.
    this.dispositionRows = rows;
    const disabled = this.roster.length === 0 || this.savingDisposition ? ' disabled' : '';
    return this.section(
      'roster',
      'import-disposition',
      `
      <h2>Conduct, Attitude &amp; Interest</h2>
      <p class="hint">Pick a value for each student in "${escapeHtml(shownClass)}" (see the Class selector above to switch class), then save the whole list at once. Existing attendance, remarks, and promotion status are left untouched.</p>
      ${body}
      <div class="actions"><button type="button" class="primary" id="disposition-save"${disabled}>${this.savingDisposition ? SAVING : 'Save All'}</button></div>
      ${statusLine(this.dispositionStatus)}`,
    );
  }

  attach() {
    const root = this.root;
    const on = (selector, event, handler) => root.querySelector(selector)?.addEventListener(event, handler);
    attachSubtabs(root, (key) => {
      this.activeSection = key;
    });

    on('#import-class', 'change', (e) => {
      this.chooseImportClass(e.target.value);
      this.render();
    });
    on('#import-subject', 'change', (e) => {
      this.selectedSubject = e.target.value;
    });
    on('#import-by', 'input', (e) => {
      this.importedByName = e.target.value;
    });
    on('#scores-sheet', 'change', (e) => this.chooseWorkbookSheet(e.target.value));
    for (const button of root.querySelectorAll('button[data-download]')) {
      button.addEventListener('click', () => this.download(button.dataset.download));
    }
    on('#import-preview', 'click', () => this.previewScores());
    on('#import-commit', 'click', () => this.commitScores());
    for (const radio of root.querySelectorAll('input[name="import-conflicts"]')) {
      radio.addEventListener('change', () => {
        this.overwrite = radio.value === 'overwrite' && radio.checked;
      });
    }

    on('#attendance-preview', 'click', () => this.previewAttendance());
    on('#attendance-commit', 'click', () => this.commitAttendance());

    on('#roster-class', 'change', (e) => this.chooseRosterClass(e.target.value));
    for (const button of root.querySelectorAll('button[data-edit]')) {
      button.addEventListener('click', () => this.toggleForm(button.dataset.edit));
    }
    for (const input of root.querySelectorAll('.meta-form [data-meta]')) {
      input.addEventListener(input.tagName === 'SELECT' ? 'change' : 'input', () => {
        this.editingMeta[input.dataset.meta] = input.value;
      });
    }
    on('#meta-save', 'click', () => this.saveForm());

    this.attachClassTable(root.querySelector('.disposition-table tbody'));
    on('#disposition-save', 'click', () => this.saveDispositions());
  }

  // A class's 180 selectors would cost the roster its first frame, so the table's rows are
  // built only when the table comes near the screen (a hidden section never does).
  attachClassTable(tbody) {
    if (!tbody) return;
    const fill = () => {
      tbody.innerHTML = this.dispositionRows;
      for (const row of tbody.rows) {
        row.addEventListener('change', () => {
          const draft = {};
          for (const select of row.querySelectorAll('select[data-disposition]')) draft[select.dataset.disposition] = select.value;
          this.dispositionDrafts.set(row.dataset.student, draft);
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

// A class's roster and results, read together; no class has neither.
async function readClass(className) {
  if (!className) return [[], []];
  const [roster, summary] = await Promise.all([GetRoster(className), GetClassSummary(className)]);
  return [roster ?? [], summary ?? []];
}

// Every roster learner's ratings. The class summary already carries the term record of
// each learner with results, read in the same term; only the others are read, all at
// once, which spares a class of 60 as many round trips. A failed read counts as no ratings.
async function readDrafts(roster, summary) {
  const known = new Map(summary.map((s) => [s.Student?.ID, s.Meta]));
  const metas = await Promise.all(
    roster.map(({ Student }) =>
      known.has(Student.ID) ? known.get(Student.ID) : GetStudentTermMeta(Student.ID).catch(() => null),
    ),
  );
  return new Map(roster.map(({ Student }, i) => [Student.ID, dispositionOf(metas[i])]));
}
