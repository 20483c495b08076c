// The bridge's three transports, each driven through fakes of what the page has
// at run time: fetch and the address's token in browser mode, the WebKit message
// handler and the native side's settle call in the Linux window, WebView2's
// chrome.webview and its message events in the Windows window.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const BRIDGE = new URL('../../frontend/src/bridge.js', import.meta.url).href;

// Every operation with sample arguments, in the order the service takes them.
const OPERATIONS = [
  ['GetSettings', []],
  ['SaveSettings', [{ ClassScoreMax: 40 }]],
  ['ListTerms', []],
  ['CurrentTerm', []],
  ['CreateTerm', [{ AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: '', ReopeningDate: '', Current: false }]],
  ['SetCurrentTerm', ['2025-2026 Term 1']],
  ['PreviewImport', ['csv', 'Basic 4', 'Mathematics']],
  ['CommitImport', ['csv', 'Basic 4', 'Mathematics', 'Mr Mensah', true]],
  ['GetImportHistory', []],
  ['GetRoster', ['Basic 4']],
  ['GetClassSummary', ['Basic 4']],
  ['DownloadScoreTemplate', ['Basic 4', 'Mathematics', 'xlsx']],
  ['DownloadClassWorkbook', ['Basic 4']],
  ['ListWorkbookSheets', ['UEsDBA==']],
  ['PreviewWorkbookSheet', ['UEsDBA==', 'Mathematics', 'Basic 4', 'Mathematics']],
  ['CommitWorkbookSheet', ['UEsDBA==', 'Mathematics', 'Basic 4', 'Mathematics', 'Mr Mensah', false]],
  ['PreviewClassWorkbook', ['UEsDBA==', 'Basic 4']],
  ['CommitClassWorkbook', ['UEsDBA==', 'Basic 4', 'Mr Mensah', true]],
  ['PreviewAttendanceImport', ['csv']],
  ['CommitAttendanceImport', ['csv']],
  ['DownloadAttendanceTemplate', ['Basic 4', 'xlsx']],
  ['ReadAttendanceWorkbook', ['UEsDBA==']],
  ['BulkSaveDisposition', [[{ StudentID: 'S1' }]]],
  ['GetStudentTermMeta', ['S1']],
  ['SaveStudentTermMeta', [{ StudentID: 'S1', DaysPresent: 60 }]],
  ['GetReportCard', ['S1']],
  ['GenerateReportCardPDF', ['S1']],
  ['GenerateClassReportCardsPDF', ['Basic 4']],
  ['GenerateClassReportCardsZip', ['Basic 4']],
  ['GenerateOrderOfMeritPDF', ['Basic 4']],
  ['GenerateAllClassesZip', []],
  ['GetClassAnalysis', ['JHS 2B']],
  ['GetSchoolAnalysis', []],
  ['GenerateClassAnalysisPDF', ['JHS 2B']],
  ['GenerateSchoolAnalysisPDF', []],
  ['PreviewPromotion', [[{ SourceClass: 'Basic 4', TargetClass: 'Basic 5' }], '2025-2026 Term 3']],
  ['CommitPromotion', [[{ SourceClass: 'Basic 4', TargetClass: 'Basic 5' }], '2025-2026 Term 3', []]],
  ['PickAndSaveImage', ['logo']],
  ['PickAndSaveStudentPhoto', ['S1']],
  ['ReadImageAsDataURI', ['/data/assets/logo.png']],
  ['ListBackups', []],
  ['BackUpNow', []],
  ['RestoreBackup', ['2026-12-15 22-30-05 before promotion']],
  ['SaveBackupCopy', []],
  ['RestoreBackupFromFile', []],
  ['PreviewMerge', ['AMJ/24/1O1', 'AMJ/24/101']],
  ['MergeStudents', ['AMJ/24/1O1', 'AMJ/24/101', [{ Subject: 'Mathematics', TermKey: '2025-2026 Term 1', Keep: 'Into' }]]],
  ['RemoveStudent', ['AMJ/24/1O1']],
  ['GetMarkSheet', ['JHS 2B', 'Mathematics']],
  ['SaveMarks', ['JHS 2B', 'Mathematics', [{ StudentID: 'S1', ClassScore: '39.5', ExamScore: '60' }], 'Mrs Owusu']],
  ['UpdateTermDates', ['2025-2026 Term 1', 'Dec 18, 2025', 'Jan 13, 2026']],
  ['DeleteTerm', ['2025-2026 Term 2']],
];
// The operations that open a file chooser first in browser mode.
const PICKERS = new Set(['PickAndSaveImage', 'PickAndSaveStudentPhoto', 'RestoreBackupFromFile']);

