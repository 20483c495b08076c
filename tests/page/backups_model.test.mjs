// The Backups panel's bookkeeping, without a page: the backups' lines and the
// questions a restore asks.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  backupLine,
  backupMadeText,
  reasonText,
  restoreQuestion,
  sizeText,
} from '../../frontend/src/views/settings/backups_model.js';

test('backup sizes: bytes, then KB, MB and GB of 1,024, one decimal below ten', () => {
  const cases = [
    [0, '0 bytes'],
    [1, '1 byte'],
    [1023, '1023 bytes'],
    [1024, '1 KB'],
    [1536, '1.5 KB'],
    [10188, '9.9 KB'],
    [10189, '10 KB'],
    [24 * 1024 + 300, '24 KB'],
    [1023 * 1024 + 600, '1 MB'],
    [1.4 * 1024 * 1024, '1.4 MB'],
    [3 * 1024 ** 3, '3 GB'],
    [5000 * 1024 ** 3, '5000 GB'],
    [null, '0 bytes'],
  ];
  for (const [bytes, want] of cases) assert.equal(sizeText(bytes), want, String(bytes));
});

test("a backup line: when in the reader's local format, why as a sentence start, size; the restore question names both", () => {
  const backup = { Name: '2026-12-15 22-30-05 before promotion', When: '2026-12-15T22:30:05Z', Reason: 'before promotion', Size: 90112 };
  const when = new Date('2026-12-15T22:30:05Z').toLocaleString('en-GB');
  assert.deepEqual(backupLine(backup, 'en-GB'), { when, why: 'Before promotion', size: '88 KB' });
  assert.equal(
    restoreQuestion(backup, 'en-GB'),
    `Restore the backup of ${when} (Before promotion)? Everything entered since then is replaced by the backup's copy; the current data is backed up first.`,
  );
  assert.equal(backupMadeText(backup, 'en-GB'), `Backup made: ${when}.`);
  assert.deepEqual(
    ['first start of the day', 'by hand', 'before restore', '', undefined].map(reasonText),
    ['First start of the day', 'By hand', 'Before restore', '', ''],
  );
  // A time the page cannot read is shown as it came rather than as "Invalid Date".
  assert.equal(backupLine({ ...backup, When: 'soon' }, 'en-GB').when, 'soon');
});
