// Learners' details and the class list without a page: the details form's checks,
// the record it sends and when it holds unsaved edits, the warning for a JHS
// learner without a core subject's mark, and the class list's preview and import.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  classListCommitText,
  classListCommittable,
  classListPreviewMarkup,
  classListRowsTable,
  commitClassList,
  coreWarning,
  detailsOf,
  detailsFault,
  formChanged,
  learnerFacts,
  levelCoreSubjects,
  missingCore,
  previewClassList,
  readClassListFile,
  studentToSave,
} from '../../frontend/src/learners.js';
import { normalizeSettings } from '../../frontend/src/settings_record.js';
import { firstRunSettings } from './fixtures.mjs';

const form = (extra = {}) => ({ ID: 'ASM/001', Name: 'Abena Mensah', Sex: 'F', Age: '12', HouseSection: 'Aggrey', ...extra });

test('the details form refuses what the service would, in plain words, before any call', () => {
  const ageRule = { field: 'Age', text: 'Age must be a whole number from 2 to 30, or left empty.' };
  const cases = [
    { values: form(), want: null },
    { values: form({ Age: '' }), want: null },
    { values: form({ Age: ' 7 ' }), want: null },
    { values: form({ Age: '30' }), want: null },
    { values: form({ Age: '2' }), want: null },
    { values: form({ Age: '1' }), want: ageRule },
    { values: form({ Age: '0' }), want: ageRule },
    { values: form({ Age: '31' }), want: ageRule },
    { values: form({ Age: '-3' }), want: ageRule },
    { values: form({ Age: '12.5' }), want: ageRule },
    { values: form({ Age: 'twelve' }), want: ageRule },
    { values: form({ Name: '   ' }), want: { field: 'Name', text: "Give the learner's name." } },
    // A learner on file keeps the ID; only a new one must be given one.
    { values: form({ ID: '' }), want: null },
    { values: form({ ID: '  ' }), withId: true, want: { field: 'ID', text: 'Give the learner an ID, as written on the score sheets.' } },
    { values: form({ ID: 'X' }), withId: true, want: null },
  ];
  for (const c of cases) assert.deepEqual(detailsFault(c.values, c.withId), c.want, JSON.stringify(c.values));
});

test('the record sent: trimmed text, the age as a number (0 when none), class and photo kept', () => {
  assert.deepEqual(studentToSave(form({ ID: ' ASM/001 ', Name: ' Abena  Mensah ', HouseSection: ' Aggrey ' }), 'JHS 2B', '/p/a.jpg'), {
    ID: 'ASM/001',
    Name: 'Abena  Mensah',
    Class: 'JHS 2B',
    Sex: 'F',
    Age: 12,
    HouseSection: 'Aggrey',
    PhotoPath: '/p/a.jpg',
  });
  assert.deepEqual(studentToSave(form({ Age: '', Sex: '' }), 'JHS 2B'), {
    ...studentToSave(form(), 'JHS 2B'),
    Age: 0,
    Sex: '',
  });
  // A learner read from the service opens with an empty age field for "not recorded".
  assert.deepEqual(detailsOf({ ID: 'A', Name: 'B', Class: 'C', Sex: '', Age: 0, HouseSection: '', PhotoPath: '' }), {
    ID: 'A',
    Name: 'B',
    Sex: '',
    Age: '',
    HouseSection: '',
  });
  assert.equal(detailsOf({ Age: 13 }).Age, '13');
});

test("the roster's line of a learner's recorded sex, age and house leaves out what is not recorded", () => {
  const cases = [
    { student: { Sex: 'F', Age: 13, HouseSection: 'Aggrey' }, want: 'Female · 13 yrs · Aggrey' },
    { student: { Sex: 'M', Age: 0, HouseSection: '' }, want: 'Male' },
    { student: { Sex: '', Age: 9, HouseSection: 'Red' }, want: '9 yrs · Red' },
    { student: { Sex: '', Age: 0, HouseSection: '' }, want: '' },
    { student: null, want: '' },
  ];
  for (const c of cases) assert.equal(learnerFacts(c.student), c.want, JSON.stringify(c.student));
});

test('a form holds unsaved edits when a field differs from what it was opened with', () => {
  const fields = ['Name', 'Sex', 'Age', 'DaysPresent'];
  const opened = { Name: 'Abena', Sex: '', Age: '', DaysPresent: 63 };
  const cases = [
    { edited: { ...opened }, dirty: false },
    // What the input shows: the number 63 and the text "63" are the same value; end spaces are no edit.
    { edited: { ...opened, DaysPresent: '63' }, dirty: false },
    { edited: { ...opened, Name: 'Abena ' }, dirty: false },
    { edited: { ...opened, Name: 'Abena M' }, dirty: true },
    { edited: { ...opened, Sex: 'F' }, dirty: true },
    { edited: { ...opened, DaysPresent: '62' }, dirty: true },
    // Typing a value and taking it out again leaves nothing to save.
    { edited: { ...opened, Age: '' }, dirty: false },
    { edited: { Name: 'Abena' }, dirty: true },
  ];
  for (const c of cases) assert.equal(formChanged(opened, c.edited, fields), c.dirty, JSON.stringify(c.edited));
  assert.equal(formChanged(detailsOf(null), detailsOf(null), ['ID', 'Name']), false, 'an empty new learner');
});

