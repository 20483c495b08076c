// The Promotion panel's bookkeeping without the DOM: the requests it sends, the
// choices it offers, and how the preview and the outcome read. Node tests it directly.

// Records the page sends: exactly the service's field names, no others.
export const promotionMapping = (SourceClass, TargetClass) => ({ SourceClass, TargetClass });
export const promotionOverride = (StudentID, Action) => ({ StudentID, Action });

/** The term promotion reads statuses from when none was chosen: the current one, else the first, else "". */
export function defaultSourceTerm(terms, currentKey) {
  if (currentKey) return currentKey;
  return terms[0]?.Key ?? '';
}

/** One mapping per class with a target, in the order of the classes. */
export function promotionMappings(classes, targets) {
  return classes.filter((c) => targets.get(c.Name)).map((c) => promotionMapping(c.Name, targets.get(c.Name)));
}

/** The overrides chosen in the preview, one per learner. */
export function promotionOverrides(overrides) {
  return [...overrides].map(([id, action]) => promotionOverride(id, action));
}

/** The classes a class can be promoted into: every other named class. */
export function targetChoices(classes, index) {
  return classes.filter((c, i) => i !== index && c.Name !== '').map((c) => c.Name);
}

export const PROMOTION_ACTIONS = ['Promote', 'Repeat', 'Skip'];

/** The action a preview row shows: the learner's override, else the row's own. */
export const shownAction = (row, overrides) => overrides.get(row.StudentID) ?? row.Action;

/** The flag beside a learner's name: a conditional promotion always, else a skip needs a look. */
export function rowFlag(row, action) {
  if (row.PromotionStatus === 'Conditional Promotion') return 'Conditional';
  if (action === 'Skip') return 'Needs review';
  return '';
}

/** Preview rows grouped by source class, groups in the order their first row appears. */
export function groupPreviewRows(rows) {
  const groups = new Map();
  for (const row of rows ?? []) {
    if (!groups.has(row.SourceClass)) groups.set(row.SourceClass, { source: row.SourceClass, target: row.TargetClass, rows: [] });
    groups.get(row.SourceClass).rows.push(row);
  }
  return [...groups.values()];
}

/** "N promoted, N repeated, N skipped." */
export const promotionOutcomeText = (outcome) =>
  `${outcome.Promoted} promoted, ${outcome.KeptBack} repeated, ${outcome.Skipped} skipped.`;
