// views/settings/backups_panel.js: the Settings view's Backups section. A backup
// is made, copied to a file, or restored once confirmed; after a restore the page
// starts afresh over the restored data and says so here.

import { BackUpNow, ListBackups, RestoreBackup, RestoreBackupFromFile, SaveBackupCopy, savedText } from '../../bridge.js';
import { runBusy } from '../../busy.js';
import { escapeHtml } from '../../html.js';
import { SAVING, failStatus, okStatus, statusLine } from '../../status.js';
import { confirmLeave } from '../../unsaved.js';
import {
  BACKING_UP,
  FILE_RESTORE_QUESTION,
  RESTORED_FROM_FILE,
  RESTORED_KEY,
  RESTORING,
  backupLine,
  backupMadeText,
  restoreQuestion,
  restoredText,
} from './backups_model.js';

export class BackupsPanel {
  /**
   * root: the view's element; redraw(): draws the view again; rewatch(): registers
   * the view's unsaved check again (a question answered "leave" drops it).
   */
  constructor({ root, redraw, rewatch }) {
    Object.assign(this, { root, redraw, rewatch });
    this.backups = [];
    this.status = null;
    // The Name of the backup whose restore waits for confirmation.
    this.restoreCandidate = null;
    this.backingUp = false;
    this.savingCopy = false;
    // True while a restore from a file waits for confirmation.
    this.fileRestoreAsked = false;
    this.restoring = false;
    // A restore reloads the page; its outcome is said once the Backups section is drawn again.
    const restored = globalThis.sessionStorage?.getItem(RESTORED_KEY);
    if (restored) {
      globalThis.sessionStorage.removeItem(RESTORED_KEY);
      this.status = okStatus(restored);
    }
  }

  // Reads the list; one that cannot be read answers the status saying so, and lists nothing.
  async readList() {
    try {
      this.backups = (await ListBackups()) ?? [];
      return null;
    } catch (err) {
      this.backups = [];
      return failStatus('read the backups', err);
    }
  }

  /** Reads the list again; a list that cannot be read is said here, and the rest of the view still works. */
  async read() {
    const status = await this.readList();
    if (status) this.status = status;
  }

  markup() {
    const busy = this.restoring ? ' disabled' : '';
    const rows = this.backups
      .map((backup) => {
        const { when, why, size } = backupLine(backup);
        const row = `
          <tr data-backup="${escapeHtml(backup.Name)}">
            <td>${escapeHtml(when)}</td>
            <td>${escapeHtml(why)}</td>
            <td class="num">${escapeHtml(size)}</td>
            <td class="row-action"><button type="button" class="small" data-restore="${escapeHtml(backup.Name)}"${busy}>Restore</button></td>
          </tr>`;
        if (backup.Name !== this.restoreCandidate) return row;
        return `${row}
          <tr class="restore-confirm">
            <td colspan="4">
              <p class="note">${escapeHtml(restoreQuestion(backup))}</p>
              <div class="actions">
                <button type="button" class="primary" data-action="confirm-restore"${busy}>${this.restoring ? RESTORING : 'Confirm Restore'}</button>
                <button type="button" data-action="cancel-restore"${busy}>Cancel</button>
              </div>
            </td>
          </tr>`;
      })
      .join('');
    const list = this.backups.length
      ? `<div class="table-scroll" data-scroll="backups"><table class="history-table backup-table">
          <thead><tr><th>When</th><th>Why</th><th class="num">Size</th><td></td></tr></thead>
          <tbody>${rows}</tbody></table></div>`
      : '<p class="hint">No backups yet.</p>';
    const fileConfirm = this.fileRestoreAsked
      ? `
        <div class="restore-confirm file-restore-confirm">
          <p class="note">${FILE_RESTORE_QUESTION}</p>
          <div class="actions">
            <button type="button" class="primary" data-action="confirm-file-restore"${busy}>${this.restoring ? RESTORING : 'Choose the file and restore'}</button>
            <button type="button" data-action="cancel-file-restore"${busy}>Cancel</button>
          </div>
        </div>`
      : '';
    return `
      <h2>Backups</h2>
      <p class="hint">A copy of all the school's data and pictures is kept at the first start of each day, before every promotion, and whenever you press "Back up now"; the newest 30 are kept. Restoring one replaces everything entered since it was made.</p>
      <p class="hint">Keep a copy on a USB stick too: it keeps the school's data safe if this laptop is lost or broken. "Save a copy…" writes the newest backup to one file; "Restore from a file…" brings the data of such a file back.</p>
      <div class="actions">
        <button type="button" data-action="back-up-now"${this.backingUp ? ' disabled' : ''}>${this.backingUp ? BACKING_UP : 'Back up now'}</button>
        <button type="button" data-action="save-backup-copy"${this.savingCopy ? ' disabled' : ''}>${this.savingCopy ? SAVING : 'Save a copy…'}</button>
        <button type="button" data-action="restore-from-file"${busy}>Restore from a file…</button>
      </div>
      ${fileConfirm}
      ${list}
      ${statusLine(this.status)}`;
  }

