// Files the page reads from a file field: which kind a chosen file is, and its
// bytes as the base64 text the service takes. No DOM use, so node can test it.

/**
 * What the score file field accepts: CSV sheets and Excel workbooks, and the other
 * spreadsheet files a teacher may pick, which the service refuses saying how to save them.
 */
export const SCORE_FILE_ACCEPT =
  '.csv,text/csv,.xlsx,application/vnd.openxmlformats-officedocument.spreadsheetml.sheet,.xlsm,.xls,.ods';

/** True for a spreadsheet file name (.xlsx, .xlsm, .xls, .ods, in any case): read as a workbook, never as CSV text. */
export function isWorkbookName(name) {
  return /\.(xlsx|xlsm|xls|ods)$/i.test(String(name ?? ''));
}

// String.fromCharCode takes its bytes as arguments, and engines cap how many a call may have.
const CHUNK = 0x8000;

/** The standard base64 text (with padding) of bytes given as a Uint8Array or an ArrayBuffer. */
export function bytesToBase64(bytes) {
  const view = bytes instanceof Uint8Array ? bytes : new Uint8Array(bytes);
  let binary = '';
  for (let i = 0; i < view.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, view.subarray(i, i + CHUNK));
  }
  return btoa(binary);
}

/** Reads a chosen file (a Blob) as base64 text. */
export async function fileToBase64(file) {
  return bytesToBase64(await file.arrayBuffer());
}
