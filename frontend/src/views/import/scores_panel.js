// views/import/scores_panel.js: the Import & Roster view's score sheets. A CSV or
// a workbook filled in from a template is previewed for a class and subject (its
// rows, the marks on file they replace, and warnings of mistyped IDs, moved learners
// and a file named for another class or subject), then imported, already-filed
// scores skipped or overwritten; the term's imports are listed beneath.

import { SCORE_FILE_ACCEPT } from '../../files.js';
import { escapeHtml, textOrDash } from '../../html.js';
import { historyWhat } from './history_model.js';
import { optionList } from '../../options.js';
import { classSubjects, localDateTime, rowErrorNote } from '../../roster.js';
import { okStatus, statusLine } from '../../status.js';
import {
  DOWNLOADS,
  WHOLE_WORKBOOK,
  WHOLE_WORKBOOK_CAPTION,
  commitScoreFile,
  isWholeWorkbook,
  previewScoreFile,
  previewedText,
  readScoreFile,
  unreadableStatus,
  workbookBlockedHint,
  workbookCommitText,
  workbookImportCaption,
  workbookPreviewTable,
} from '../../workbook.js';
import { CHOOSE_FIRST, classSelect, downloadButtons, section } from './controls.js';
import { fileNameChoice, importCaption, previewRowsTable, warningsMarkup, workbookSheetsRows } from './scores_model.js';
import { SheetFile } from './sheet_file.js';

export class ScoresPanel {
  /** view: the host (settings, status, history, downloads, the roster it shows after an import). */
  constructor(view) {
    this.view = view;
    this.importClass = '';
    this.subject = '';
    this.importedBy = '';
    // The chosen score file as readScoreFile gives it; null while none is read.
    this.scoreFile = null;
    // One sheet's (or a CSV's) preview, or a whole workbook's: at most one is set.
    this.preview = null;
    this.wholePreview = null;
    this.overwrite = false;
    this.committing = false;
    // Bumped by every change of class or subject, so a preview answered after one is dropped.
    this.choice = 0;
    // A score file is a CSV or a workbook (see readScoreFile).
    this.file = new SheetFile(view, {
      kind: 'scores',
      accept: SCORE_FILE_ACCEPT,
      caption: 'CSV or Excel File',
      read: readScoreFile,
      unreadable: (file, err) => unreadableStatus(file.name, err),
      take: (sheet) => Object.assign(this, { scoreFile: sheet, preview: null, wholePreview: null }),
    });
  }

  /** Imports go to this class, its first subject chosen. */
  chooseClass(className) {
    this.importClass = className;
    this.subject = classSubjects(this.view.settings, className)[0] ?? '';
  }

  /** A preview is for the class and subject it was made for: another choice drops it. */
  dropPreview() {
    Object.assign(this, { preview: null, wholePreview: null });
    this.choice += 1;
  }

  /** Takes the class and subject the file's name says, and previews again. */
  useFileChoice() {
    const choice = this.fileChoice();
    if (!choice) return;
    this.importClass = choice.className;
    if (choice.subject !== null) this.subject = choice.subject;
    this.dropPreview();
    this.previewScores();
  }

  // What the chosen file's name says against the chosen class and subject (see fileNameChoice).
  fileChoice() {
    const source = this.scoreFile;
    if (!source) return null;
    return fileNameChoice(source.name, this.view.settings, this.importClass, isWholeWorkbook(source) ? null : this.subject);
  }

  chooseWorkbookSheet(sheet) {
    if (this.scoreFile?.kind !== 'workbook') return;
    this.scoreFile = { ...this.scoreFile, sheet };
    Object.assign(this, { preview: null, wholePreview: null });
    this.view.render();
  }

  async previewScores() {
    const view = this.view;
    await this.file.settled();
    const source = this.scoreFile;
    if (source === null) {
      view.status = CHOOSE_FIRST;
    } else {
      const choice = this.choice;
      try {
        const preview = await previewScoreFile(source, this.importClass, this.subject);
        // Another file, sheet, class or subject was chosen meanwhile.
        if (this.scoreFile !== source || this.choice !== choice) return;
        const whole = isWholeWorkbook(source);
        Object.assign(this, { preview: whole ? null : preview, wholePreview: whole ? preview : null });
        this.overwrite = false;
        view.status = okStatus(previewedText(source));
      } catch (err) {
        if (this.scoreFile !== source || this.choice !== choice) return;
        Object.assign(this, { preview: null, wholePreview: null });
        view.status = unreadableStatus(source.name, err);
      }
    }
    view.render();
  }

  async commitScores() {
    const view = this.view;
    const source = this.scoreFile;
    const preview = this.preview ?? this.wholePreview;
    if (source === null || !preview) return;
    if (this.wholePreview && !this.wholePreview.Committable) return;
    const className = this.importClass;
    const overwrite = preview.ConflictCount > 0 && this.overwrite;
    await view.commitSheet(
      this,
      async () => {
        const outcome = await commitScoreFile(source, className, this.subject, this.importedBy.trim(), overwrite);
        return okStatus(
          isWholeWorkbook(source)
            ? workbookCommitText(outcome)
            : `Imported: ${outcome?.Inserted ?? 0} saved, ${outcome?.Skipped ?? 0} skipped.`,
        );
      },
      (ok) => ok && view.showImportedClass(className),
    );
  }

