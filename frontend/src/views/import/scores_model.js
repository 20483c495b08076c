// views/import/scores_model.js: the score panel's decisions that need no DOM: the
// class and subject a file's name says, the import button's words, and the
// preview's rows and warnings as markup. Node tests check them directly.

import { escapeHtml } from '../../html.js';
import { classSubjects } from '../../roster.js';

const FILE_EXTENSION = /\.(csv|xlsx|txt)$/i;

/** The words of a name as names match: lower case, any run of punctuation or spaces a break. */
export function nameWords(text) {
  return String(text ?? '')
    .toLowerCase()
    .split(/[^\p{L}\p{N}]+/u)
    .filter(Boolean);
}

const wordsAt = (words, part, at) => part.every((w, i) => words[at + i] === w);

/**
 * The one of names that fileName names in whole words, the longest when several do
 * ("JHS 2" never matches "JHS 2B"); null when none does.
 */
export function namedIn(fileName, names) {
  const words = nameWords(String(fileName ?? '').replace(FILE_EXTENSION, ''));
  let best = null;
  let bestLength = 0;
  for (const name of names) {
    const part = nameWords(name);
    if (part.length <= bestLength) continue;
    for (let at = 0; at + part.length <= words.length; at += 1) {
      if (wordsAt(words, part, at)) {
        best = name;
        bestLength = part.length;
        break;
      }
    }
  }
  return best;
}

/**
 * What a file's name says against the class and subject chosen: null when it names
 * neither another class nor another subject; else { className, subject, text,
 * caption }: the choice it says, the warning and the button that takes it. With
 * subject null (a whole workbook) only the class is compared.
 */
export function fileNameChoice(fileName, settings, chosenClass, chosenSubject) {
  const named = namedIn(
    fileName,
    settings.Classes.map((c) => c.Name),
  );
  const className = named ?? chosenClass;
  const subjects = classSubjects(settings, className);
  const namedSubject = chosenSubject === null ? null : namedIn(fileName, subjects);
  const otherClass = className !== chosenClass;
  const otherSubject = namedSubject !== null && namedSubject !== chosenSubject;
  if (!otherClass && !otherSubject) return null;
  if (chosenSubject === null) {
    return {
      className,
      subject: null,
      text: `The file's name says ${className}; you chose ${chosenClass}.`,
      caption: `Use ${className}`,
    };
  }
  const subject = namedSubject ?? (subjects.includes(chosenSubject) ? chosenSubject : (subjects[0] ?? ''));
  const says = otherClass ? (namedSubject ? `${className} · ${namedSubject}` : className) : namedSubject;
  const chose = otherClass ? (namedSubject ? `${chosenClass} · ${chosenSubject}` : chosenClass) : chosenSubject;
  return { className, subject, text: `The file's name says ${says}; you chose ${chose}.`, caption: `Use ${className} · ${subject}` };
}

const marks = (n) => `${n} mark${n === 1 ? '' : 's'}`;

/** The import button of one sheet's preview: what it writes, and what it does with the marks on file. */
export function importCaption(preview, overwrite) {
  const onFile = preview?.ConflictCount ?? 0;
  const caption = `Import ${marks(preview?.NewCount ?? 0)}`;
  if (onFile === 0) return caption;
  return `${caption}, ${overwrite ? 'overwrite' : 'skip'} ${onFile}`;
}

/** A whole workbook's subject sheets, each with its rows folded under its name; "" when none has rows to show. */
export function workbookSheetsRows(sheets) {
  const shown = (sheets ?? []).filter((s) => s.Status === 'scores' && (s.ParseErrors ?? []).length === 0 && (s.Rows ?? []).length > 0);
  return shown
    .map((s, i) => {
      const label = `Rows of the sheet ${s.Sheet} (${s.Subject})`;
      return `<details class="workbook-sheet-rows"><summary>${escapeHtml(s.Subject)}: ${escapeHtml(s.Rows.length)} row(s)</summary>${previewRowsTable(s.Rows, { key: `workbook-rows-${i}`, label })}</details>`;
    })
    .join('');
}

/** The warnings above a preview's rows, the file name's first with its button; "" when there are none. */
export function warningsMarkup(warnings, choice) {
  const items = (warnings ?? []).map((w) => `<li>${escapeHtml(w.Text)}</li>`);
  if (choice) {
    items.unshift(
      `<li>${escapeHtml(choice.text)} <button type="button" class="small" id="import-use-file-choice">${escapeHtml(choice.caption)}</button></li>`,
    );
  }
  if (items.length === 0) return '';
  return `<div class="note warning import-warnings" role="status"><ul>${items.join('')}</ul></div>`;
}

// A score as written, shown beside the one on file when they differ.
const change = (onFile, now) => escapeHtml(onFile === undefined || onFile === now ? now : `${onFile} → ${now}`);

/**
 * The table of a preview's rows: each learner and mark, new learners marked, marks on
 * file → the new ones. key names its scroll box (one per table shown), label says whose rows.
 */
export function previewRowsTable(rows, { key = 'import-rows', label = 'Rows to import' } = {}) {
  if (!rows || rows.length === 0) return '';
  const body = rows
    .map((row) => {
      const was = row.OnFile ?? {};
      const newLearner = row.NewLearner ? ' <span class="badge">new</span>' : '';
      const mark = row.OnFile ? ' class="import-row--on-file"' : '';
      return `<tr${mark}><td>${escapeHtml(row.StudentID)}</td><td>${escapeHtml(row.StudentName)}${newLearner}</td>
        <td class="num">${change(was.ClassScore, row.Mark.ClassScore)}</td>
        <td class="num">${change(was.ExamScore, row.Mark.ExamScore)}</td>
        <td class="num">${change(was.Total, row.Mark.Total)}</td></tr>`;
    })
    .join('');
  return `<div class="table-scroll" data-scroll="${escapeHtml(key)}" tabindex="0" role="region" aria-label="${escapeHtml(label)}"><table class="import-rows-table">
    <caption class="visually-hidden">${escapeHtml(label)}; a mark on file shows as on file → new</caption>
    <thead><tr><th>ID</th><th>Name</th><th class="num">Class Score</th><th class="num">Exam Score</th><th class="num">Total</th></tr></thead>
    <tbody>${body}</tbody></table></div>`;
}
