// The mark sheet's bookkeeping without the DOM: the cells as typed, the rows that
// changed (only those are sent), each row's total and where the arrow keys go.
// Checking a mark is the service's, with the score import's rules and words.
// Node tests it directly.

// A stored score as the cell shows it: "" for no mark, else its shortest text ("39.5").
const cellText = (marked, score) => (marked ? String(score) : '');

/** The sheet's rows as cells: { StudentID, StudentName, ClassScore, ExamScore } with texts. */
export function markCells(sheet) {
  return (sheet?.Rows ?? []).map((r) => ({
    StudentID: r.StudentID,
    StudentName: r.StudentName,
    ClassScore: cellText(r.Marked, r.ClassScore),
    ExamScore: cellText(r.Marked, r.ExamScore),
  }));
}

/** The edits to send: each row whose typed cells differ from those opened, in sheet order. */
export function changedMarks(opened, edited) {
  const before = new Map(opened.map((r) => [r.StudentID, r]));
  return edited
    .filter((r) => {
      const was = before.get(r.StudentID);
      return !was || was.ClassScore.trim() !== r.ClassScore.trim() || was.ExamScore.trim() !== r.ExamScore.trim();
    })
    .map(({ StudentID, ClassScore, ExamScore }) => ({ StudentID, ClassScore, ExamScore }));
}

// A typed number, or null when the text is none ("", "abc", "1e").
function typedNumber(text) {
  const t = String(text ?? '').trim();
  if (!/^[+-]?(\d+\.?\d*|\.\d+)$/.test(t)) return null;
  return Number(t);
}

/** The row's total as shown while typing: the sum rounded to tenths, or "—" until both cells are numbers. */
export function rowTotal(classText, examText) {
  const a = typedNumber(classText);
  const b = typedNumber(examText);
  if (a === null || b === null) return '—';
  return String(Math.round((a + b) * 10) / 10);
}

/** "Saved 2 marks.", "Saved 1 mark.", or that nothing changed. */
export function savedMarksText(n) {
  if (!n) return 'No mark was changed.';
  return `Saved ${n} ${n === 1 ? 'mark' : 'marks'}.`;
}

/**
 * The row the focus moves to from row index of count on key, or null when the key
 * does not move it: Enter and ↓ go down the column, ↑ up; the ends hold.
 */
export function nextRow(key, index, count) {
  if (key === 'Enter' || key === 'ArrowDown') return index + 1 < count ? index + 1 : index;
  if (key === 'ArrowUp') return index > 0 ? index - 1 : index;
  return null;
}

/**
 * The IDs of the rows a refused save names ("… Kofi Boateng (AMJ/24/103): ExamScore: …"),
 * so their cells can be marked; the service names each failing row by its ID in brackets.
 */
export function refusedRows(message, cells) {
  const text = String(message ?? '');
  return new Set(cells.filter((r) => text.includes(`(${r.StudentID}):`)).map((r) => r.StudentID));
}
