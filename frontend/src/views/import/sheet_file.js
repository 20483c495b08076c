// views/import/sheet_file.js: the file field of an import panel and the reading of
// the file chosen in it. The field's input lives across redraws, so it keeps the
// chosen file, and shows as a button with the file's name beside it.

import { escapeHtml } from '../../html.js';

const NO_FILE = 'No file chosen';

export class SheetFile {
  /**
   * view: the host view (its status line and render()); kind: the panel's key, which
   * names the input (`<kind>-file`) and its slot in the markup (data-file-slot);
   * accept and caption: the input's; read(file): the sheet in the file; unreadable(file,
   * reason): the status of a file that cannot be read; take(sheet, name): the panel
   * keeps the sheet read, null while none is (or while one is still being read).
   */
  constructor(view, { kind, accept, caption, read, unreadable, take }) {
    Object.assign(this, { view, kind, accept, caption, read, unreadable, take });
    this.field = null;
    // The read of the latest choice, settled whatever it gives; null before any.
    this.pending = null;
  }

  /** The field, made once per view. */
  element(doc) {
    if (this.field) return this.field;
    const field = doc.createElement('span');
    field.className = 'file-field';
    field.innerHTML = `<label class="button file-button"><input type="file" class="visually-hidden" id="${this.kind}-file" accept="${this.accept}" aria-label="${escapeHtml(this.caption)}">Choose file…</label><span class="file-name">${NO_FILE}</span>`;
    const input = field.querySelector('input');
    input.addEventListener('change', () => {
      const file = input.files?.[0] ?? null;
      field.querySelector('.file-name').textContent = file?.name ?? NO_FILE;
      this.choose(file);
    });
    this.field = field;
    return field;
  }

  // The old sheet and its preview go at once, so a quick "Preview" or "Import" can never act on
  // them while the new file is still being read; the previews wait for the read instead.
  async choose(file) {
    const read = file ? this.read(file) : Promise.resolve(null);
    const pending = read.catch(() => {});
    this.pending = pending;
    this.take(null, file?.name ?? '');
    this.view.render();
    let sheet = null;
    try {
      sheet = await read;
    } catch (err) {
      this.view.status = this.unreadable(file, err);
    }
    if (this.pending !== pending) return; // a newer choice took over
    this.take(sheet, file?.name ?? '');
    this.view.render();
  }

  /** Resolves once the latest choice has been read. */
  settled() {
    return this.pending;
  }

  /** Forgets the sheet (after its import) and empties the field. */
  drop() {
    this.take(null, '');
    if (!this.field) return;
    this.field.querySelector('input').value = '';
    this.field.querySelector('.file-name').textContent = NO_FILE;
  }
}
