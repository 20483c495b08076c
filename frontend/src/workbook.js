// The Import Scores panel's score files without a page: a chosen file read as a
// CSV sheet or an Excel workbook, the operation each preview and import goes to,
// the whole-workbook preview's table, and the texts of templates and imports.
// Each call takes the bridge's operations as its last argument (the real ones by
// default), so node tests hand it a fake.

import * as bridge from './bridge.js';
import { DASH, escapeHtml } from './html.js';
import { fileToBase64, isWorkbookName } from './files.js';
import { errorNoteLines } from './roster.js';
import { CANCELLED, errorText, failStatus, okStatus } from './status.js';

/** The sheet choice that imports every sheet of a workbook at once (no sheet has an empty name). */
export const WHOLE_WORKBOOK = '';
export const WHOLE_WORKBOOK_CAPTION = 'Whole workbook (every subject)';

/**
 * Reads a chosen score file. A file named .xlsx is a workbook: its bytes go to the
 * service as base64 and it lists the sheets; it resolves with { kind: 'workbook',
 * name, base64, sheets, sheet }, sheet being the only sheet or WHOLE_WORKBOOK when
 * there are several. Any other file is a CSV sheet: { kind: 'csv', name, text }.
 * Rejects when the file cannot be read or the service finds no workbook in it.
 */
export async function readScoreFile(file, ops = bridge) {
  if (!isWorkbookName(file.name)) return { kind: 'csv', name: file.name, text: await file.text() };
  const base64 = await fileToBase64(file);
  const sheets = (await ops.ListWorkbookSheets(base64)) ?? [];
  return { kind: 'workbook', name: file.name, base64, sheets, sheet: sheets.length === 1 ? sheets[0] : WHOLE_WORKBOOK };
}

/**
 * Reads a chosen attendance file as the text the attendance import reads: a CSV as it
 * is, a workbook (.xlsx) through the service, which takes its Attendance sheet.
 */
export async function readAttendanceFile(file, ops = bridge) {
  if (!isWorkbookName(file.name)) return file.text();
  return ops.ReadAttendanceWorkbook(await fileToBase64(file));
}

/** The status for a score file that could not be read, named as the kind its name says. */
export function unreadableStatus(name, reason) {
  const what = isWorkbookName(name) ? 'workbook' : 'CSV';
  return { text: `Could not read that ${what}: ${errorText(reason)}`, error: true };
}

/** True when the source imports every sheet of a workbook at once. */
export function isWholeWorkbook(source) {
  return source?.kind === 'workbook' && source.sheet === WHOLE_WORKBOOK;
}

/**
 * Previews the source for the class (and, for one sheet, the subject): the CSV
 * preview's shape for a CSV or one sheet, the sheets' table for a whole workbook.
 */
export function previewScoreFile(source, className, subject, ops = bridge) {
  if (source.kind === 'csv') return ops.PreviewImport(source.text, className, subject);
  if (isWholeWorkbook(source)) return ops.PreviewClassWorkbook(source.base64, className);
  return ops.PreviewWorkbookSheet(source.base64, source.sheet, className, subject);
}

/** Imports the source as previewed: { Inserted, Skipped } for one sheet, the workbook's outcome for a whole one. */
export function commitScoreFile(source, className, subject, importedBy, overwrite, ops = bridge) {
  if (source.kind === 'csv') return ops.CommitImport(source.text, className, subject, importedBy, overwrite);
  if (isWholeWorkbook(source)) return ops.CommitClassWorkbook(source.base64, className, importedBy, overwrite);
  return ops.CommitWorkbookSheet(source.base64, source.sheet, className, subject, importedBy, overwrite);
}

/** The status after a preview: the file, and the sheet when the workbook has others. */
export function previewedText(source) {
  if (source.kind === 'workbook' && !isWholeWorkbook(source) && source.sheets.length > 1) {
    return `Previewed ${source.name}, sheet ${source.sheet}.`;
  }
  return `Previewed ${source.name}.`;
}

// ---- The whole workbook's preview ----

// What the import does with a sheet, by its status. `imports`: its counts are shown and it is saved.
const SHEET_OUTCOMES = {
  scores: { what: 'scores to import', imports: true },
  attendance: { what: 'attendance to import', imports: true },
  'not filled in': { what: 'not filled in — left alone' },
  'no such subject': { what: 'no subject of this class has this name — left alone' },
  unreadable: { what: 'cannot be read — fix it first', failed: true },
};

/**
 * One line per sheet of a workbook preview, in the workbook's order: sheet, subject,
 * what happens in words, the new and on-file counts (null where none apply), the
 * lines of its row errors or its sheet error, and whether it blocks the import.
 */
export function workbookSheetRows(preview) {
  return (preview?.Sheets ?? []).map((s) => {
    const errors = s.ParseErrors ?? [];
    const outcome = SHEET_OUTCOMES[s.Status] ?? { what: s.Status };
    const rowsFail = outcome.imports && errors.length > 0;
    const imports = Boolean(outcome.imports && !rowsFail);
    const problems = [...(errors.length > 0 ? errorNoteLines(errors) : []), ...(s.Error ? [s.Error] : [])];
    return {
      sheet: s.Sheet,
      subject: s.Subject,
      what: rowsFail ? 'rows with errors — fix them first' : outcome.what,
      newCount: imports ? (s.NewCount ?? 0) : null,
      onFile: imports && s.Status === 'scores' ? (s.ConflictCount ?? 0) : null,
      problems,
      failed: Boolean(outcome.failed || rowsFail),
      imports,
    };
  });
}

