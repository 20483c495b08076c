// The bridge: one async function per service operation, same name, arguments in
// order. Each returns a promise of the decoded JSON result (null for operations
// without one); a failed operation rejects with a BridgeError whose message, and
// whose text in a template, is the service's message as it came.
//
// Three transports, picked once at load:
// - the Linux window: the WebKit script message handler `ruro`; the native side
//   answers each {id, name, args} message by calling window.__ruroSettle(answer);
// - the Windows window: WebView2's chrome.webview.postMessage, answered by a
//   message event whose data is the answer;
// - browser mode: POST /api/call/<name> with the JSON argument array and the
//   token of the page's address as a Bearer token; a saved export is then
//   fetched from GET /api/download/<name> as a download of the browser's own.
// A native answer is {id, ok, value}: value is the result, or the error's text.

/** A failed call; its text is the message alone so views can put it straight into a status line. */
export class BridgeError extends Error {
  constructor(message) {
    super(message);
    this.name = 'BridgeError';
  }

  toString() {
    return this.message;
  }
}

const IMAGE_ACCEPT = 'image/png,image/jpeg,image/gif,.png,.jpg,.jpeg,.gif';

// The windows' transports: each call is one message with a fresh id, settled by
// the native side's answer for that id; send posts the message text.
function nativeTransport(send) {
  const pending = new Map();
  let nextId = 1;
  return {
    settle(answer) {
      const call = pending.get(answer?.id);
      if (!call) return;
      pending.delete(answer.id);
      if (answer.ok === true) call.resolve(answer.value ?? null);
      else call.reject(new BridgeError(String(answer.value ?? '')));
    },
    call(name, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          send(JSON.stringify({ id, name, args }));
        } catch (err) {
          pending.delete(id);
          reject(new BridgeError(err?.message ?? String(err)));
        }
      });
    },
    // The native side shows its own open-file dialog.
    pickAndCall(name, args) {
      return this.call(name, args);
    },
    // The save dialog already put the file where the user chose.
    download() {
      return false;
    },
    ready(startupError) {
      send(JSON.stringify({ event: 'ready', startupError }));
    },
  };
}

function webkitTransport(handler, win) {
  const transport = nativeTransport((text) => handler.postMessage(text));
  win.__ruroSettle = (answer) => transport.settle(answer);
  return transport;
}

function webviewTransport(webview) {
  const transport = nativeTransport((text) => webview.postMessage(text));
  webview.addEventListener('message', (event) => transport.settle(event.data));
  return transport;
}

// The text of a failed answer: the service's "error" field, else the HTTP status.
async function failureText(res) {
  try {
    const body = await res.json();
    if (typeof body?.error === 'string' && body.error !== '') return body.error;
  } catch {
    // Not JSON: fall back to the status below.
  }
  return `${res.status} ${res.statusText}`.trim();
}

async function post(url, headers, body) {
  let res;
  try {
    res = await fetch(url, { method: 'POST', headers, body });
  } catch (err) {
    throw new BridgeError(err?.message ?? String(err));
  }
  if (!res.ok) throw new BridgeError(await failureText(res));
  return res;
}

// Resolves with the chosen file of the kinds in accept, or null when the user cancels the chooser.
function chooseFile(doc, accept) {
  return new Promise((resolve) => {
    const input = doc.createElement('input');
    input.type = 'file';
    input.accept = accept;
    input.hidden = true;
    const finish = (file) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener('change', () => finish(input.files?.[0] ?? null), { once: true });
    input.addEventListener('cancel', () => finish(null), { once: true });
    doc.body.append(input);
    input.click();
  });
}

function browserTransport(token, doc) {
  const auth = `Bearer ${token}`;
  return {
    async call(name, args) {
      const res = await post(
        `/api/call/${name}`,
        { Authorization: auth, 'Content-Type': 'application/json' },
        JSON.stringify(args),
      );
      const text = await res.text();
      try {
        return text === '' ? null : JSON.parse(text);
      } catch (err) {
        throw new BridgeError(`unreadable answer from ${name}: ${err.message}`);
      }
    },
    // The server's open-file dialog answers with the last upload, so upload the
    // chosen file first; a cancelled chooser never reaches the server.
    async pickAndCall(name, args, accept = IMAGE_ACCEPT) {
      const file = await chooseFile(doc, accept);
      if (!file) return '';
      await post(
        `/api/upload?name=${encodeURIComponent(file.name)}`,
        { Authorization: auth, 'Content-Type': 'application/octet-stream' },
        file,
      );
      return this.call(name, args);
    },
    // The server saved into its exports folder: a link click has the browser download it.
    download(name) {
      if (!doc?.body) return false; // no page to click in (scripts run outside a browser)
      const link = doc.createElement('a');
      link.href = `/api/download/${encodeURIComponent(name)}?token=${encodeURIComponent(token)}`;
      link.download = name;
      link.hidden = true;
      doc.body.append(link);
      link.click();
      link.remove();
      return true;
    },
    // Marks the page for tests, and tells a server started to be checked that the page works.
    ready(startupError) {
      doc.documentElement.dataset.ready = '1';
      const headers = { Authorization: auth, 'Content-Type': 'application/json' };
      post('/api/ready', headers, JSON.stringify({ startupError })).catch(() => {});
    },
  };
}

