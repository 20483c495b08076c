// The Terms panel's bookkeeping, without a page: the check before a new term and
// which term counts for promotion.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import {
  isPromotionLabel,
  termCreatedText,
  termCurrentText,
  termToCreate,
  thirdTermNote,
} from '../../frontend/src/views/settings/terms_model.js';
import { term } from './fixtures.mjs';

test('term creation: year and label trimmed and required, dates as typed', () => {
  const refused = [
    { AcademicYear: '   ', Label: 'Term 1' },
    { AcademicYear: '2025-2026', Label: '' },
    { AcademicYear: '', Label: '\t' },
  ];
  for (const fields of refused) {
    assert.deepEqual(
      termToCreate(fields),
      { error: 'Academic year and term label are required to create a term.' },
      JSON.stringify(fields),
    );
  }
  const made = termToCreate({ AcademicYear: ' 2025-2026 ', Label: 'Term 1  ', VacationDate: ' Jul 23, 2026', ReopeningDate: '' });
  assert.deepEqual(made, {
    term: { AcademicYear: '2025-2026', Label: 'Term 1', VacationDate: ' Jul 23, 2026', ReopeningDate: '', Current: false },
  });
  assert.ok(!('Key' in made.term), 'the service forms the key');
  assert.equal(termCreatedText(made.term), 'Term "2025-2026 Term 1" created.');
  assert.equal(termCurrentText('2025-2026 Term 1'), '"2025-2026 Term 1" is now the current term.');
});

test('a term already on file is refused in plain words, compared as the service keys it', () => {
  const terms = [{ ...term, Key: '2025-2026 Term 1' }];
  const fields = (AcademicYear, Label) => ({ AcademicYear, Label, VacationDate: '', ReopeningDate: '' });
  assert.deepEqual(termToCreate(fields(' 2025-2026', 'Term 1 '), terms), {
    error: 'Term 1 of 2025-2026 is already on file; choose it in the list instead.',
  });
  // Another label, another year, or another letter case is another term for the service.
  for (const [year, label] of [
    ['2025-2026', 'Term 2'],
    ['2026-2027', 'Term 1'],
    ['2025-2026', 'term 1'],
  ]) {
    assert.ok(termToCreate(fields(year, label), terms).term, `${year} ${label}`);
  }
});

test('the promotion term is the one whose label holds "term 3"; a third term named otherwise is warned about', () => {
  const warning = (label) => `"${label}" will not count as the promotion term. Name it "Term 3" if promotion follows it.`;
  const cases = [
    // label, counts as the promotion term, warned
    ['Term 3', true, false],
    ['TERM 3', true, false],
    ['First term 3rd week', true, false],
    ['Term 30', true, false],
    ['Third Term', false, true],
    ['3rd term', false, true],
    ['Term three', false, true],
    ['Term III', false, true],
    ['term3', false, true],
    ['Term-3', false, true],
    ['Term  3', false, true],
    ['Term 1', false, false],
    ['Second Term', false, false],
    ['Term 13', false, false],
    ['', false, false],
  ];
  for (const [label, promotion, warned] of cases) {
    assert.equal(isPromotionLabel(label), promotion, `${JSON.stringify(label)} promotion`);
    assert.equal(thirdTermNote(label), warned ? warning(label) : '', `${JSON.stringify(label)} note`);
  }
  assert.equal(thirdTermNote('  Third Term '), warning('Third Term'), 'the label as it will be stored');
});
