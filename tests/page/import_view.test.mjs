import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  classLevel,
  classSubjects,
  coverage,
  dispositionRecords,
  errorNoteLines,
  localDateTime,
  metaToSave,
  needsSuggestions,
  resultCells,
  wholeNumber,
  withSuggestions,
} from '../../frontend/src/roster.js';
import { normalizeSettings } from '../../frontend/src/settings_record.js';
import { cls, firstRunSettings } from './fixtures.mjs';

const settingsWith = (classes) => normalizeSettings({ ...firstRunSettings(), Classes: classes });

test("a class's subjects come from its level; an unknown class or an empty level counts as JHS", () => {
  const settings = settingsWith([cls('Basic 4', 'Primary'), cls('JHS 2B', 'JHS'), cls('Old class', ''), cls('KG 1', 'Nursery')]);
  const jhs = ['English Language', 'Mathematics'];
  const cases = [
    { className: 'Basic 4', level: 'Primary', subjects: ['English Language', 'Mathematics'] },
    { className: 'JHS 2B', level: 'JHS', subjects: jhs },
    { className: 'Old class', level: 'JHS', subjects: jhs },
    { className: 'Not configured', level: 'JHS', subjects: jhs },
    { className: '', level: 'JHS', subjects: jhs },
    { className: 'KG 1', level: 'Nursery', subjects: [] },
  ];
  for (const c of cases) {
    assert.equal(classLevel(settings, c.className), c.level, c.className);
    assert.deepEqual(classSubjects(settings, c.className), c.subjects, c.className);
  }
  // Settings whose level lists arrive as null give no subjects rather than a failure.
  const bare = normalizeSettings({ ...firstRunSettings(), LevelSubjects: [{ Level: 'JHS', Subjects: null }], Classes: null });
  assert.deepEqual(classSubjects(bare, 'JHS 2B'), []);
});

test('the error note lists the first 10 row messages and counts the rest', () => {
  const rows = (n) => Array.from({ length: n }, (_, i) => `row ${i + 2}: StudentName is required`);
  const cases = [
    { n: 1, shown: 1, more: null },
    { n: 10, shown: 10, more: null },
    { n: 11, shown: 10, more: '...and 1 more' },
    { n: 13, shown: 10, more: '...and 3 more' },
  ];
  for (const c of cases) {
    const lines = errorNoteLines(rows(c.n));
    assert.equal(lines[0], `${c.n} row(s) failed validation:`, `${c.n} errors`);
    assert.deepEqual(lines.slice(1, 1 + c.shown), rows(c.n).slice(0, c.shown), `${c.n} errors`);
    assert.equal(lines.length, 1 + c.shown + (c.more ? 1 : 0), `${c.n} errors`);
    if (c.more) assert.equal(lines.at(-1), c.more);
  }
});

test('coverage counts subjects on file against the level and names the missing ones in the level order', () => {
  const level = ['English Language', 'Mathematics', 'Integrated Science', 'French'];
  const cases = [
    { have: [], text: '0 / 4', missing: level },
    // The roster sorts subjects by name; the missing list keeps the level's order.
    { have: ['French', 'Mathematics'], text: '2 / 4', missing: ['English Language', 'Integrated Science'] },
    { have: level, text: '4 / 4', missing: [] },
    // Scores in a subject the level no longer lists still count, so the first number can be larger.
    { have: [...level, 'Latin'], text: '5 / 4', missing: [] },
    { have: ['Latin', 'French'], text: '2 / 4', missing: ['English Language', 'Mathematics', 'Integrated Science'] },
    { have: null, text: '0 / 0', missing: [], level: [] },
  ];
  for (const c of cases) {
    assert.deepEqual(coverage(c.have, c.level ?? level), { text: c.text, missing: c.missing }, JSON.stringify(c.have));
  }
});

test("the roster's result cells: the summary's values, or dashes without one", () => {
  assert.deepEqual(resultCells(undefined), { total: '—', average: '—', position: '—', grade: '—', aggregate: '—' });
  const summary = { TotalScore: 661.5, AverageScore: 66.2, Position: 24, ClassSize: 60, OverallGrade: '3', Aggregate: 13 };
  assert.deepEqual(resultCells(summary), { total: '661.5', average: '66.2', position: '24 / 60', grade: '3', aggregate: '13' });
  // Totals of decimal marks do not show binary noise; an empty grade is missing.
  assert.deepEqual(resultCells({ ...summary, TotalScore: 0.1 + 0.2, OverallGrade: '' }).total, '0.3');
  assert.equal(resultCells({ ...summary, OverallGrade: '' }).grade, '—');
});

