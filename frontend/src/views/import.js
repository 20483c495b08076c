// views/import.js: the Import & Roster view. Teachers bring the current term's
// score and attendance sheets in (preview first, then commit), as CSV files or as
// Excel workbooks filled in from the templates it hands out, look at each class's
// roster with its subject coverage and results, fill in a learner's term details,
// and rate a whole class's conduct, attitude and interest at once. Each of those
// is a panel (views/import/); the view arranges them under one row of sub-tabs and
// holds what they share: the roster's class with its learners and results, the
// import history, the template being made and the import panels' one status line.

import { GetClassSummary, GetImportHistory, GetRoster, GetStudentTermMeta } from '../bridge.js';
import { runBusy } from '../busy.js';
import { keepFocus } from '../focus.js';
import { noTermPanel } from '../no_term.js';
import { subtabRow } from '../options.js';
import { IMPORT_SECTIONS, dispositionOf } from '../roster.js';
import { normalizeSettings } from '../settings_record.js';
import { attachSubtabs, errorText, failStatus, importFailedStatus } from '../status.js';
import { UNSAVED_CHANGES, confirmLeave, watchUnsaved } from '../unsaved.js';
import { downloadStatus } from '../workbook.js';
import { AttendancePanel } from './import/attendance_panel.js';
import { ClassListPanel } from './import/class_list_panel.js';
import { DispositionsPanel } from './import/dispositions_panel.js';
import { RosterPanel } from './import/roster_panel.js';
import { ScoresPanel } from './import/scores_panel.js';

const NO_TERM = noTermPanel('Importing scores and viewing the roster both need a current term.', {
  className: 'import-no-term',
  example: ' (e.g. Academic Year "2025-2026", Term "Term 1")',
  comeBack: true,
});

export class ImportRosterView {
  /** root: the element to draw into; context: the school context. */
  constructor(root, { context }) {
    this.root = root;
    this.context = context;
    this.settings = normalizeSettings(null);
    this.hasCurrentTerm = false;
    this.activeSection = 'scores';
    // The import panels' status line, one for them all.
    this.status = null;
    this.history = [];
    // The key of the template being made, else null.
    this.downloading = null;
    // The class the roster, the class list and the class table show.
    this.selectedClass = '';
    this.roster = [];
    this.classSummary = [];
    // Only the latest read of a class may fill the roster; an earlier answer arriving late is dropped.
    this.classReads = 0;

    this.scores = new ScoresPanel(this);
    this.attendance = new AttendancePanel(this);
    this.classList = new ClassListPanel(this);
    this.rosterPanel = new RosterPanel(this);
    this.dispositions = new DispositionsPanel(this);
    // In the order of the sections they draw.
    this.panels = [this.scores, this.attendance, this.classList, this.rosterPanel, this.dispositions];
  }

  async mount() {
    this.settings = this.context.settings;
    this.hasCurrentTerm = Boolean(this.context.term);
    const first = this.settings.Classes[0]?.Name ?? '';
    this.selectedClass = first;
    this.scores.chooseClass(first);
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
    this.dispositions.take(saved);
    return true;
  }

  async readRosterClass() {
    const read = ++this.classReads;
    const [roster, summary] = await readClass(this.selectedClass);
    const saved = await readDrafts(roster, summary);
    if (read !== this.classReads) return false;
    Object.assign(this, { roster, classSummary: summary });
    this.dispositions.take(saved);
    return true;
  }

  /**
   * Imports a sheet panel's file: work() stores it and answers the status line; the
   * file is dropped once stored, then refresh(ok) re-reads what the import changed.
   */
  async commitSheet(panel, work, refresh = (ok) => ok && this.refreshAfterCommit()) {
    const done = await runBusy(panel, 'committing', {
      start: () => this.render(),
      work,
      fail: importFailedStatus,
      show: (status, ok) => {
        this.status = status;
        if (ok) panel.file.drop();
      },
      refresh,
    });
    if (done) this.render();
  }