  /** Binds the drawn section's controls; each(selector, event, handler) binds within the view. */
  attach(root, each) {
    each('[data-action="back-up-now"]', 'click', (el) => this.backUpNow(el));
    each('[data-restore]', 'click', (el) => {
      this.restoreCandidate = el.dataset.restore;
      this.fileRestoreAsked = false;
      this.status = null;
      this.redraw();
    });
    each('[data-action="save-backup-copy"]', 'click', (el) => this.saveBackupCopy(el));
    each('[data-action="restore-from-file"]', 'click', () => {
      this.fileRestoreAsked = true;
      this.restoreCandidate = null;
      this.status = null;
      this.redraw();
    });
    each('[data-action="cancel-file-restore"]', 'click', () => {
      this.fileRestoreAsked = false;
      this.redraw();
    });
    each('[data-action="confirm-file-restore"]', 'click', (el) => this.restoreFromFile(el));
    each('[data-action="cancel-restore"]', 'click', () => {
      this.restoreCandidate = null;
      this.redraw();
    });
    each('[data-action="confirm-restore"]', 'click', (el) => this.restore(el));
  }

  // A call of the buttons row: its button busy with caption meanwhile, the list read again
  // afterwards (a failed read is not said: the call's own outcome is).
  async runListed(flag, button, caption, work, fail) {
    let said;
    const done = await runBusy(this, flag, {
      start: () => {
        button.disabled = true;
        button.textContent = caption;
      },
      work,
      fail,
      show: (status) => (said = status),
      refresh: () => this.readList(),
    });
    if (!done) return;
    this.status = said;
    this.redraw();
  }

  backUpNow(button) {
    return this.runListed('backingUp', button, BACKING_UP, async () => okStatus(backupMadeText(await BackUpNow())), (err) =>
      failStatus('back up', err),
    );
  }

  // With no backup yet, one is made to be copied; a cancelled save dialog says nothing.
  saveBackupCopy(button) {
    return this.runListed(
      'savingCopy',
      button,
      SAVING,
      async () => {
        const path = await SaveBackupCopy();
        return path ? okStatus(savedText(path)) : null;
      },
      (err) => failStatus('save a copy', err),
    );
  }

  async restore(button) {
    const name = this.restoreCandidate;
    if (!name || this.restoring) return;
    // The page starts afresh after a restore: unsaved edits would go with it.
    if (!(await confirmLeave('restore the backup'))) return;
    this.restoring = true;
    for (const b of this.root.querySelectorAll('[data-restore], [data-action="cancel-restore"]')) b.disabled = true;
    button.disabled = true;
    button.textContent = RESTORING;
    try {
      await RestoreBackup(name);
    } catch (err) {
      // The current data may have been backed up before the restore failed.
      await this.read();
      this.rewatch();
      this.restoring = false;
      this.restoreCandidate = null;
      this.status = failStatus('restore', err);
      this.redraw();
      return;
    }
    // Every view read data the restore replaced: start the page afresh over it.
    const backup = this.backups.find((b) => b.Name === name);
    if (backup) globalThis.sessionStorage?.setItem(RESTORED_KEY, restoredText(backup));
    globalThis.location.reload();
  }

  async restoreFromFile(button) {
    if (this.restoring) return;
    // Asked before the file chooser opens: the page starts afresh after the restore.
    if (!(await confirmLeave('restore from a file'))) return;
    this.restoring = true;
    for (const b of this.root.querySelectorAll('[data-restore], [data-action="restore-from-file"], [data-action="cancel-file-restore"]')) {
      b.disabled = true;
    }
    button.disabled = true;
    button.textContent = RESTORING;
    const listed = new Set(this.backups.map((b) => b.Name));
    let answer;
    let status = null;
    try {
      answer = await RestoreBackupFromFile();
    } catch (err) {
      status = failStatus('restore', err);
    }
    // The current data may have been backed up before a restore failed; a restore that ran backed it up.
    await this.read();
    // A cancelled chooser answers like a restore in the window, but backs nothing up.
    if (!status && answer !== '' && this.backups.some((b) => !listed.has(b.Name))) {
      globalThis.sessionStorage?.setItem(RESTORED_KEY, RESTORED_FROM_FILE);
      globalThis.location.reload();
      return;
    }
    this.rewatch();
    this.restoring = false;
    this.fileRestoreAsked = false;
    if (status) this.status = status;
    this.redraw();
  }
}