  markup() {
    const settings = this.view.settings;
    const noClass = settings.Classes.length === 0;
    const subjects = classSubjects(settings, this.importClass);
    const scores = section(
      'scores',
      'import-scores',
      this.view.activeSection,
      `
      <h2>Import Subject Scores</h2>
      <p class="hint">Pick the class and subject you're submitting for, then upload a CSV with columns StudentID, StudentName, ClassScore, ExamScore. Teachers who keep marks in Excel can fill in a template that already lists the class, and upload the saved workbook here.</p>
      <div class="field-grid">
        <div class="field"><label for="import-class">Class</label>${classSelect(settings, 'import-class', this.importClass)}</div>
        <div class="field"><label for="import-subject">Subject</label><select id="import-subject">${optionList(subjects, this.subject)}</select></div>
        <div class="field"><label for="import-by">Your Name</label><input type="text" id="import-by" placeholder="e.g. Mr. Mensah" value="${escapeHtml(this.importedBy)}"></div>
        <div class="field"><label for="scores-file">CSV or Excel File</label><span data-file-slot="scores"></span></div>
        ${this.sheetField()}
      </div>
      ${downloadButtons(DOWNLOADS, this.importClass, { noClass, noSubject: subjects.length === 0, downloading: this.view.downloading })}
      <div class="actions preview-row">
        <button type="button" id="import-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${this.preview ? this.scorePreviewDisplay() : ''}
      </div>
      ${this.preview ? this.scorePreviewRows() : ''}
      ${this.wholePreview ? this.workbookPreviewDisplay() : ''}
      ${this.commitControls()}
      ${statusLine(this.view.status)}`,
    );
    return `${scores}
      ${this.historyMarkup()}`;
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
    const warnings = (this.wholePreview.Sheets ?? []).flatMap((s) => s.Warnings ?? []);
    return `${warningsMarkup(warnings, this.fileChoice())}${workbookPreviewTable(this.wholePreview)}${workbookSheetsRows(this.wholePreview.Sheets)}${hint ? `<p class="note workbook-blocked">${escapeHtml(hint)}</p>` : ''}`;
  }

  scorePreviewDisplay() {
    const errors = this.preview.ParseErrors ?? [];
    if (errors.length > 0) return rowErrorNote(errors);
    const conflicts = this.preview.ConflictCount;
    return `<span class="badge">${escapeHtml(this.preview.NewCount)} new</span>${
      conflicts > 0 ? ` <span class="badge badge--conflict">${escapeHtml(conflicts)} already on file</span>` : ''
    }`;
  }

  // Warnings above the rows, never blocking; with row errors only those show.
  scorePreviewRows() {
    if ((this.preview.ParseErrors ?? []).length > 0) return '';
    return `${warningsMarkup(this.preview.Warnings, this.fileChoice())}${previewRowsTable(this.preview.Rows)}`;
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
    const caption = whole ? workbookImportCaption(whole) : importCaption(preview, this.overwrite);
    const disabled = this.committing || (whole && !whole.Committable);
    const button =
      this.scoreFile === null
        ? ''
        : `<div class="actions"><button type="button" class="primary" id="import-commit"${disabled ? ' disabled' : ''}>${escapeHtml(caption)}</button></div>`;
    return `<div class="commit-controls">${radios}${button}</div>`;
  }

  historyMarkup() {
    const history = this.view.history;
    const rows = history
      .map(
        (batch) => `
        <tr>
          <td>${escapeHtml(batch.Class)}</td>
          <td>${escapeHtml(batch.Subject)}</td>
          <td>${textOrDash(batch.ImportedBy)}</td>
          <td>${escapeHtml(localDateTime(batch.ImportedAt))}</td>
          <td class="num">${escapeHtml(batch.RowCount)}</td>
          <td>${escapeHtml(historyWhat(batch))}</td>
        </tr>`,
      )
      .join('');
    const body =
      history.length === 0
        ? '<p class="hint">No imports yet this term.</p>'
        : `<div class="table-scroll" data-scroll="history"><table class="history-table">
            <thead><tr><th>Class</th><th>Subject</th><th>Imported By</th><th>When</th><th class="num">Rows</th><th>What</th></tr></thead>
            <tbody>${rows}</tbody></table></div>`;
    return section('scores', 'import-history', this.view.activeSection, `<h2>Import History (current term)</h2>${body}`);
  }

  /** Binds the drawn section's controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#import-class', 'change', (e) => {
      this.chooseClass(e.target.value);
      this.dropPreview();
      this.view.render();
    });
    on('#import-subject', 'change', (e) => {
      this.subject = e.target.value;
      this.dropPreview();
      this.view.render();
    });
    on('#import-use-file-choice', 'click', () => this.useFileChoice());
    on('#import-by', 'input', (e) => {
      this.importedBy = e.target.value;
    });
    on('#scores-sheet', 'change', (e) => this.chooseWorkbookSheet(e.target.value));
    on('#import-preview', 'click', () => this.previewScores());
    on('#import-commit', 'click', () => this.commitScores());
    for (const radio of root.querySelectorAll('input[name="import-conflicts"]')) {
      radio.addEventListener('change', () => {
        this.overwrite = radio.value === 'overwrite' && radio.checked;
        // The button says what it will do; redrawn in place so the radio keeps the focus.
        const button = root.querySelector('#import-commit');
        if (button && this.preview) button.textContent = importCaption(this.preview, this.overwrite);
      });
    }
  }
}
