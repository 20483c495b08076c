// The Promotion panel's bookkeeping without the DOM: the requests it sends, the
// choices it offers, and how the preview and the outcome read. Node tests it directly.

// Records the page sends: exactly the service's field names, no others.
export const promotionMapping = (SourceClass, TargetClass, Completes = false) => ({ SourceClass, TargetClass, Completes });

// The target choice that takes a class's promoted learners out of school, as having
// completed it; never a class name (a class so named is not offered as a target).
export const COMPLETES = '— Completed basic school —';
export const promotionOverride = (StudentID, Action) => ({ StudentID, Action });

/** The term promotion reads statuses from when none was chosen: the current one, else the first, else "". */
export function defaultSourceTerm(terms, currentKey) {
  if (currentKey) return currentKey;
  return terms[0]?.Key ?? '';
}

/** One mapping per class with a target, in the order of the classes. */
export function promotionMappings(classes, targets) {
  return classes
    .filter((c) => targets.get(c.Name))
    .map((c) => (targets.get(c.Name) === COMPLETES ? promotionMapping(c.Name, '', true) : promotionMapping(c.Name, targets.get(c.Name))));
}

/** The overrides chosen in the preview, one per learner. */
export function promotionOverrides(overrides) {
  return [...overrides].map(([id, action]) => promotionOverride(id, action));
}

/** The classes a class can be promoted into: every other named class. */
export function targetChoices(classes, index) {
  return classes.filter((c, i) => i !== index && c.Name !== '' && c.Name !== COMPLETES).map((c) => c.Name);
}

/**
 * Every target of a class's selector after "not promoting": the other classes and
 * completing school, which comes first for the school's last class (nowhere else to go).
 */
export function targetOptions(classes, index) {
  const others = targetChoices(classes, index);
  return index === classes.length - 1 ? [COMPLETES, ...others] : [...others, COMPLETES];
}

/** The learners of a preview whose card may suggest a status: none recorded, still at school. */
export const unrecordedRows = (preview) => (preview?.Rows ?? []).filter((r) => !r.PromotionStatus && !r.Reason);

/** What "Record the suggested statuses" did, in one line. */
export function recordedText(result) {
  const n = result.Recorded?.length ?? 0;
  const none = result.WithoutMarks?.length ?? 0;
  const recorded = `Recorded the suggested status of ${n} ${n === 1 ? 'learner' : 'learners'}.`;
  if (!none) return recorded;
  return `${recorded} ${none} without marks in this term: nothing recorded for ${none === 1 ? 'this learner' : 'them'}.`;
}

export const PROMOTION_ACTIONS = ['Promote', 'Repeat', 'Skip'];

/** The action a preview row shows: the learner's override, else the row's own. */
export const shownAction = (row, overrides) => overrides.get(row.StudentID) ?? row.Action;

/** The flag beside a learner's name: a conditional promotion always, else a skip needs a look. */
export function rowFlag(row, action) {
  if (row.Reason) return row.Reason;
  if (row.PromotionStatus === 'Conditional Promotion') return 'Conditional';
  if (action === 'Skip') return 'Needs review';
  return '';
}

/** Preview rows grouped by source class, groups in the order their first row appears. */
export function groupPreviewRows(rows) {
  const groups = new Map();
  for (const row of rows ?? []) {
    const target = row.Completes ? 'Completed basic school' : row.TargetClass;
    if (!groups.has(row.SourceClass)) groups.set(row.SourceClass, { source: row.SourceClass, target, rows: [] });
    groups.get(row.SourceClass).rows.push(row);
  }
  return [...groups.values()];
}

/** "N promoted, N repeated, N skipped.", with "N completed basic school, " after the first when some did. */
export function promotionOutcomeText(outcome) {
  const completed = outcome.Completed ? `${outcome.Completed} completed basic school, ` : '';
  return `${outcome.Promoted} promoted, ${completed}${outcome.KeptBack} repeated, ${outcome.Skipped} skipped.`;
}