function pickTransport() {
  const win = globalThis.window;
  const handler = win?.webkit?.messageHandlers?.ruro;
  if (handler) return webkitTransport(handler, win);
  const webview = win?.chrome?.webview;
  if (webview) return webviewTransport(webview);
  const token = new URLSearchParams(globalThis.location?.search ?? '').get('token') ?? '';
  return browserTransport(token, globalThis.document);
}

const transport = pickTransport();
const call = (name, args) => transport.call(name, args);

/**
 * Tells the host that the first view is drawn, with the text of a failed
 * start-up read ("" when settings and term were read): a window started to be
 * checked exits then, tests and benchmarks stop waiting.
 */
export function notifyReady(startupError = '') {
  globalThis.performance?.mark?.('ruro-ready');
  transport.ready(startupError);
}

/** The last part of a path, whichever separator its system uses. */
export function baseName(path) {
  return String(path ?? '').split(/[/\\]/).pop();
}

/**
 * After an export was saved at path: in browser mode the file is on the server's
 * disk, so the browser downloads a copy, and this answers true; in the window the
 * file is already where the user chose, and this answers false.
 */
export function offerDownload(path) {
  const name = baseName(path);
  return name !== '' && transport.download(name);
}

/** The status text once an export is saved at path (not ""), its download offered where the page is a browser's. */
export function savedText(path) {
  return offerDownload(path) ? `Saved to ${path}; your browser is downloading a copy.` : `Saved to ${path}`;
}

// Settings and terms.
export const GetSettings = () => call('GetSettings', []);
export const SaveSettings = (settings) => call('SaveSettings', [settings]);
export const ListTerms = () => call('ListTerms', []);
export const CurrentTerm = () => call('CurrentTerm', []);
export const CreateTerm = (term) => call('CreateTerm', [term]);
export const SetCurrentTerm = (termKey) => call('SetCurrentTerm', [termKey]);

// Score sheets and rosters.
export const PreviewImport = (csvText, className, subject) => call('PreviewImport', [csvText, className, subject]);
export const CommitImport = (csvText, className, subject, importedBy, overwrite) =>
  call('CommitImport', [csvText, className, subject, importedBy, overwrite]);
export const GetImportHistory = () => call('GetImportHistory', []);
export const GetRoster = (className) => call('GetRoster', [className]);
export const GetClassSummary = (className) => call('GetClassSummary', [className]);
export const UpdateStudentDetails = (student) => call('UpdateStudentDetails', [student]);
export const AddStudent = (student) => call('AddStudent', [student]);
export const PreviewClassList = (data, format, className) => call('PreviewClassList', [data, format, className]);
export const CommitClassList = (data, format, className) => call('CommitClassList', [data, format, className]);
export const DownloadClassListTemplate = (className, format) => call('DownloadClassListTemplate', [className, format]);

// Mending: a learner merged into another or removed, a class's marks corrected in the page, a term corrected.
export const PreviewMerge = (fromId, intoId) => call('PreviewMerge', [fromId, intoId]);
export const MergeStudents = (fromId, intoId, choices) => call('MergeStudents', [fromId, intoId, choices]);
export const RemoveStudent = (studentId) => call('RemoveStudent', [studentId]);
export const GetMarkSheet = (className, subject) => call('GetMarkSheet', [className, subject]);
export const SaveMarks = (className, subject, edits, savedBy) => call('SaveMarks', [className, subject, edits, savedBy]);
export const UpdateTermDates = (key, vacationDate, reopeningDate) => call('UpdateTermDates', [key, vacationDate, reopeningDate]);
export const DeleteTerm = (key) => call('DeleteTerm', [key]);

// Excel and CSV templates, and workbooks (their .xlsx bytes as base64 text).
export const DownloadScoreTemplate = (className, subject, format) =>
  call('DownloadScoreTemplate', [className, subject, format]);
export const DownloadClassWorkbook = (className) => call('DownloadClassWorkbook', [className]);
export const ListWorkbookSheets = (workbookBase64) => call('ListWorkbookSheets', [workbookBase64]);
export const PreviewWorkbookSheet = (workbookBase64, sheet, className, subject) =>
  call('PreviewWorkbookSheet', [workbookBase64, sheet, className, subject]);