test("a JHS learner without a core subject's mark is told the aggregate counts the others only", () => {
  const core = ['English Language', 'Mathematics', 'Integrated Science'];
  const cases = [
    { marked: core, want: '' },
    { marked: [...core, 'French'], want: '' },
    { marked: ['English Language', 'Integrated Science', 'French'], want: 'No Mathematics mark: the aggregate counts the other subjects only.' },
    { marked: ['Integrated Science'], want: 'No English Language or Mathematics mark: the aggregate counts the other subjects only.' },
    { marked: null, want: 'No English Language, Mathematics or Integrated Science mark: the aggregate counts the other subjects only.' },
  ];
  for (const c of cases) assert.equal(coreWarning(missingCore(core, c.marked)), c.want, String(c.marked));
  assert.equal(coreWarning(missingCore([], ['French'])), '', 'a level without core subjects');

  const settings = normalizeSettings(firstRunSettings());
  assert.deepEqual(levelCoreSubjects(settings, 'JHS'), ['English Language']);
  assert.deepEqual(levelCoreSubjects(settings, 'Primary'), []);
  assert.deepEqual(levelCoreSubjects(settings, 'Nursery'), []);
});

// Operations by name that record each call and answer from `answers`.
function fakeBridge(answers = {}) {
  const calls = [];
  const ops = new Proxy(
    {},
    {
      get: (_, name) => async (...args) => {
        calls.push([name, ...args]);
        return answers[name];
      },
    },
  );
  return { ops, calls };
}

test('a class list goes to the service as CSV text or, for a workbook, as base64', async () => {
  const csv = await readClassListFile(new File(['StudentID,StudentName\n'], 'JHS 2B.csv'));
  assert.deepEqual(csv, { name: 'JHS 2B.csv', format: 'csv', data: 'StudentID,StudentName\n' });
  const book = await readClassListFile(new File([Uint8Array.of(0x50, 0x4b, 3, 4)], 'JHS 2B class list.XLSX'));
  assert.deepEqual(book, { name: 'JHS 2B class list.XLSX', format: 'xlsx', data: 'UEsDBA==' });

  const { ops, calls } = fakeBridge({ PreviewClassList: { NewCount: 1 }, CommitClassList: { Added: 1, Updated: 0 } });
  assert.deepEqual(await previewClassList(book, 'JHS 2B', ops), { NewCount: 1 });
  assert.deepEqual(await commitClassList(csv, 'JHS 2B', ops), { Added: 1, Updated: 0 });
  assert.deepEqual(calls, [
    ['PreviewClassList', 'UEsDBA==', 'xlsx', 'JHS 2B'],
    ['CommitClassList', 'StudentID,StudentName\n', 'csv', 'JHS 2B'],
  ]);
  assert.equal(classListCommitText({ Added: 3, Updated: 2 }, 'JHS 2B'), 'Enrolled in JHS 2B: 3 added, 2 updated.');
});

test('the class list preview lists row errors escaped and offers no import; else it counts', () => {
  const evil = 'row 3: learner "<img src=x onerror=alert(1)>" & co is on file in class JHS 1A';
  const failing = { ParseErrors: ['row 2: StudentID is required', evil], NewCount: 4, UpdateCount: 0 };
  const note = classListPreviewMarkup(failing);
  assert.match(note, /role="alert"/);
  assert.match(note, /<div>2 row\(s\) failed validation:<\/div><div>row 2: StudentID is required<\/div>/);
  assert.ok(note.includes('&lt;img src=x onerror=alert(1)&gt;'));
  assert.doesNotMatch(note, /<img|badge/);
  assert.equal(classListCommittable(failing), false);

  const cases = [
    { preview: { ParseErrors: null, NewCount: 5, UpdateCount: 0 }, badges: ['5 new'], committable: true },
    { preview: { ParseErrors: [], NewCount: 0, UpdateCount: 2 }, badges: ['0 new', '2 updated'], committable: true },
    { preview: { ParseErrors: null, NewCount: 0, UpdateCount: 0 }, badges: ['0 new'], committable: false },
    { preview: null, badges: ['0 new'], committable: false },
  ];
  for (const c of cases) {
    const badges = [...classListPreviewMarkup(c.preview).matchAll(/<span class="badge">([^<]*)<\/span>/g)].map((m) => m[1]);
    assert.deepEqual(badges, c.badges, JSON.stringify(c.preview));
    assert.equal(classListCommittable(c.preview), c.committable, JSON.stringify(c.preview));
  }
});

test('the class list preview lists the learners read with their sex, age and house; blanks as dashes, texts escaped', () => {
  const preview = {
    ParseErrors: null,
    NewCount: 1,
    UpdateCount: 1,
    Rows: [
      { StudentID: 'S1', StudentName: 'Ama <b>', Sex: 'F', Age: 12, HouseSection: 'Aggrey & Co', NewLearner: true },
      { StudentID: 'S2', StudentName: 'Kofi', Sex: '', Age: null, HouseSection: '', NewLearner: false },
    ],
  };
  const cells = (row) => [...row.matchAll(/<td[^>]*>([\s\S]*?)<\/td>/g)].map((m) => m[1].replace(/<[^>]+>/g, '').trim());
  const rows = classListRowsTable(preview).split('<tbody>')[1].split('</tr>').filter((r) => r.includes('<td')).map(cells);
  assert.deepEqual(rows, [
    ['S1', 'Ama &lt;b&gt; new', 'F', '12', 'Aggrey &amp; Co'],
    ['S2', 'Kofi', '—', '—', '—'],
  ]);
  // Rows with errors are not listed: the errors are.
  assert.equal(classListRowsTable({ ...preview, ParseErrors: ['row 2: StudentID is required'] }), '');
  assert.equal(classListRowsTable(null), '');
});
