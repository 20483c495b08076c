// views/reportcard.js: pick a class and a learner, see the learner's terminal
// report card drawn on screen, give the learner a photo, and export the card, the
// order of merit and the whole class's cards.

import {
  fillImageCache,
  GenerateAllClassesZip,
  GenerateClassReportCardsPDF,
  GenerateClassReportCardsZip,
  GenerateOrderOfMeritPDF,
  GenerateReportCardPDF,
  GetReportCard,
  GetRoster,
  PickAndSaveStudentPhoto,
  savedText,
} from '../bridge.js';
import { runBusy } from '../busy.js';
import { cardCoreWarning, cardImagePaths, reportCardMarkup } from '../cardpreview.js';
import { focusReturner, keepFocus } from '../focus.js';
import { escapeHtml } from '../html.js';
import { noTermPanel } from '../no_term.js';
import { levelPill } from '../options.js';
import { normalizeSettings } from '../settings_record.js';
import { CANCELLED, errorText, failStatus, GENERATING, okStatus, statusLine } from '../status.js';

/**
 * The class exports, in button order: key, caption and the operation, given the
 * class name; allClasses marks the one that covers every class, chosen or not.
 */
const CLASS_EXPORTS = [
  { key: 'merit', caption: 'Order of Merit (PDF)', run: GenerateOrderOfMeritPDF },
  { key: 'zip', caption: 'All Report Cards (ZIP)', run: GenerateClassReportCardsZip },
  { key: 'classpdf', caption: 'Print Whole Class', run: GenerateClassReportCardsPDF },
  { key: 'allclasses', caption: 'All Classes (ZIP)', run: GenerateAllClassesZip, allClasses: true },
];

/**
 * The exports' status after generate() settles: the written path, "" for a
 * cancelled save dialog (no error), or the rejection as an error.
 */
export async function exportStatus(generate) {
  try {
    const path = await generate();
    return path ? okStatus(savedText(path)) : okStatus(CANCELLED);
  } catch (err) {
    return failStatus('generate', err);
  }
}

/** The class exports' hint, naming the class (or "selected class") in double quotes. */
export function classExportsHint(className) {
  return (
    'Generates real PDF files directly (no browser print dialog) for the whole ' +
    `"${className || 'selected class'}" class in the current term. ` +
    'Print Whole Class combines every student into one file so one print job covers the batch. ' +
    'All Classes (ZIP) holds that file for every class with marks this term.'
  );
}

export class ReportCardView {
  /** root: the element to draw into; context: the school context. */
  constructor(root, { context }) {
    this.root = root;
    this.context = context;
    this.settings = normalizeSettings(null);
    this.hasCurrentTerm = false;
    this.selectedClass = '';
    this.roster = [];
    this.selectedStudentID = '';
    this.data = null;
    this.error = null;
    this.exportStatus = null;
    this.exporting = null;
    this.imageCache = new Map();
    // Counts card loads, so a slow answer for a learner no longer chosen is dropped.
    this.cardRequest = 0;
  }

  async mount() {
    this.settings = this.context.settings;
    this.hasCurrentTerm = Boolean(this.context.term);
    this.selectedClass = this.settings.Classes[0]?.Name ?? '';
    if (this.hasCurrentTerm && this.selectedClass) {
      await this.loadRoster();
      if (this.selectedStudentID) await this.loadCard();
    }
    this.render();
  }

  // Reads the chosen class's roster and chooses its first learner (or none).
  // An answer for a class no longer chosen is dropped.
  async loadRoster() {
    const name = this.selectedClass;
    let roster = [];
    let error = null;
    try {
      roster = (await GetRoster(name)) ?? [];
    } catch (err) {
      error = errorText(err);
    }
    if (name !== this.selectedClass) return;
    this.roster = roster;
    if (error) this.error = error;
    this.selectedStudentID = roster[0]?.Student?.ID ?? '';
  }

  // Loads the chosen learner's card and every picture it shows that is not cached yet.
  async loadCard() {
    const request = ++this.cardRequest;
    this.error = null;
    try {
      const data = await GetReportCard(this.selectedStudentID);
      await fillImageCache(this.imageCache, cardImagePaths(data, this.settings));
      if (request !== this.cardRequest) return;
      this.data = data;
    } catch (err) {
      if (request !== this.cardRequest) return;
      this.data = null;
      this.error = errorText(err);
    }
  }

  async changeClass(name) {
    this.selectedClass = name;
    this.data = null;
    this.exportStatus = null;
    this.error = null;
    this.cardRequest++;
    await this.loadRoster();
    if (this.selectedClass !== name) return;
    if (this.selectedStudentID) await this.loadCard();
    this.render();
  }

  async changeStudent(id) {
    this.selectedStudentID = id;
    await this.loadCard();
    if (this.selectedStudentID === id) this.render();
  }