export const CommitWorkbookSheet = (workbookBase64, sheet, className, subject, importedBy, overwrite) =>
  call('CommitWorkbookSheet', [workbookBase64, sheet, className, subject, importedBy, overwrite]);
export const PreviewClassWorkbook = (workbookBase64, className) =>
  call('PreviewClassWorkbook', [workbookBase64, className]);
export const CommitClassWorkbook = (workbookBase64, className, importedBy, overwrite) =>
  call('CommitClassWorkbook', [workbookBase64, className, importedBy, overwrite]);

// Attendance, dispositions and term notes.
export const PreviewAttendanceImport = (csvText) => call('PreviewAttendanceImport', [csvText]);
export const CommitAttendanceImport = (csvText) => call('CommitAttendanceImport', [csvText]);
export const DownloadAttendanceTemplate = (className, format) => call('DownloadAttendanceTemplate', [className, format]);
export const ReadAttendanceWorkbook = (workbookBase64) => call('ReadAttendanceWorkbook', [workbookBase64]);
export const BulkSaveDisposition = (records) => call('BulkSaveDisposition', [records]);
export const GetStudentTermMeta = (studentId) => call('GetStudentTermMeta', [studentId]);
export const SaveStudentTermMeta = (meta) => call('SaveStudentTermMeta', [meta]);

// Report cards and documents.
export const GetReportCard = (studentId) => call('GetReportCard', [studentId]);
export const GenerateReportCardPDF = (studentId) => call('GenerateReportCardPDF', [studentId]);
export const GenerateClassReportCardsPDF = (className) => call('GenerateClassReportCardsPDF', [className]);
export const GenerateClassReportCardsZip = (className) => call('GenerateClassReportCardsZip', [className]);
export const GenerateOrderOfMeritPDF = (className) => call('GenerateOrderOfMeritPDF', [className]);
// Every class with marks this term as its class PDF, in one ZIP.
export const GenerateAllClassesZip = () => call('GenerateAllClassesZip', []);

// The results analysis of the current term: a class's, the whole school's, and a class's as a PDF.
export const GetClassAnalysis = (className) => call('GetClassAnalysis', [className]);
export const GetSchoolAnalysis = () => call('GetSchoolAnalysis', []);
export const GenerateClassAnalysisPDF = (className) => call('GenerateClassAnalysisPDF', [className]);
export const GenerateSchoolAnalysisPDF = () => call('GenerateSchoolAnalysisPDF', []);

// Promotion.
export const PreviewPromotion = (mappings, sourceTermKey) => call('PreviewPromotion', [mappings, sourceTermKey]);
export const CommitPromotion = (mappings, sourceTermKey, overrides) =>
  call('CommitPromotion', [mappings, sourceTermKey, overrides]);
export const RecordSuggestedStatuses = (mappings, sourceTermKey) => call('RecordSuggestedStatuses', [mappings, sourceTermKey]);
export const SetLearnerLeft = (studentId, date) => call('SetLearnerLeft', [studentId, date]);
export const ListLeavers = (className) => call('ListLeavers', [className]);

// Backups, named by the Name of a listed one.
export const ListBackups = () => call('ListBackups', []);
export const BackUpNow = () => call('BackUpNow', []);
export const RestoreBackup = (name) => call('RestoreBackup', [name]);
// One file to keep off the computer ("" when cancelled), and its restore; this must be
// called straight from a click handler: browser mode opens a file chooser.
export const SaveBackupCopy = () => call('SaveBackupCopy', []);
export const RestoreBackupFromFile = () => transport.pickAndCall('RestoreBackupFromFile', [], '.zip,application/zip');

// Images. The pickers must be called straight from a click handler: browser mode opens a file chooser.
export const PickAndSaveImage = (purpose) => transport.pickAndCall('PickAndSaveImage', [purpose]);
export const PickAndSaveStudentPhoto = (studentId) => transport.pickAndCall('PickAndSaveStudentPhoto', [studentId]);
export const ReadImageAsDataURI = (path) => call('ReadImageAsDataURI', [path]);

/**
 * Fills a view's image cache (a Map from stored path to data URI) for every
 * non-empty path not yet in it, all reads at once; a path that cannot be read
 * maps to "", for which views draw no image.
 */
export async function fillImageCache(cache, paths, read = ReadImageAsDataURI) {
  const missing = [...new Set(paths)].filter((path) => path && !cache.has(path));
  await Promise.all(
    missing.map(async (path) => {
      let uri = '';
      try {
        const got = await read(path);
        if (typeof got === 'string') uri = got;
      } catch {
        // An unreadable picture is simply not drawn.
      }
      cache.set(path, uri);
    }),
  );
  return cache;
}
