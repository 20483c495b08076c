// What a line of the import history was, in words: a committed sheet by where its
// marks came from, or a change made by hand as the service describes it
// ("edited in the page", "merged … into …", "removed …", "deleted the term …").
// Node tests it directly.

const SOURCES = {
  import: 'Imported',
  sheet: 'Score sheet (CSV)',
  workbook: 'Workbook (.xlsx)',
};

/** The "What" cell of a history line. */
export function historyWhat(line) {
  if (line?.Change) return line.Change;
  return SOURCES[line?.Source] ?? 'Imported';
}
