// The learner mending's bookkeeping without the DOM: whom a learner can be merged
// into, the clashes a merge must settle and the choices sent for them, and the
// questions and outcomes said. Node tests it directly.

/** "Ebo Daniel Agyeman (AMJ/24/1O1)". */
export const named = (student) => `${student?.Name ?? ''} (${student?.ID ?? ''})`;

// "his", "her" or "their" by the learner's recorded sex.
const possessive = (sex) => ({ M: 'his', F: 'her' })[sex] ?? 'their';

const plural = (n, one, many) => `${n} ${n === 1 ? one : many}`;

/**
 * The question asked before a learner is removed:
 * "Remove Ebo Daniel Agyeman (AMJ/24/1O1) and his 1 mark of this term?"
 */
export function removeQuestion(student, marks) {
  if (!marks) return `Remove ${named(student)}?`;
  return `Remove ${named(student)} and ${possessive(student?.Sex)} ${plural(marks, 'mark', 'marks')} of this term?`;
}

/** "Removed Ebo Daniel Agyeman (AMJ/24/1O1)." */
export const removedText = (student) => `Removed ${named(student)}.`;

/**
 * The learners one can be merged into: the others of the roster, those of the same
 * name first (the likely right ID of a mistyped one), then by name.
 */
export function mergeCandidates(roster, fromId) {
  const from = roster.find((e) => e.Student.ID === fromId)?.Student;
  const sameName = (s) => (from && s.Name.trim().toLowerCase() === from.Name.trim().toLowerCase() ? 0 : 1);
  return roster
    .map((e) => e.Student)
    .filter((s) => s.ID !== fromId)
    .sort((a, b) => sameName(a) - sameName(b) || a.Name.localeCompare(b.Name) || a.ID.localeCompare(b.ID));
}

const markText = (m) => `${m.ClassScore} + ${m.ExamScore} = ${m.ClassScore + m.ExamScore}`;
const recordText = (r) => {
  const parts = [`${r.DaysPresent}/${r.TotalSchoolDays} days`];
  if (r.PromotionStatus) parts.push(r.PromotionStatus);
  if (r.ClassTeacherRemark) parts.push(`"${r.ClassTeacherRemark}"`);
  return parts.join(', ');
};

/**
 * Each clash of a merge preview as the page asks it: key (to hold the pick),
 * what clashes ("Mathematics, 2025-2026 Term 1" or "Term record, 2025-2026 Term 1"),
 * and the two sides in words.
 */
export function mergeClashes(preview) {
  const marks = (preview?.MarkClashes ?? []).map((c) => ({
    key: `mark|${c.Subject}|${c.TermKey}`,
    Subject: c.Subject,
    TermKey: c.TermKey,
    what: `${c.Subject}, ${c.TermKey}`,
    from: markText(c.From),
    into: markText(c.Into),
  }));
  const records = (preview?.RecordClashes ?? []).map((c) => ({
    key: `record|${c.TermKey}`,
    Subject: '',
    TermKey: c.TermKey,
    what: `Term record, ${c.TermKey}`,
    from: recordText(c.From),
    into: recordText(c.Into),
  }));
  return [...marks, ...records];
}

/**
 * The choices to send for clashes picked ({ key: "From" | "Into" }), or { missing }
 * counting the clashes not yet settled.
 */
export function mergeChoices(clashes, picked) {
  const missing = clashes.filter((c) => picked[c.key] !== 'From' && picked[c.key] !== 'Into').length;
  if (missing > 0) return { missing, choices: null };
  return { missing: 0, choices: clashes.map((c) => ({ Subject: c.Subject, TermKey: c.TermKey, Keep: picked[c.key] })) };
}

/** What a merge will do, said before it is done. */
export function mergeSummary(preview) {
  const marks = plural(preview.Marks, 'mark', 'marks');
  const records = plural(preview.Records, 'term record', 'term records');
  return `${named(preview.From)} has ${marks} and ${records}; they go to ${named(preview.Into)}, who keeps ${possessive(preview.Into.Sex)} own details and class. Then ${preview.From.ID} is removed.`;
}

/** "Merged … into …: 1 mark and 1 term record moved." */
export function mergedText(preview, outcome) {
  return `Merged ${named(preview.From)} into ${named(preview.Into)}: ${plural(outcome.Marks, 'mark', 'marks')} and ${plural(outcome.Records, 'term record', 'term records')} moved.`;
}