// A fetch that records each request and answers from a queue (default: 200 null).
function fakeFetch() {
  const requests = [];
  const answers = [];
  const fetch = async (url, init) => {
    requests.push({ url, ...init });
    const next = answers.shift() ?? { status: 200, body: 'null' };
    if (next.throws) throw next.throws;
    return new Response(next.body, { status: next.status, statusText: next.statusText });
  };
  return { fetch, requests, answers };
}

// A document whose file input answers click() with the given file, or with a cancel when file is null;
// the links it makes are kept with their clicks.
function fakeDocument(file) {
  const inputs = [];
  const links = [];
  const makeLink = () => {
    const link = {
      clicks: 0,
      appended: false,
      removed: false,
      click() {
        assert.ok(this.appended && !this.removed, 'a link is clicked while in the page');
        this.clicks += 1;
      },
      remove() {
        this.removed = true;
      },
    };
    links.push(link);
    return link;
  };
  const makeInput = () => {
    const listeners = {};
    const input = {
      files: [],
      removed: false,
      addEventListener: (type, fn) => {
        listeners[type] = fn;
      },
      remove() {
        this.removed = true;
      },
      click() {
        queueMicrotask(() => {
          if (file) {
            this.files = [file];
            listeners.change?.();
          } else {
            listeners.cancel?.();
          }
        });
      },
    };
    inputs.push(input);
    return input;
  };
  return {
    inputs,
    links,
    createElement: (tag) => (tag === 'a' ? makeLink() : (assert.equal(tag, 'input'), makeInput())),
    body: {
      append: (element) => {
        element.appended = true;
      },
    },
    documentElement: { dataset: {} },
  };
}

// Browser mode: no WebKit handler, a token in the address.
const net = fakeFetch();
globalThis.fetch = net.fetch;
globalThis.location = { search: '?token=t0k3n&x=1' };
const doc = fakeDocument(null);
globalThis.document = doc;
const browser = await import(`${BRIDGE}?transport=browser`);
// A second instance whose file chooser picks this file.
const file = { name: 'my logo (1).png', size: 3 };
const pickDoc = fakeDocument(file);
globalThis.document = pickDoc;
const browserPick = await import(`${BRIDGE}?transport=browser-pick`);

// Desktop: the WebKit handler is there at load; the native side settles each call by id.
const posted = [];
const webkitWindow = { webkit: { messageHandlers: { ruro: { postMessage: (text) => posted.push(JSON.parse(text)) } } } };
globalThis.window = webkitWindow;
const desktop = await import(`${BRIDGE}?transport=desktop`);
const settle = (id, ok, value) => webkitWindow.__ruroSettle({ id, ok, value });

// The Windows window: no WebKit handler, WebView2's chrome.webview instead.
const webviewPosted = [];
const webviewListeners = [];
globalThis.window = {
  chrome: {
    webview: {
      postMessage: (text) => webviewPosted.push(JSON.parse(text)),
      addEventListener: (type, fn) => type === 'message' && webviewListeners.push(fn),
    },
  },
};
const webview = await import(`${BRIDGE}?transport=webview`);
const answerFromHost = (data) => webviewListeners.forEach((fn) => fn({ data }));

test('browser mode: each operation posts its arguments in order to its own path with the token', async () => {
  for (const [name, args] of OPERATIONS) {
    if (PICKERS.has(name)) continue; // these open a file chooser first; tested below
    net.requests.length = 0;
    net.answers.push({ status: 200, body: JSON.stringify({ echo: name }) });
    assert.equal(typeof browser[name], 'function', name);
    assert.deepEqual(await browser[name](...args), { echo: name }, name);
    assert.equal(net.requests.length, 1, name);
    const [req] = net.requests;
    assert.equal(req.url, `/api/call/${name}`);
    assert.equal(req.method, 'POST');
    assert.deepEqual(req.headers, { Authorization: 'Bearer t0k3n', 'Content-Type': 'application/json' });
    assert.deepEqual(JSON.parse(req.body), args, name);
  }
});

