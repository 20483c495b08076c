// views/import.js: the Import & Roster view. Teachers bring the current term's
// score and attendance sheets in (preview first, then commit), as CSV files or as
// Excel workbooks filled in from the templates it hands out, look at each class's
// roster with its subject coverage and results, fill in a learner's term details,
// and rate a whole class's conduct, attitude and interest at once.

import {
  AddStudent,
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
  UpdateStudentDetails,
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
  classLevel,
  localDateTime,
  metaToSave,
  needsSuggestions,
  resultCells,
  rowErrorNote,
  withSuggestions,
} from '../roster.js';
import {
  CLASS_LIST_ACCEPT,
  DETAIL_FIELDS,
  SEX_CHOICES,
  classListCommitText,
  classListCommittable,
  classListPreviewMarkup,
  classListUnreadable,
  commitClassList,
  coreWarning,
  detailsOf,
  detailsProblem,
  formChanged,
  levelCoreSubjects,
  missingCore,
  previewClassList,
  readClassListFile,
  learnerFacts,
  studentToSave,
} from '../learners.js';
import { keepFocus } from '../focus.js';
import { confirmLeave, watchUnsaved } from '../unsaved.js';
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
const FILE_ACCEPT = { scores: SCORE_FILE_ACCEPT, attendance: CSV_ACCEPT, classlist: CLASS_LIST_ACCEPT };
// The file fields' captions, which name the hidden inputs behind their buttons.
const FILE_CAPTION = { scores: 'CSV or Excel File', attendance: 'CSV File', classlist: 'Class List (CSV or Excel)' };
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
const META_FIELDS = ['DaysPresent', 'TotalSchoolDays', ...META_SELECTS.map((m) => m.field), ...META_REMARKS.map((m) => m.field)];
const NEW_LEARNER_FIELDS = ['ID', ...DETAIL_FIELDS];
const ROSTER_COLUMNS = 9;
const CLASS_LIST_DOWNLOADS = ['classlist-xlsx', 'classlist-csv'];
const UNSAVED = 'Unsaved changes';

const sexOptions = (current) =>
  SEX_CHOICES.map(
    ({ value, caption }) => `<option value="${value}"${value === (current ?? '') ? ' selected' : ''}>${escapeHtml(caption)}</option>`,
  ).join('');

// Sex, age and house under the learner's name: columns of their own would squeeze the names.
function learnerLine(student) {
  const parts = learnerFacts(student);
  return parts ? `<span class="learner-facts">${escapeHtml(parts)}</span>` : '';
}

