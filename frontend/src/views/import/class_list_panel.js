// views/import/class_list_panel.js: the Import & Roster view's class list. A class
// is enrolled before any marks exist: a CSV or Excel list of its learners is
// previewed for the roster's class, then imported.

import { escapeHtml } from '../../html.js';
import {
  CLASS_LIST_ACCEPT,
  classListCommitText,
  classListCommittable,
  classListPreviewMarkup,
  classListRowsTable,
  classListUnreadable,
  commitClassList,
  previewClassList,
  readClassListFile,
} from '../../learners.js';
import { okStatus, statusLine } from '../../status.js';
import { DOWNLOADS } from '../../workbook.js';
import { classSelect, downloadButtons, section } from './controls.js';
import { SheetFile } from './sheet_file.js';

const CLASS_LIST_DOWNLOADS = ['classlist-xlsx', 'classlist-csv'];
const CAPTION = 'Class List (CSV or Excel)';

export class ClassListPanel {
  /** view: the host (settings, status, the roster's class it enrols into and refreshes, downloads). */
  constructor(view) {
    this.view = view;
    // The chosen class list as readClassListFile gives it, and its preview.
    this.sheet = null;
    this.preview = null;
    this.committing = false;
    this.file = new SheetFile(view, {
      kind: 'classlist',
      accept: CLASS_LIST_ACCEPT,
      caption: CAPTION,
      read: readClassListFile,
      unreadable: (file, err) => classListUnreadable(file.name, err),
      take: (sheet) => Object.assign(this, { sheet, preview: null }),
    });
  }

  async previewClassListFile() {
    const view = this.view;
    await this.file.settled();
    const source = this.sheet;
    if (source === null) {
      view.status = { text: 'Choose a class list file first.', error: true };
    } else {
      try {
        const preview = await previewClassList(source, view.selectedClass);
        if (this.sheet !== source) return;
        this.preview = preview;
        view.status = okStatus(`Previewed ${source.name}.`);
      } catch (err) {
        if (this.sheet !== source) return;
        this.preview = null;
        view.status = classListUnreadable(source.name, err);
      }
    }
    view.render();
  }

  async commitClassListFile() {
    const view = this.view;
    const source = this.sheet;
    if (source === null || !classListCommittable(this.preview)) return;
    const className = view.selectedClass;
    await view.commitSheet(this, async () =>
      okStatus(classListCommitText(await commitClassList(source, className), className)),
    );
  }

  markup() {
    const view = this.view;
    const noClass = view.settings.Classes.length === 0;
    const preview = this.preview;
    const importButton = classListCommittable(preview)
      ? ` <button type="button" class="primary" id="classlist-commit"${this.committing ? ' disabled' : ''}>Enrol ${escapeHtml(preview.NewCount + (preview.UpdateCount ?? 0))} learner(s)</button>`
      : '';
    const downloads = DOWNLOADS.filter((d) => CLASS_LIST_DOWNLOADS.includes(d.key));
    return section(
      'classlist',
      'import-classlist',
      view.activeSection,
      `
      <h2>Import Class List</h2>
      <p class="hint">Enrol a class before any marks exist: upload a CSV or Excel sheet with columns StudentID, StudentName, Sex, Age, HouseSection. Learners already in the class are updated; a blank cell keeps what is on file.</p>
      <div class="field-grid">
        <div class="field"><label for="classlist-class">Class</label>${classSelect(view.settings, 'classlist-class', view.selectedClass)}</div>
        <div class="field"><label for="classlist-file">${CAPTION}</label><span data-file-slot="classlist"></span></div>
      </div>
      ${downloadButtons(downloads, view.selectedClass, { noClass, noSubject: false, downloading: view.downloading })}
      <div class="actions preview-row">
        <button type="button" id="classlist-preview"${noClass ? ' disabled' : ''}>Preview</button>
        ${preview ? `${classListPreviewMarkup(preview)}${importButton}` : ''}
      </div>
      ${classListRowsTable(preview)}
      ${statusLine(view.status)}`,
    );
  }

  /** Binds the drawn section's controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on) {
    on('#classlist-class', 'change', (e) => this.view.chooseRosterClass(e.target.value, e.target.id));
    on('#classlist-preview', 'click', () => this.previewClassListFile());
    on('#classlist-commit', 'click', () => this.commitClassListFile());
  }
}