test('browser mode: results are decoded, failures carry the service message', async () => {
  const message = 'no current term is set; create and select one on the Settings screen first';
  const cases = [
    { answer: { status: 200, body: 'null' }, want: null },
    { answer: { status: 200, body: '[]' }, want: [] },
    { answer: { status: 200, body: '"ruro"' }, want: 'ruro' },
    { answer: { status: 400, body: JSON.stringify({ error: message }) }, error: message },
    { answer: { status: 401, body: JSON.stringify({ error: 'missing or wrong token' }) }, error: 'missing or wrong token' },
    { answer: { status: 500, statusText: 'Internal Server Error', body: 'boom' }, error: '500 Internal Server Error' },
    { answer: { status: 400, statusText: 'Bad Request', body: '{"error": ""}' }, error: '400 Bad Request' },
    { answer: { throws: new TypeError('Failed to fetch') }, error: 'Failed to fetch' },
    { answer: { status: 200, body: '{"truncated' }, error: /^unreadable answer from CurrentTerm: / },
  ];
  for (const c of cases) {
    net.answers.push(c.answer);
    const label = JSON.stringify(c.answer);
    if (c.error === undefined) {
      assert.deepEqual(await browser.CurrentTerm(), c.want, label);
      continue;
    }
    const err = await browser.CurrentTerm().then(
      () => assert.fail(`${label}: resolved`),
      (e) => e,
    );
    assert.ok(err instanceof Error, label);
    if (c.error instanceof RegExp) assert.match(err.message, c.error, label);
    else assert.equal(err.message, c.error, label);
    assert.equal(`${err}`, err.message, `${label}: a template shows the message alone`);
  }
});

test('browser mode: a chosen image is uploaded, then the operation runs', async () => {
  const mod = browserPick;
  const cases = [
    { name: 'PickAndSaveImage', arg: 'logo', stored: '/data/assets/logo.png' },
    { name: 'PickAndSaveStudentPhoto', arg: 'S1', stored: '/data/assets/student-S1.png' },
  ];
  for (const c of cases) {
    net.requests.length = 0;
    net.answers.push({ status: 200, body: 'null' }, { status: 200, body: JSON.stringify(c.stored) });
    assert.equal(await mod[c.name](c.arg), c.stored, c.name);
    const [upload, call] = net.requests;
    assert.equal(upload.url, '/api/upload?name=my%20logo%20(1).png');
    assert.deepEqual(upload.headers, { Authorization: 'Bearer t0k3n', 'Content-Type': 'application/octet-stream' });
    assert.equal(upload.body, file);
    assert.equal(call.url, `/api/call/${c.name}`);
    assert.deepEqual(JSON.parse(call.body), [c.arg]);
  }
  assert.ok(pickDoc.inputs.every((input) => input.removed), 'the file inputs are taken away again');
  assert.equal(pickDoc.inputs[0].accept, 'image/png,image/jpeg,image/gif,.png,.jpg,.jpeg,.gif');

  // A backup file is chosen among zips, uploaded, then restored.
  net.requests.length = 0;
  net.answers.push({ status: 200, body: 'null' }, { status: 200, body: 'null' });
  assert.equal(await mod.RestoreBackupFromFile(), null);
  assert.equal(pickDoc.inputs.at(-1).accept, '.zip,application/zip');
  assert.deepEqual(
    net.requests.map((r) => r.url),
    ['/api/upload?name=my%20logo%20(1).png', '/api/call/RestoreBackupFromFile'],
  );
  assert.deepEqual(JSON.parse(net.requests[1].body), []);

  // A refused upload fails the pick, and the operation is not called.
  net.requests.length = 0;
  net.answers.push({ status: 400, body: JSON.stringify({ error: 'store upload: disk full' }) });
  await assert.rejects(mod.PickAndSaveImage('stamp'), { message: 'store upload: disk full' });
  assert.deepEqual(net.requests.map((r) => r.url), ['/api/upload?name=my%20logo%20(1).png']);
});

test('browser mode: a cancelled chooser gives "" without a request', async () => {
  net.requests.length = 0;
  assert.equal(await browser.PickAndSaveImage('logo'), '');
  assert.equal(await browser.PickAndSaveStudentPhoto('S1'), '');
  assert.equal(await browser.RestoreBackupFromFile(), '');
  assert.deepEqual(net.requests, []);
  assert.ok(doc.inputs.length === 3 && doc.inputs.every((input) => input.removed));
});