// The "Unsaved changes" mark beside a save button; filled in place while the user edits.
const unsavedMark = (key, dirty) => `<span class="unsaved-mark" data-unsaved="${key}">${dirty ? UNSAVED : ''}</span>`;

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
    // The learner's own details in the form (name, sex, age, house), as opened and as edited.
    this.editingDetails = {};
    this.openedDetails = {};
    this.savingForm = false;
    // The "+ Add learner" form's values while it is open, else null.
    this.newLearner = null;
    this.addingLearner = false;
    this.dispositionDrafts = new Map();
    // The ratings as stored, to tell the class table's unsaved choices.
    this.savedDrafts = new Map();
    this.dispositionStatus = null;
    this.savingDisposition = false;

    // The chosen class list as readClassListFile gives it, and its preview.
    this.classList = null;
    this.classListPreview = null;
    this.committingClassList = false;

    // The file fields live across redraws so they keep showing the chosen file.
    this.fileInputs = { scores: null, attendance: null, classlist: null };
    this.sheetReads = { scores: null, attendance: null, classlist: null };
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
    const saved = await readDrafts(roster, summary);
    if (read !== this.classReads) return false;
    Object.assign(this, { roster, classSummary: summary, history: history ?? [] });
    this.takeDrafts(saved);
    return true;
  }

  async readRosterClass() {
    const read = ++this.classReads;
    const [roster, summary] = await readClass(this.selectedClass);
    const saved = await readDrafts(roster, summary);
    if (read !== this.classReads) return false;
    Object.assign(this, { roster, classSummary: summary });
    this.takeDrafts(saved);
    return true;
  }

  // The stored ratings become the table's choices, except the unsaved choices of this same class,
  // which a re-read after an import must not drop.
  takeDrafts(saved) {
    const drafts = new Map(saved);
    for (const [id, draft] of this.dispositionDrafts) {
      if (saved.has(id) && this.draftChanged(id)) drafts.set(id, draft);
    }
    Object.assign(this, { savedDrafts: saved, dispositionDrafts: drafts });
  }

  // ---- Unsaved edits ----

  draftChanged(id) {
    const fields = DISPOSITIONS.map((d) => d.field);
    return formChanged(dispositionOf(this.savedDrafts.get(id)), dispositionOf(this.dispositionDrafts.get(id)), fields);
  }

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

  tableDirty() {
    return this.roster.some(({ Student }) => this.draftChanged(Student.ID));
  }

  // What a change of roster class drops.
  classDirty() {
    return this.formDirty() || this.newLearnerDirty() || this.tableDirty();
  }

  // Shows or clears each "Unsaved changes" mark without a redraw, which would take the focus away.
  markUnsaved() {
    const dirty = { form: this.formDirty(), learner: this.newLearnerDirty(), table: this.tableDirty() };
    for (const mark of this.root.querySelectorAll('[data-unsaved]')) mark.textContent = dirty[mark.dataset.unsaved] ? UNSAVED : '';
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
  // A score file is a CSV or a workbook (see readScoreFile), as is a class list; an attendance sheet is CSV text.
  async chooseSheet(kind, file) {
    const readers = { scores: readScoreFile, classlist: readClassListFile, attendance: (f) => f.text() };
    const read = file ? readers[kind](file) : Promise.resolve(null);
    const pending = read.catch(() => {});
    this.sheetReads[kind] = pending;
    this.setSheet(kind, null, file?.name ?? '');
    this.render();
    let sheet = null;
    try {
      sheet = await read;
    } catch (err) {
      this.status = kind === 'attendance' ? unreadable(err) : unreadableStatus(file.name, err);
    }
    if (this.sheetReads[kind] !== pending) return; // a newer choice took over
    this.setSheet(kind, sheet, file?.name ?? '');
    this.render();
  }

  setSheet(kind, sheet, name) {
    if (kind === 'scores') Object.assign(this, { scoreFile: sheet, preview: null, wholePreview: null });
    else if (kind === 'classlist') Object.assign(this, { classList: sheet, classListPreview: null });
    else Object.assign(this, { attendanceCsvText: sheet, attendanceCsvFileName: name, attendancePreview: null });
  }

  chooseWorkbookSheet(sheet) {
    if (this.scoreFile?.kind !== 'workbook') return;
    this.scoreFile = { ...this.scoreFile, sheet };
    Object.assign(this, { preview: null, wholePreview: null });
    this.render();
  }

  async download(key, className) {
    if (this.downloading) return;
    this.downloading = key;
    this.render();
    this.status = await downloadStatus(key, className, this.selectedSubject);
    this.downloading = null;
    this.render();
  }

  dropSheet(kind) {
    this.setSheet(kind, null, '');
    const field = this.fileInputs[kind];
    if (field) {
      field.querySelector('input').value = '';
      field.querySelector('.file-name').textContent = 'No file chosen';
    }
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
      committed = true;
    } catch (err) {
      this.status = importFailedStatus(err);
    }
    this.committing = false;
    if (committed) await this.showImportedClass(className);
    this.render();
  }

  // The roster follows the class just imported, unless the user keeps unsaved edits of the class shown.
  async showImportedClass(className) {
    if (this.selectedClass !== className) {
      this.render();
      if (this.classDirty() && !(await confirmLeave('show the imported class in the roster'))) {
        await this.refreshAfterCommit();
        return;
      }
      this.closeForm();
      this.newLearner = null;
      this.selectedClass = className;
    }
    await this.refreshAfterCommit();
  }

  // ---- Class list ----

  async previewClassListFile() {
    await this.sheetReads.classlist;
    const source = this.classList;
    if (source === null) {
      this.status = { text: 'Choose a class list file first.', error: true };
    } else {
      try {
        const preview = await previewClassList(source, this.selectedClass);
        if (this.classList !== source) return;
        this.classListPreview = preview;
        this.status = okStatus(`Previewed ${source.name}.`);
      } catch (err) {
        if (this.classList !== source) return;
        this.classListPreview = null;
        this.status = classListUnreadable(source.name, err);
      }
    }
    this.render();
  }

  async commitClassListFile() {
    const source = this.classList;
    if (this.committingClassList || source === null || !classListCommittable(this.classListPreview)) return;
    const className = this.selectedClass;
    this.committingClassList = true;
    this.render();
    let committed = false;
    try {
      this.status = okStatus(classListCommitText(await commitClassList(source, className), className));
      this.dropSheet('classlist');
      committed = true;
    } catch (err) {
      this.status = importFailedStatus(err);
    }
    this.committingClassList = false;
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

  // selectorId: the class selector the choice came from, which keeps the focus when the user stays.
  async chooseRosterClass(className, selectorId) {
    if (className === this.selectedClass) return;
    if (this.classDirty() && !(await confirmLeave('switch to another class'))) {
      this.render(); // the selector goes back to the class whose edits stay
      if (selectorId) this.root.querySelector(`#${selectorId}`)?.focus();
      return;
    }
    this.selectedClass = className;
    this.closeForm();
    Object.assign(this, { newLearner: null, classListPreview: null });
    try {
      if (!(await this.readRosterClass())) return;
    } catch (err) {
      Object.assign(this, { roster: [], classSummary: [], dispositionDrafts: new Map(), savedDrafts: new Map() });
      this.status = failStatus('load the roster', err);
    }
    this.render();
  }

  closeForm() {
    this.editingStudentID = null;
    this.editingMeta = {};
    this.openedMeta = {};
    this.editingDetails = {};
    this.openedDetails = {};
  }

  async toggleForm(studentId) {
    const closing = this.editingStudentID === studentId;
    if (this.formDirty() && !(await confirmLeave(closing ? "close this learner's form" : 'open another learner'))) return;
    if (closing) {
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
    const details = detailsOf(this.roster.find((entry) => entry.Student.ID === studentId)?.Student);
    this.editingStudentID = studentId;
    Object.assign(this, { editingMeta: { ...meta }, openedMeta: { ...meta } });
    Object.assign(this, { editingDetails: { ...details }, openedDetails: { ...details } });
    this.render();
    this.root.querySelector('.meta-form-row')?.scrollIntoView?.({ block: 'nearest' });
  }

  // The learner's own details go first (only when changed), then the term record.
  // A refused save keeps the form open with the user's edits.
  async saveForm() {
    const studentId = this.editingStudentID;
    if (studentId === null || this.savingForm) return;
    const problem = detailsProblem(this.editingDetails);
    if (problem) {
      this.status = { text: problem, error: true };
      this.render();
      return;
    }
    const entry = this.roster.find((e) => e.Student.ID === studentId);
    const student = studentToSave(this.editingDetails, entry?.Student.Class ?? this.selectedClass, entry?.Student.PhotoPath);
    const saved = metaToSave(studentId, this.editingMeta);
    this.savingForm = true;
    this.render();
    try {
      if (formChanged(this.openedDetails, this.editingDetails, DETAIL_FIELDS)) {
        await UpdateStudentDetails(student);
        if (entry) entry.Student = { ...entry.Student, ...student };
        this.openedDetails = detailsOf(student);
      }
      await SaveStudentTermMeta(saved);
    } catch (err) {
      this.savingForm = false;
      this.status = failStatus('save', err);
      this.render();
      return;
    }
    this.savingForm = false;
    this.status = okStatus(`Saved details for ${studentId}.`);
    // The class table follows, so its "Save All" does not put back the ratings just replaced.
    this.dispositionDrafts.set(studentId, dispositionOf(saved));
    this.savedDrafts.set(studentId, dispositionOf(saved));
    this.closeForm();
    try {
      this.classSummary = (await GetClassSummary(this.selectedClass)) ?? [];
    } catch (err) {
      this.status = { text: `${this.status.text} Could not load the results: ${errorText(err)}`, error: true };
    }
    this.render();
  }

  // ---- Adding a learner by hand ----

  async toggleNewLearner() {
    if (this.newLearner === null) {
      this.openNewLearner();
      return;
    }
    if (this.newLearnerDirty() && !(await confirmLeave('drop the new learner'))) return;
    this.newLearner = null;
    this.render();
    this.root.querySelector('#add-learner')?.focus();
  }

  // Opens the new learner's form on the roster, whichever sub-tab asked for it.
  openNewLearner() {
    this.newLearner ??= detailsOf(null);
    this.activeSection = 'roster';
    this.render();
    this.root.querySelector('#new-ID')?.focus();
  }

  async addLearner() {
    const form = this.newLearner;
    if (form === null || this.addingLearner) return;
    const problem = detailsProblem(form, true);
    if (problem) {
      this.status = { text: problem, error: true };
      this.render();
      return;
    }
    const className = this.selectedClass;
    const student = studentToSave(form, className);
    this.addingLearner = true;
    this.render();
    let added = false;
    try {
      await AddStudent(student);
      this.status = okStatus(`Added ${student.Name} (${student.ID}) to ${className}.`);
      this.newLearner = null;
      added = true;
    } catch (err) {
      this.status = failStatus('add the learner', err);
    }
    this.addingLearner = false;
    if (added) await this.refreshAfterCommit();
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
      for (const { StudentID, ...draft } of records) this.savedDrafts.set(StudentID, draft);
    } catch (err) {
      this.dispositionStatus = failStatus('save', err);
    }
    this.savingDisposition = false;
    this.render();
  }

  // ---- Drawing ----

  render() {
    keepFocus(this.root, () => this.draw());
    // Registered again on each draw: a left dialog elsewhere clears every registration.
    this.unwatch?.();
    this.unwatch = watchUnsaved(this.root, () => this.classDirty());
  }

  draw() {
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
      ${this.classListPanel()}
      ${this.rosterPanel()}
      ${this.dispositionPanel()}`;
    for (const kind of ['scores', 'attendance', 'classlist']) {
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

  // The file field: its input lives across redraws so it keeps the chosen file, and shows as
  // a button with the file's name beside it.
  fileInput(kind) {
    let field = this.fileInputs[kind];
    if (!field) {
      const doc = this.root.ownerDocument;
      field = doc.createElement('span');
      field.className = 'file-field';
      field.innerHTML = `<label class="button file-button"><input type="file" class="visually-hidden" id="${kind}-file" accept="${FILE_ACCEPT[kind]}" aria-label="${escapeHtml(FILE_CAPTION[kind])}">Choose file…</label><span class="file-name">No file chosen</span>`;
      const input = field.querySelector('input');
      input.addEventListener('change', () => {
        const file = input.files?.[0] ?? null;
        field.querySelector('.file-name').textContent = file?.name ?? 'No file chosen';
        this.chooseSheet(kind, file);
      });
      this.fileInputs[kind] = field;
    }
    return field;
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
      ${this.downloadButtons(DOWNLOADS, this.selectedImportClass, noClass, subjects.length === 0)}
      <div class="actions preview-row">
        <button type="button" id="import-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${this.preview ? this.scorePreviewDisplay() : ''}
      </div>
      ${this.wholePreview ? this.workbookPreviewDisplay() : ''}
      ${this.commitControls()}
      ${statusLine(this.status)}`,
    );
  }

  // The templates for the chosen class (and subject); busy captions while one is made.
  downloadButtons(downloads, className, noClass, noSubject) {
    const buttons = downloads.map(({ key, caption, needsSubject }) => {
      const off = noClass || (needsSubject && noSubject) || this.downloading !== null;
      return `<button type="button" class="small" data-download="${key}" data-download-class="${escapeHtml(className)}"${off ? ' disabled' : ''}>${this.downloading === key ? GENERATING : caption}</button>`;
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
    // Learners the service does not know yet can be added by hand from here.
    const unknown = errors.some((e) => e.includes('add them to the roster'));
    if (errors.length > 0) {
      return `${rowErrorNote(errors)}${unknown ? '<button type="button" id="attendance-add-learner">+ Add learner</button>' : ''}`;
    }
    const valid = this.attendancePreview.ValidCount;
    const button =
      valid > 0 && this.attendanceCsvText !== null
        ? ` <button type="button" class="primary" id="attendance-commit"${this.committingAttendance ? ' disabled' : ''}>Import ${escapeHtml(valid)} row(s)</button>`
        : '';
    return `<span class="badge">${escapeHtml(valid)} ready</span>${button}`;
  }

  classListPanel() {
    const noClass = this.settings.Classes.length === 0;
    const preview = this.classListPreview;
    const importButton = classListCommittable(preview)
      ? ` <button type="button" class="primary" id="classlist-commit"${this.committingClassList ? ' disabled' : ''}>Enrol ${escapeHtml(preview.NewCount + (preview.UpdateCount ?? 0))} learner(s)</button>`
      : '';
    const downloads = DOWNLOADS.filter((d) => CLASS_LIST_DOWNLOADS.includes(d.key));
    return this.section(
      'classlist',
      'import-classlist',
      `
      <h2>Import Class List</h2>
      <p class="hint">Enrol a class before any marks exist: upload a CSV or Excel sheet with columns StudentID, StudentName, Sex, Age, HouseSection. Learners already in the class are updated; a blank cell keeps what is on file.</p>
      <div class="field-grid">
        <div class="field"><label for="classlist-class">Class</label>${this.classSelect('classlist-class', this.selectedClass)}</div>
        <div class="field"><label for="classlist-file">${FILE_CAPTION.classlist}</label><span data-file-slot="classlist"></span></div>
      </div>
      ${this.downloadButtons(downloads, this.selectedClass, noClass, false)}
      <div class="actions preview-row">
        <button type="button" id="classlist-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${preview ? `${classListPreviewMarkup(preview)}${importButton}` : ''}
      </div>
      ${statusLine(this.status)}`,
    );
  }

  rosterPanel() {
    const body =
      this.roster.length === 0
        ? '<p class="hint roster-empty">No students in this class yet - they appear here automatically after their first score import, a class list, or "+ Add learner".</p>'
        : this.rosterTable();
    const noClass = this.settings.Classes.length === 0;
    return this.section(
      'roster',
      'import-roster',
      `
      <h2>Roster &amp; Coverage</h2>
      <p class="hint">Which subjects already have a score on file, and each student's computed total/average/position once every subject counts toward it.</p>
      <div class="field-grid">
        <div class="field"><label for="roster-class">Class</label>${this.classSelect('roster-class', this.selectedClass)}</div>
      </div>
      <div class="actions"><button type="button" id="add-learner"${noClass ? ' disabled' : ''} aria-expanded="${this.newLearner !== null}">+ Add learner</button></div>
      ${this.newLearner !== null ? this.newLearnerForm() : ''}
      ${body}
      ${statusLine(this.status)}`,
    );
  }

  rosterTable() {
    const subjects = classSubjects(this.settings, this.selectedClass);
    const level = classLevel(this.settings, this.selectedClass);
    const core = level === 'JHS' ? levelCoreSubjects(this.settings, level) : [];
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

  // Name, sex, age and house fields for the learner form (prefix "meta") or the new learner's (prefix "new").
  detailFields(prefix, values, withId) {
    const text = (field, caption, extra = '') =>
      `<div class="field"><label for="${prefix}-${field}">${caption}</label><input type="text" id="${prefix}-${field}" data-detail="${field}" value="${escapeHtml(values[field] ?? '')}"${extra}></div>`;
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
        <h3 id="new-learner-title">New learner in ${escapeHtml(this.selectedClass)}</h3>
        <div class="field-grid">${this.detailFields('new', this.newLearner, true)}</div>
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
              ${this.detailFields('meta', this.editingDetails, false)}
              ${number('DaysPresent', 'meta-DaysPresent', 'Days Present')}
              ${number('TotalSchoolDays', 'meta-TotalSchoolDays', 'Total School Days')}
              ${selects}
              ${remarks}
            </div>
            <div class="actions">
              <button type="button" class="primary" id="meta-save"${this.savingForm ? ' disabled' : ''}>${this.savingForm ? SAVING : 'Save'}</button>
              ${unsavedMark('form', this.formDirty())}
            </div>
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
        : `<div class="table-page"><table class="disposition-table">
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
      <div class="actions"><button type="button" class="primary" id="disposition-save"${disabled}>${this.savingDisposition ? SAVING : 'Save All'}</button>${unsavedMark('table', this.tableDirty())}</div>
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
      button.addEventListener('click', () => this.download(button.dataset.download, button.dataset.downloadClass));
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
    on('#attendance-add-learner', 'click', () => this.openNewLearner());

    on('#classlist-class', 'change', (e) => this.chooseRosterClass(e.target.value, e.target.id));
    on('#classlist-preview', 'click', () => this.previewClassListFile());
    on('#classlist-commit', 'click', () => this.commitClassListFile());

    on('#roster-class', 'change', (e) => this.chooseRosterClass(e.target.value, e.target.id));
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
          this.markUnsaved();
        });
      }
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
          this.markUnsaved();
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