const countCell = (n) => `<td class="num">${n === null ? DASH : escapeHtml(n)}</td>`;

/** The table of a whole workbook's sheets; every text from the file is escaped. */
export function workbookPreviewTable(preview) {
  const body = workbookSheetRows(preview)
    .map((row) => {
      const mark = row.failed ? ' sheet-row--failed' : row.imports ? '' : ' sheet-row--left';
      const problems =
        row.problems.length === 0
          ? ''
          : `<tr class="sheet-problems"><td colspan="5"><div class="note error row-errors" role="alert">${row.problems
              .map((line) => `<div>${escapeHtml(line)}</div>`)
              .join('')}</div></td></tr>`;
      return `
        <tr class="sheet-row${mark}">
          <td class="sheet-name">${escapeHtml(row.sheet)}</td>
          <td>${row.subject ? escapeHtml(row.subject) : DASH}</td>
          <td class="sheet-what">${escapeHtml(row.what)}</td>
          ${countCell(row.newCount)}
          ${countCell(row.onFile)}
        </tr>${problems}`;
    })
    .join('');
  return `<div class="table-scroll" data-scroll="workbook"><table class="workbook-table">
    <thead><tr><th>Sheet</th><th>Subject</th><th>What happens</th><th class="num">New</th><th class="num">On file</th></tr></thead>
    <tbody>${body}</tbody></table></div>`;
}

/** The whole workbook's import button: how many sheets it saves. */
export function workbookImportCaption(preview) {
  const sheets = workbookSheetRows(preview).filter((row) => row.imports).length;
  return sheets > 0 ? `Import ${sheets} sheet(s)` : 'Import workbook';
}

/** Why the whole workbook cannot be imported yet; "" when it can. */
export function workbookBlockedHint(preview) {
  if (!preview || preview.Committable) return '';
  if (workbookSheetRows(preview).some((row) => row.failed)) {
    return 'Nothing is imported while a sheet has errors: fix them in the workbook, save it and choose it again.';
  }
  return 'Nothing to import: no sheet of this workbook is filled in for this class.';
}

/** The status after a whole workbook's import: each subject's saved and skipped rows, then attendance. */
export function workbookCommitText(outcome) {
  const parts = (outcome?.Sheets ?? []).map((s) => {
    const skipped = s.Skipped > 0 ? `, ${s.Skipped} skipped` : '';
    return `${s.Subject || s.Sheet} ${s.Inserted ?? 0} saved${skipped}`;
  });
  if (outcome?.AttendanceSaved > 0) parts.push(`attendance for ${outcome.AttendanceSaved} student(s)`);
  return parts.length > 0 ? `Imported the workbook: ${parts.join('; ')}.` : 'Imported the workbook: nothing was saved.';
}

// ---- Templates ----

/** The downloads beside the class and subject, in button order; needsSubject: a template of one subject. */
export const DOWNLOADS = [
  { key: 'xlsx', caption: 'Download Template (.xlsx)', what: 'make the template', needsSubject: true },
  { key: 'csv', caption: 'Download Template (.csv)', what: 'make the template', needsSubject: true },
  { key: 'workbook', caption: 'Download Class Workbook', what: 'make the class workbook', needsSubject: false },
  { key: 'classlist-xlsx', caption: 'Class list template (.xlsx)', what: 'make the class list', needsSubject: false },
  { key: 'classlist-csv', caption: 'Class list template (.csv)', what: 'make the class list', needsSubject: false },
];

/** The attendance panel's downloads, in button order: the class's learners with the days on file. */
export const ATTENDANCE_DOWNLOADS = [
  { key: 'attendance-xlsx', caption: 'Download Template (.xlsx)', what: 'make the template', needsSubject: false },
  { key: 'attendance-csv', caption: 'Download Template (.csv)', what: 'make the template', needsSubject: false },
];

// The class list and attendance templates' keys name their format after these prefixes.
const CLASS_LIST = 'classlist-';
const ATTENDANCE = 'attendance-';

/** Starts the download of this key for the class (and subject): the written path, or "" when cancelled. */
export function startDownload(key, className, subject, ops = bridge) {
  if (key === 'workbook') return ops.DownloadClassWorkbook(className);
  if (key.startsWith(CLASS_LIST)) return ops.DownloadClassListTemplate(className, key.slice(CLASS_LIST.length));
  if (key.startsWith(ATTENDANCE)) return ops.DownloadAttendanceTemplate(className, key.slice(ATTENDANCE.length));
  return ops.DownloadScoreTemplate(className, subject, key);
}

/**
 * The status after a download settles: where the file went, a neutral line for a
 * cancelled save dialog, or the rejection as an error.
 */
export async function downloadStatus(key, className, subject, ops = bridge) {
  const { what } = [...DOWNLOADS, ...ATTENDANCE_DOWNLOADS].find((d) => d.key === key);
  try {
    const path = await startDownload(key, className, subject, ops);
    return path ? okStatus(bridge.savedText(path)) : okStatus(CANCELLED);
  } catch (err) {
    return failStatus(what, err);
  }
}