test('browser mode: a saved export is downloaded by its base name with the token in the link', () => {
  const cases = [
    {
      path: '/home/ama/.config/radaruv-ruro/exports/JHS 1 Order of Merit - 2025-2026 Term 1.pdf',
      name: 'JHS 1 Order of Merit - 2025-2026 Term 1.pdf',
      href: '/api/download/JHS%201%20Order%20of%20Merit%20-%202025-2026%20Term%201.pdf?token=t0k3n',
    },
    {
      path: 'C:\\Users\\Ama\\AppData\\Roaming\\radaruv-ruro\\exports\\Ɛkua & Kofi #2?.csv',
      name: 'Ɛkua & Kofi #2?.csv',
      href: '/api/download/%C6%90kua%20%26%20Kofi%20%232%3F.csv?token=t0k3n',
    },
    { path: 'cards.zip', name: 'cards.zip', href: '/api/download/cards.zip?token=t0k3n' },
    { path: 'D:/mixed\\exports/a..b.xlsx', name: 'a..b.xlsx', href: '/api/download/a..b.xlsx?token=t0k3n' },
  ];
  for (const c of cases) {
    doc.links.length = 0;
    assert.equal(browser.offerDownload(c.path), true, c.path);
    assert.equal(doc.links.length, 1, c.path);
    const [link] = doc.links;
    assert.equal(link.href, c.href, c.path);
    assert.equal(link.download, c.name, c.path);
    assert.equal(link.clicks, 1, c.path);
    assert.ok(link.removed, `${c.path}: the link is taken away again`);
    assert.equal(browser.baseName(c.path), c.name);
  }
  assert.equal(browser.savedText('/x/exports/a.pdf'), 'Saved to /x/exports/a.pdf; your browser is downloading a copy.');
  // No file name, no download.
  doc.links.length = 0;
  for (const path of ['', '/data/exports/', null, undefined]) assert.equal(browser.offerDownload(path), false, `${path}`);
  assert.deepEqual(doc.links, []);
});

test('browser mode: notifyReady marks the page and tells the server the outcome', async () => {
  const cases = [
    { args: [], startupError: '' },
    { args: ['no such table: settings'], startupError: 'no such table: settings' },
  ];
  for (const c of cases) {
    net.requests.length = 0;
    browser.notifyReady(...c.args);
    assert.equal(doc.documentElement.dataset.ready, '1');
    await new Promise((resolve) => setImmediate(resolve));
    assert.equal(net.requests.length, 1);
    const [req] = net.requests;
    assert.equal(req.url, '/api/ready');
    assert.equal(req.headers.Authorization, 'Bearer t0k3n');
    assert.deepEqual(JSON.parse(req.body), { startupError: c.startupError });
  }
  // A server that cannot be told is no failure of the page.
  net.answers.push({ throws: new TypeError('Failed to fetch') });
  browser.notifyReady();
  await new Promise((resolve) => setImmediate(resolve));
});

test('fillImageCache reads each new path once, all at once, and keeps "" for failures', async () => {
  const reads = [];
  let inFlight = 0;
  let most = 0;
  const read = async (path) => {
    reads.push(path);
    most = Math.max(most, ++inFlight);
    await new Promise((resolve) => setTimeout(resolve, 5));
    inFlight--;
    if (path.endsWith('broken.png')) throw new Error('decode picture: not a PNG');
    if (path.endsWith('odd.png')) return null;
    return `data:image/png;base64,${path.length}`;
  };
  const cache = new Map([['/a/cached.png', 'data:image/png;base64,old']]);
  await browser.fillImageCache(cache, ['/a/logo.png', '', '/a/broken.png', '/a/logo.png', '/a/cached.png', '/a/odd.png'], read);
  assert.deepEqual(reads.sort(), ['/a/broken.png', '/a/logo.png', '/a/odd.png']);
  assert.equal(most, 3, 'the reads run together');
  assert.deepEqual(Object.fromEntries(cache), {
    '/a/cached.png': 'data:image/png;base64,old',
    '/a/logo.png': 'data:image/png;base64,11',
    '/a/broken.png': '',
    '/a/odd.png': '',
  });
});

test('desktop: each operation posts its name and arguments with a fresh id', async () => {
  posted.length = 0;
  net.requests.length = 0;
  const results = OPERATIONS.map(([name, args]) => desktop[name](...args));
  assert.deepEqual(
    posted.map(({ name, args }) => [name, args]),
    OPERATIONS,
  );
  assert.equal(new Set(posted.map((m) => m.id)).size, OPERATIONS.length);
  assert.ok(posted.every((m) => typeof m.id === 'number'));
  for (const m of posted) settle(m.id, true, null);
  assert.deepEqual(await Promise.all(results), OPERATIONS.map(() => null));
  assert.deepEqual(net.requests, [], 'nothing goes over HTTP, the pickers included');
});