test("the learner form fills only the empty remarks and status from the report card's suggestions", () => {
  const card = {
    SuggestedClassTeacherRemark: 'A good result this term.',
    SuggestedHeadteacherRemark: 'A good result.',
    SuggestedPromotionStatus: 'Promoted',
  };
  const empty = { StudentID: 'ASM/2024/001', DaysPresent: 60, ClassTeacherRemark: '', HeadteacherRemark: '', PromotionStatus: '' };
  assert.ok(needsSuggestions(empty));
  assert.deepEqual(withSuggestions(empty, card), {
    ...empty,
    ClassTeacherRemark: 'A good result this term.',
    HeadteacherRemark: 'A good result.',
    PromotionStatus: 'Promoted',
  });

  const typed = { ...empty, ClassTeacherRemark: 'Works hard.', PromotionStatus: 'Repeated' };
  assert.ok(needsSuggestions(typed), 'one empty field is enough to ask');
  assert.deepEqual(withSuggestions(typed, card), { ...typed, HeadteacherRemark: 'A good result.' });

  const complete = { ...typed, HeadteacherRemark: 'Well done.' };
  assert.ok(!needsSuggestions(complete));
  // Outside the promotion term the suggested status is empty and stays so.
  assert.equal(withSuggestions(empty, { ...card, SuggestedPromotionStatus: '' }).PromotionStatus, '');
});

test('whole-number fields read as base-10 integers, 0 when empty or not a number', () => {
  const cases = [
    ['62', 62],
    ['', 0],
    ['abc', 0],
    ['08', 8],
    ['12.7', 12],
    [' 7', 7],
    [64, 64],
    [undefined, 0],
  ];
  for (const [text, want] of cases) assert.equal(wholeNumber(text), want, JSON.stringify(text));
});

test('the saved term record carries the form with whole-number counts and no term key', () => {
  const form = {
    StudentID: 'ignored',
    TermKey: '2024 Term 1',
    DaysPresent: '61',
    TotalSchoolDays: '',
    Conduct: 'Good',
    Attitude: 'Calm',
    Interest: 'Music',
    ClassTeacherRemark: 'Keeps trying.',
    HeadteacherRemark: '',
    PromotionStatus: 'Promoted',
  };
  assert.deepEqual(metaToSave('ASM/2024/004', form), {
    StudentID: 'ASM/2024/004',
    DaysPresent: 61,
    TotalSchoolDays: 0,
    Conduct: 'Good',
    Attitude: 'Calm',
    Interest: 'Music',
    ClassTeacherRemark: 'Keeps trying.',
    HeadteacherRemark: '',
    PromotionStatus: 'Promoted',
  });
});

test("'Save All' sends one record per roster learner in roster order, empty ratings without a draft", () => {
  const roster = ['B/2', 'A/1', 'C/3'].map((ID) => ({ Student: { ID, Name: ID }, ImportedSubjects: [] }));
  const drafts = new Map([
    ['A/1', { Conduct: 'Good', Attitude: 'Calm', Interest: 'Music', ClassTeacherRemark: 'not sent' }],
    ['C/3', { Conduct: 'Poor' }],
  ]);
  assert.deepEqual(dispositionRecords(roster, drafts), [
    { StudentID: 'B/2', Conduct: '', Attitude: '', Interest: '' },
    { StudentID: 'A/1', Conduct: 'Good', Attitude: 'Calm', Interest: 'Music' },
    { StudentID: 'C/3', Conduct: 'Poor', Attitude: '', Interest: '' },
  ]);
  assert.deepEqual(dispositionRecords([], drafts), []);
});

test('import times show in local date and time; nanosecond fractions and offsets are read', () => {
  const cases = [
    ['2026-03-14T09:26:53.123456789Z', '2026-03-14T09:26:53.123Z'],
    ['2026-03-14T10:26:53+01:00', '2026-03-14T09:26:53.000Z'],
    ['2026-03-14T09:26:53.5Z', '2026-03-14T09:26:53.500Z'],
  ];
  for (const [text, instant] of cases) {
    assert.equal(localDateTime(text, 'en-GB'), new Date(instant).toLocaleString('en-GB'), text);
  }
  assert.equal(localDateTime('not a time'), 'not a time');
});