  async runExport(key, generate) {
    // The export's button is disabled while it runs; the keyboard goes on from it afterwards.
    const refocus = focusReturner(this.root);
    const done = await runBusy(this, 'exporting', {
      busy: key,
      idle: null,
      start: () => this.render(),
      work: () => exportStatus(generate),
      fail: (err) => failStatus('generate', err),
      show: (status) => (this.exportStatus = status),
    });
    if (!done) return;
    this.render();
    refocus();
  }

  // Called straight from the click: in browser mode the pick opens a file chooser,
  // which a browser allows only within the user's gesture.
  async choosePhoto() {
    const id = this.selectedStudentID;
    if (!id) return;
    try {
      const path = await PickAndSaveStudentPhoto(id);
      if (path) {
        // The new picture usually has the old one's path: read it again.
        this.imageCache.delete(path);
        if (this.selectedStudentID === id) await this.loadCard();
      }
    } catch (err) {
      this.error = errorText(err);
    }
    this.render();
  }

  // Said beside the card, not on it: the printed card stays as the school hands it out.
  coreNote() {
    const warning = this.data ? cardCoreWarning(this.data, this.settings) : '';
    return warning ? `<p class="note core-warning rc-core-warning">${escapeHtml(warning)}</p>` : '';
  }

  render() {
    keepFocus(this.root, () => this.draw());
  }

  draw() {
    if (!this.hasCurrentTerm) {
      this.root.innerHTML = noTermPanel('Report cards need a current term.');
      return;
    }

    const chosenClass = this.settings.Classes.find((c) => c.Name === this.selectedClass);
    const classOptions = this.settings.Classes.map((c) => {
      const selected = c.Name === this.selectedClass ? ' selected' : '';
      return `<option value="${escapeHtml(c.Name)}"${selected}>${escapeHtml(c.Name)}</option>`;
    }).join('');
    const studentOptions = this.roster
      .map(({ Student: s }) => {
        const selected = s.ID === this.selectedStudentID ? ' selected' : '';
        return `<option value="${escapeHtml(s.ID)}"${selected}>${escapeHtml(`${s.Name} (${s.ID})`)}</option>`;
      })
      .join('');
    const rosterEmpty = this.roster.length === 0;
    const busy = Boolean(this.exporting);
    const caption = (key, text) => (this.exporting === key ? GENERATING : text);
    const disabled = (off) => (off ? ' disabled' : '');
    const exportButtons = CLASS_EXPORTS.map(
      ({ key, caption: text, allClasses }) =>
        `<button type="button" data-export="${key}"${disabled((rosterEmpty && !allClasses) || busy)}>${caption(key, text)}</button>`,
    ).join('');

    this.root.innerHTML = `
      <section class="panel rc-picker">
        <h2>Report Card</h2>
        <p class="hint">Pick a student, review the card below, then download it as a real PDF file to print or send home.</p>
        <div class="field-grid">
          <div>
            <label for="rc-class">Class</label>
            <div class="rc-select-row"><select id="rc-class">${classOptions}</select>${levelPill(chosenClass?.Level ?? '')}</div>
          </div>
          <div class="rc-student-field">
            <label for="rc-student">Student</label>
            <select id="rc-student"${disabled(rosterEmpty)}>${studentOptions}</select>
          </div>
        </div>
        <div class="actions">
          <button type="button" class="primary" id="rc-download"${disabled(!this.data || busy)}>${caption('card', 'Download Report Card (PDF)')}</button>
          <button type="button" id="rc-photo"${disabled(!this.data)}>Choose Student Photo</button>
        </div>
      </section>
      <section class="panel rc-exports">
        <h2>Class Exports</h2>
        <p class="hint">${escapeHtml(classExportsHint(this.selectedClass))}</p>
        <div class="actions">${exportButtons}</div>
        ${statusLine(this.exportStatus)}
      </section>
      ${rosterEmpty ? '<p class="hint">No students in this class yet.</p>' : ''}
      ${this.error ? `<p class="note error">${escapeHtml(this.error)}</p>` : ''}
      ${this.coreNote()}
      ${this.data ? reportCardMarkup(this.data, this.settings, (path) => this.imageCache.get(path), new Date()) : ''}`;

    this.root.querySelector('#rc-class').addEventListener('change', (e) => this.changeClass(e.target.value));
    this.root.querySelector('#rc-student').addEventListener('change', (e) => this.changeStudent(e.target.value));
    this.root.querySelector('#rc-download').addEventListener('click', () => {
      const id = this.selectedStudentID;
      if (id) this.runExport('card', () => GenerateReportCardPDF(id));
    });
    this.root.querySelector('#rc-photo').addEventListener('click', () => this.choosePhoto());
    for (const button of this.root.querySelectorAll('button[data-export]')) {
      const { run } = CLASS_EXPORTS.find((e) => e.key === button.dataset.export);
      button.addEventListener('click', () => {
        const name = this.selectedClass;
        this.runExport(button.dataset.export, () => run(name));
      });
    }
  }
}