  // After a commit the data is stored; a failed re-read is reported without hiding that.
  async refreshAfterCommit() {
    try {
      await this.refreshRosterAndHistory();
    } catch (err) {
      this.status = { text: `${this.status.text} Could not load the roster: ${errorText(err)}`, error: true };
    }
  }

  // ---- Unsaved edits ----

  // What a change of roster class drops.
  classDirty() {
    return this.rosterPanel.formDirty() || this.rosterPanel.newLearnerDirty() || this.rosterPanel.marks.dirty() || this.dispositions.dirty();
  }

  /** Shows or clears each "Unsaved changes" mark without a redraw, which would take the focus away. */
  markUnsaved() {
    const dirty = { form: this.rosterPanel.formDirty(), learner: this.rosterPanel.newLearnerDirty(), table: this.dispositions.dirty() };
    for (const mark of this.root.querySelectorAll('[data-unsaved]')) {
      mark.textContent = dirty[mark.dataset.unsaved] ? UNSAVED_CHANGES : '';
    }
  }

  // ---- The roster's class ----

  /** Shows this class in the roster; selectorId: the class selector the choice came from, which keeps the focus when the user stays. */
  async chooseRosterClass(className, selectorId) {
    if (className === this.selectedClass) return;
    if (this.classDirty() && !(await confirmLeave('switch to another class'))) {
      this.render(); // the selector goes back to the class whose edits stay
      if (selectorId) this.root.querySelector(`#${selectorId}`)?.focus();
      return;
    }
    this.selectedClass = className;
    this.rosterPanel.closeForm();
    this.rosterPanel.newLearner = null;
    this.classList.preview = null;
    try {
      if (!(await this.readRosterClass())) return;
    } catch (err) {
      Object.assign(this, { roster: [], classSummary: [] });
      this.dispositions.clear();
      this.status = failStatus('load the roster', err);
    }
    this.render();
  }

  /** The roster follows the class just imported, unless the user keeps unsaved edits of the class shown. */
  async showImportedClass(className) {
    if (this.selectedClass !== className) {
      this.render();
      if (this.classDirty() && !(await confirmLeave('show the imported class in the roster'))) {
        await this.refreshAfterCommit();
        return;
      }
      this.rosterPanel.closeForm();
      this.rosterPanel.newLearner = null;
      this.selectedClass = className;
    }
    await this.refreshAfterCommit();
  }

  /** Opens the new learner's form on the roster, whichever sub-tab asked for it. */
  openNewLearner() {
    this.rosterPanel.openNewLearner();
  }

  /** Makes the template of this key for className, one at a time. */
  async download(key, className) {
    const done = await runBusy(this, 'downloading', {
      busy: key,
      idle: null,
      start: () => this.render(),
      work: () => downloadStatus(key, className, this.scores.subject),
      fail: (err) => failStatus('download', err),
      show: (status) => (this.status = status),
    });
    if (done) this.render();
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
      ${this.panels.map((panel) => panel.markup()).join('\n      ')}`;
    for (const { file } of [this.scores, this.attendance, this.classList]) {
      this.root.querySelector(`[data-file-slot="${file.kind}"]`).replaceWith(file.element(this.root.ownerDocument));
    }
    for (const [key, top] of scrolled) {
      const box = this.root.querySelector(`[data-scroll="${key}"]`);
      if (box) box.scrollTop = top;
    }
    this.attach();
  }

  attach() {
    const root = this.root;
    const on = (selector, event, handler) => root.querySelector(selector)?.addEventListener(event, handler);
    attachSubtabs(root, (key) => {
      this.activeSection = key;
    });
    for (const button of root.querySelectorAll('button[data-download]')) {
      button.addEventListener('click', () => this.download(button.dataset.download, button.dataset.downloadClass));
    }
    for (const panel of this.panels) panel.attach(root, on);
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
