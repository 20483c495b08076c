// The Backups panel's bookkeeping without the DOM: the lines of the backups
// list, the questions a restore asks, and the word a restore leaves for the page
// that starts after it. Node tests it directly.

import { localDateTime } from '../../roster.js';

/** Button captions while a backup or a restore runs. */
export const BACKING_UP = 'Backing up…';
export const RESTORING = 'Restoring…';

const SIZE_UNITS = ['KB', 'MB', 'GB'];

/** A size in bytes as people read it: "512 bytes", "8.5 KB", "24 KB", "1.4 MB" (1 KB = 1,024 bytes). */
export function sizeText(bytes) {
  const n = Number(bytes) || 0;
  if (n < 1024) return n === 1 ? '1 byte' : `${n} bytes`;
  let value = n / 1024;
  let unit = 0;
  // A value that would round to 1024 shows in the next unit.
  while (value >= 1023.5 && unit < SIZE_UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  // One decimal below ten, where it still tells sizes apart.
  const shown = value < 9.95 ? Math.round(value * 10) / 10 : Math.round(value);
  return `${shown} ${SIZE_UNITS[unit]}`;
}

/** Why a backup was made, as a sentence start: "before promotion" → "Before promotion". */
export function reasonText(reason) {
  const text = String(reason ?? '');
  return text.charAt(0).toUpperCase() + text.slice(1);
}

/** What a backup's row shows: when (the reader's local format), why and how big. */
export function backupLine(backup, locale) {
  return { when: localDateTime(backup.When, locale), why: reasonText(backup.Reason), size: sizeText(backup.Size) };
}

/** The question a restore asks before it replaces the school's data. */
export function restoreQuestion(backup, locale) {
  const { when, why } = backupLine(backup, locale);
  return `Restore the backup of ${when} (${why})? Everything entered since then is replaced by the backup's copy; the current data is backed up first.`;
}

/** The session entry in which a restore leaves word of itself for the page that starts after it. */
export const RESTORED_KEY = 'ruro.restored';

/** "Restored the backup of <when> (<why>)." — shown once the page has started afresh over it. */
export function restoredText(backup, locale) {
  const { when, why } = backupLine(backup, locale);
  return `Restored the backup of ${when} (${why}).`;
}

/** The question a restore from a backup file asks before it replaces the school's data. */
export const FILE_RESTORE_QUESTION =
  "Restore from a backup file? Everything entered since that copy was made is replaced by the copy's data; the current data is backed up first.";

/** Said once the page has started afresh over a backup file's data. */
export const RESTORED_FROM_FILE = 'Restored the data from the backup file.';

/** "Backup made: <when>." */
export const backupMadeText = (backup, locale) => `Backup made: ${backupLine(backup, locale).when}.`;