test('desktop: answers settle their own call, in any order', async () => {
  posted.length = 0;
  const roster = desktop.GetRoster('Basic 4');
  const term = desktop.CurrentTerm();
  const save = desktop.SaveSettings({});
  const [r, t, s] = posted;
  settle(t.id, true, { Key: '2025-2026 Term 1' });
  settle(s.id, false, 'save settings: database is locked');
  settle(9999, true, 'nobody asked'); // an unknown id is ignored
  settle(r.id, true, [{ ID: 'S1' }]);
  settle(r.id, false, 'settled twice'); // a second answer for the same id is ignored
  assert.deepEqual(await roster, [{ ID: 'S1' }]);
  assert.deepEqual(await term, { Key: '2025-2026 Term 1' });
  const err = await save.catch((e) => e);
  assert.equal(err.message, 'save settings: database is locked');
  assert.equal(`${err}`, 'save settings: database is locked');
});

test('desktop: a handler that throws fails the call', async () => {
  const handler = webkitWindow.webkit.messageHandlers.ruro;
  const original = handler.postMessage;
  handler.postMessage = () => {
    throw new Error('message handler is gone');
  };
  try {
    await assert.rejects(desktop.GetSettings(), { message: 'message handler is gone' });
  } finally {
    handler.postMessage = original;
  }
});

test('desktop: notifyReady posts the ready event with the start-up outcome', () => {
  posted.length = 0;
  desktop.notifyReady();
  desktop.notifyReady('no such table: settings');
  assert.deepEqual(posted, [
    { event: 'ready', startupError: '' },
    { event: 'ready', startupError: 'no such table: settings' },
  ]);
});

test('windows window: every operation is one message, settled by the answer event for its id', async () => {
  webviewPosted.length = 0;
  net.requests.length = 0;
  const results = OPERATIONS.map(([name, args]) => webview[name](...args));
  assert.deepEqual(
    webviewPosted.map(({ name, args }) => [name, args]),
    OPERATIONS,
  );
  assert.equal(new Set(webviewPosted.map((m) => m.id)).size, OPERATIONS.length);
  // Answers come in any order; each settles its own call.
  for (const m of [...webviewPosted].reverse()) answerFromHost({ id: m.id, ok: true, value: m.name });
  assert.deepEqual(await Promise.all(results), OPERATIONS.map(([name]) => name));
  assert.deepEqual(net.requests, [], 'nothing goes over HTTP, the pickers included');
});

test('windows window: failures, strays and repeats', async () => {
  webviewPosted.length = 0;
  const settings = webview.GetSettings();
  const term = webview.CurrentTerm();
  const [s, t] = webviewPosted;
  const strays = [null, 'text', { id: 9999, ok: true, value: 1 }, { ok: true }];
  for (const data of strays) answerFromHost(data); // none of these belongs to a call
  answerFromHost({ id: s.id, ok: false, value: 'save settings: database is locked' });
  answerFromHost({ id: s.id, ok: true, value: 'settled twice' });
  answerFromHost({ id: t.id, ok: true }); // an operation without a result
  const err = await settings.catch((e) => e);
  assert.ok(err instanceof webview.BridgeError);
  assert.equal(`${err}`, 'save settings: database is locked');
  assert.equal(await term, null);
});

test('windows window: a postMessage that throws fails the call; notifyReady posts the start-up outcome', async () => {
  const host = globalThis.window.chrome.webview;
  const original = host.postMessage;
  host.postMessage = () => {
    throw new Error('the web view is closing');
  };
  try {
    await assert.rejects(webview.GetSettings(), { message: 'the web view is closing' });
  } finally {
    host.postMessage = original;
  }
  webviewPosted.length = 0;
  webview.notifyReady();
  webview.notifyReady('no such table: settings');
  assert.deepEqual(webviewPosted, [
    { event: 'ready', startupError: '' },
    { event: 'ready', startupError: 'no such table: settings' },
  ]);
});

test('desktop and windows window: a saved export is already where the user chose, so nothing is downloaded', () => {
  posted.length = 0;
  webviewPosted.length = 0;
  for (const mod of [desktop, webview]) {
    assert.equal(mod.offerDownload('C:\\Users\\Ama\\Documents\\cards.pdf'), false);
    assert.equal(mod.savedText('/home/ama/cards.pdf'), 'Saved to /home/ama/cards.pdf');
  }
  assert.deepEqual(posted, []);
  assert.deepEqual(webviewPosted, []);
});
