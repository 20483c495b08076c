// views/settings.js: the school's configuration. Everything but terms, promotion,
// backups and the image files is edited in the page and stored by one "Save
// Settings"; terms are created and switched at once; promotion is previewed, then
// committed; a backup is restored once confirmed, and the page then starts afresh.

import {
  BackUpNow,
  CommitPromotion,
  CreateTerm,
  CurrentTerm,
  GetSettings,
  ListBackups,
  ListTerms,
  PickAndSaveImage,
  PreviewPromotion,
  RestoreBackup,
  RestoreBackupFromFile,
  SaveBackupCopy,
  SaveSettings,
  SetCurrentTerm,
  fillImageCache,
  savedText,
} from '../bridge.js';
import { keepFocus } from '../focus.js';
import { escapeHtml, textOrDash } from '../html.js';
import { GRADING_SYSTEMS, LEVELS, SETTINGS_SECTIONS, levelPill, optionList, subtabRow } from '../options.js';
import { normalizeSettings } from '../settings.js';
import { updateSidebar } from '../shell.js';
import { SAVING, attachSubtabs, failStatus, okStatus, showSection, statusLine } from '../status.js';
import { confirmLeave, watchUnsaved } from '../unsaved.js';
import {
  BACKING_UP,
  FILE_RESTORE_QUESTION,
  PROMOTION_ACTIONS,
  RESTORING,
  addScoreBand,
  addStanineBand,
  backupLine,
  backupMadeText,
  classInfo,
  classSignaturePurpose,
  decimalValue,
  defaultSourceTerm,
  groupPreviewRows,
  levelEntry,
  promotionMappings,
  promotionOutcomeText,
  promotionOverrides,
  removeSubject,
  renameSubject,
  restoreQuestion,
  RESTORED_FROM_FILE,
  RESTORED_KEY,
  restoredText,
  rowFlag,
  setCore,
  settingsProblem,
  shownAction,
  storedForm,
  targetChoices,
  termCreatedText,
  termCurrentText,
  termToCreate,
  thirdTermNote,
  UNSAVED_CHANGES,
  wholeValue,
} from './settings_model.js';

const SCHOOL_FIELDS = [
  ['Name', 'School Name'],
  ['Motto', 'Motto'],
  ['Address', 'Address'],
  ['Phone', 'Phone'],
  ['GESLine', 'GES / Affiliation Line'],
  ['HeadteacherName', 'Headteacher Name'],
];

const SCHOOL_IMAGES = [
  { field: 'LogoPath', caption: 'School Logo', purpose: 'logo' },
  { field: 'HeadteacherSignaturePath', caption: "Headteacher's Signature", purpose: 'headteacher-signature' },
  { field: 'StampPath', caption: 'School Stamp', purpose: 'stamp' },
];

const SCORE_BAND_TABLES = [
  {
    list: 'FixedBands',
    heading: 'Custom Score Bands',
    note: 'These numeric grades are always used to compute the BECE-style Aggregate, regardless of which system is active above.',
  },
  { list: 'NaCCABands', heading: 'NaCCA Competency Levels', note: '' },
];

// The names of the band fields, for their inputs, which the table's columns head.
const BAND_CAPTIONS = { MinScore: 'Min', MaxScore: 'Max', Grade: 'Grade', Remark: 'Remark', CumPercent: 'Cumulative %' };

const TERM_FIELDS = [
  ['AcademicYear', 'Academic Year', '2025-2026'],
  ['Label', 'Term', 'Term 1'],
  ['VacationDate', 'Vacation Date', 'Jul 23, 2026'],
  ['ReopeningDate', 'Reopening Date', 'Sep 8, 2026'],
];

const emptyNewTerm = () => ({ AcademicYear: '', Label: '', VacationDate: '', ReopeningDate: '' });

const NOT_PROMOTING = '— Not promoting this class —';

export class SettingsView {
  /** root: the element to draw into; section: the sub-tab to open first (school when not given or unknown). */
  constructor(root, section) {
    this.root = root;
    this.settings = normalizeSettings(null);
    this.terms = [];
    this.currentTermKey = null;
    this.status = null;
    this.activeSection = SETTINGS_SECTIONS.some((s) => s.key === section) ? section : 'school';
    this.activeSubjectLevel = 'Kindergarten';
    this.promotionSourceTermKey = '';
    this.promotionTargets = new Map();
    this.promotionPreview = null;
    this.promotionOverrides = new Map();
    this.promotionStatus = null;
    this.imageCache = new Map();
    // The settings as last read or saved (storedForm): the form differs from them while edits are unsaved.
    this.stored = storedForm(null);
    this.wasChanged = false;
    // The four fields of the term being created; kept so a redraw does not wipe them.
    this.newTerm = emptyNewTerm();
    // Image slots whose pick is running: a school field name, or the ClassInfo itself.
    this.busyImages = new Set();
    // A second save or commit while one runs would send the same thing twice.
    this.saving = false;
    this.committing = false;
    // Bumped by every change of source or target, so a preview answered after one is dropped.
    this.promotionChoice = 0;
    this.backups = [];
    this.backupsStatus = null;
    // The Name of the backup whose restore waits for confirmation.
    this.restoreCandidate = null;
    this.backingUp = false;
    this.savingCopy = false;
    // True while a restore from a file waits for confirmation.
    this.fileRestoreAsked = false;
    this.restoring = false;
    // A restore reloads the page; its outcome is said once the Backups section is drawn again.
    const restored = globalThis.sessionStorage?.getItem(RESTORED_KEY);
    if (restored) {
      globalThis.sessionStorage.removeItem(RESTORED_KEY);
      this.backupsStatus = okStatus(restored);
    }
  }

  async mount() {
    const [settings, terms, current] = await Promise.all([GetSettings(), ListTerms(), CurrentTerm(), this.readBackups()]);
    this.settings = normalizeSettings(settings);
    this.terms = terms ?? [];
    this.currentTermKey = current?.Key || null;
    this.promotionSourceTermKey = defaultSourceTerm(this.terms, this.currentTermKey);
    this.stored = storedForm(this.settings);
    await this.readImages();
    this.render();
    this.watch();
    // Fields write into settings as they change; the save bar then tells whether anything is unsaved.
    for (const event of ['input', 'change']) this.root.addEventListener(event, () => this.syncUnsaved());
  }

  // (Re)registers the unsaved check: a question answered "leave" drops every check.
  watch() {
    this.unwatch?.();
    this.unwatch = watchUnsaved(this.root, () => this.changed());
  }

  /** True while the form holds edits that are not stored (an image chosen counts). */
  changed() {
    return storedForm(this.settings) !== this.stored;
  }

  imagePaths() {
    const school = this.settings.School ?? {};
    return [...SCHOOL_IMAGES.map(({ field }) => school[field]), ...this.settings.Classes.map((c) => c.ClassTeacherSignaturePath)];
  }

  readImages() {
    return fillImageCache(this.imageCache, this.imagePaths());
  }

  // A list that cannot be read is reported in the Backups section; the rest of the view still works.
  async readBackups() {
    try {
      this.backups = (await ListBackups()) ?? [];
    } catch (err) {
      this.backups = [];
      this.backupsStatus = failStatus('read the backups', err);
    }
  }

  // ---- Drawing ----

  // A redraw keeps the keyboard on the control it was on.
  render() {
    keepFocus(this.root, () => this.draw());
  }

  draw() {
    this.trackChange();
    const section = (key, html, cls = '') =>
      `<section class="panel tab-section${cls}${key === this.activeSection ? ' active' : ''}" data-section="${key}">${html}</section>`;
    this.root.innerHTML = `
      <div class="settings-view">
        ${subtabRow(SETTINGS_SECTIONS, this.activeSection)}
        ${section('school', this.schoolPanel())}
        ${section('branding', this.brandingPanel())}
        ${section('grading', this.maximaPanel())}
        ${section('grading', this.policyPanel())}
        ${section('grading', this.gradingPanel())}
        ${section('subjects', this.subjectsPanel())}
        ${section('classes', this.classesPanel())}
        <div class="save-bar">
          ${statusLine(this.status)}
          <span class="unsaved-note"${this.wasChanged ? '' : ' hidden'}>${UNSAVED_CHANGES}</span>
          <button type="button" class="primary" data-action="save"${this.saving ? ' disabled' : ''}>Save Settings</button>
        </div>
        ${section('terms', this.termsPanel())}
        ${section('promotion', this.promotionPanel())}
        ${section('backups', this.backupsPanel())}
      </div>`;
    this.attach();
  }

  schoolPanel() {
    const school = this.settings.School ?? {};
    const fields = SCHOOL_FIELDS.map(
      ([field, caption]) => `
        <div>
          <label for="school-${field}">${caption}</label>
          <input type="text" id="school-${field}" data-school="${field}" value="${escapeHtml(school[field])}">
        </div>`,
    ).join('');
    return `
      <h2>School Information</h2>
      <p class="hint">Shown on every report card, the order of merit sheet, and PDF exports.</p>
      <div class="field-grid">${fields}</div>`;
  }

  imageBox(path, alt, cls) {
    const uri = path ? this.imageCache.get(path) : '';
    return uri
      ? `<span class="${cls}"><img src="${escapeHtml(uri)}" alt="${escapeHtml(alt)}"></span>`
      : `<span class="${cls} empty">${cls === 'image-box' ? '<small>No image</small>' : ''}</span>`;
  }

  brandingPanel() {
    const school = this.settings.School ?? {};
    const pickers = SCHOOL_IMAGES.map(
      ({ field, caption }) => `
        <div class="image-picker" data-image-slot="${field}">
          <label>${caption}</label>
          <div class="image-row">
            ${this.imageBox(school[field], caption, 'image-box')}
            <button type="button" data-image-school="${field}" aria-label="Choose ${caption}"${this.busyImages.has(field) ? ' disabled' : ''}>Choose</button>
            ${school[field] ? `<button type="button" class="link danger" data-remove-image="${field}" aria-label="Remove ${caption}">Remove</button>` : ''}
          </div>
        </div>`,
    ).join('');
    return `
      <h2>Branding</h2>
      <p class="hint">Appear on every report card. PNG or JPG.</p>
      <div class="image-pickers">${pickers}</div>`;
  }

  numberField(id, caption, field) {
    return `
      <div>
        <label for="${id}">${caption}</label>
        <input type="number" step="any" id="${id}" data-number="${field}" value="${escapeHtml(this.settings[field])}">
      </div>`;
  }

  maximaPanel() {
    return `
      <h2>Score Configuration</h2>
      <p class="hint">Class score and exam score maxima, e.g. 40 + 60 = 100 per subject.</p>
      <div class="field-grid">
        ${this.numberField('class-score-max', 'Class Score Max', 'ClassScoreMax')}
        ${this.numberField('exam-score-max', 'Exam Score Max', 'ExamScoreMax')}
      </div>`;
  }

  policyPanel() {
    return `
      <h2>Promotion Policy</h2>
      <p class="hint">A student averaging at or above this score is suggested as "Promoted" on their report card, otherwise "Repeated" - always just a starting suggestion a teacher can accept or change on the Import &amp; Roster screen.</p>
      <div class="field-grid">
        ${this.numberField('promotion-min-average', 'Minimum Average Score to Promote', 'PromotionMinAverage')}
      </div>`;
  }

  bandCell(list, index, field, value, kind) {
    const type = kind === 'text' ? 'text' : 'number';
    const step = kind === 'whole' ? ' step="1"' : kind === 'decimal' ? ' step="any"' : '';
    const name = `${BAND_CAPTIONS[field]}, band ${index + 1}`;
    return `<td><input type="${type}"${step} data-band="${list}" data-index="${index}" data-field="${field}" data-kind="${kind}" value="${escapeHtml(value)}" aria-label="${name}"></td>`;
  }

  bandTable(list, columns, cells) {
    const rows = this.settings[list]
      .map(
        (band, i) => `
          <tr>${cells(band, i)}<td class="row-action"><button type="button" class="link danger" data-remove-band="${list}" data-index="${i}">Remove</button></td></tr>`,
      )
      .join('');
    return `
      <table class="band-table" data-bands="${list}">
        <thead><tr>${columns.map(([caption, cls]) => `<th class="${cls}">${caption}</th>`).join('')}<td></td></tr></thead>
        <tbody>${rows}</tbody>
      </table>
      <div class="actions"><button type="button" data-add-band="${list}">+ Add band</button></div>`;
  }

  gradingPanel() {
    const scoreTables = SCORE_BAND_TABLES.map(
      ({ list, heading, note }) => `
        <h3>${heading}</h3>
        ${note ? `<p class="note">${note}</p>` : ''}
        ${this.bandTable(
          list,
          [
            ['Min', 'col-number'],
            ['Max', 'col-number'],
            ['Grade', 'col-grade'],
            ['Remark', 'col-remark'],
          ],
          (band, i) =>
            this.bandCell(list, i, 'MinScore', band.MinScore, 'decimal') +
            this.bandCell(list, i, 'MaxScore', band.MaxScore, 'decimal') +
            this.bandCell(list, i, 'Grade', band.Grade, 'text') +
            this.bandCell(list, i, 'Remark', band.Remark, 'text'),
        )}`,
    ).join('');
    return `
      <h2>Grading System</h2>
      <p class="hint">Switch which system every report card displays. All three are always kept configured underneath.</p>
      <div class="field-grid">
        <div>
          <label for="active-system">Active System</label>
          <select id="active-system">${optionList(GRADING_SYSTEMS, this.settings.ActiveSystem)}</select>
        </div>
      </div>
      ${scoreTables}
      <h3>WAEC Stanine</h3>
      <p class="hint">Percentile based: cumulative % of the class (best first) that falls into this grade or better.</p>
      ${this.bandTable(
        'StanineBands',
        [
          ['Cumulative %', 'col-number'],
          ['Grade', 'col-number'],
          ['Remark', 'col-remark'],
        ],
        (band, i) =>
          this.bandCell('StanineBands', i, 'CumPercent', band.CumPercent, 'decimal') +
          this.bandCell('StanineBands', i, 'Grade', band.Grade, 'whole') +
          this.bandCell('StanineBands', i, 'Remark', band.Remark, 'text'),
      )}`;
  }

  subjectList(level) {
    const entry = levelEntry(this.settings, level);
    const jhs = level === 'JHS';
    const rows = entry.Subjects.map(
      (subject, i) => `
        <div class="list-row subject-row">
          <input type="text" data-subject-level="${level}" data-index="${i}" value="${escapeHtml(subject)}" aria-label="Subject name">
          ${
            jhs
              ? `<label class="core-check"><input type="checkbox" data-core-level="${level}" data-index="${i}"${entry.CoreSubjects.includes(subject) ? ' checked' : ''}> Core</label>`
              : ''
          }
          <button type="button" class="link danger" data-remove-subject="${level}" data-index="${i}">Remove</button>
        </div>`,
    ).join('');
    return `
      <div class="level-list tab-section${level === this.activeSubjectLevel ? ' active' : ''}" data-level="${level}" data-section="${level}">
        ${jhs ? '<p class="hint">"Core" subjects (English, Mathematics, Integrated Science, Social Studies by default) count toward the BECE-style Aggregate along with the best 2 electives.</p>' : ''}
        ${rows}
        <div class="actions"><button type="button" data-add-subject="${level}">+ Add subject</button></div>
      </div>`;
  }

  subjectsPanel() {
    const levels = LEVELS.map((level) => ({ key: level, caption: level }));
    return `
      <h2>Subjects</h2>
      <p class="hint">Each school level has its own subject list.</p>
      ${subtabRow(levels, this.activeSubjectLevel, { label: 'School levels', name: 'levels' })}
      ${LEVELS.map((level) => this.subjectList(level)).join('')}`;
  }

  classesPanel() {
    const rows = this.settings.Classes.map(
      (cls, i) => `
        <div class="list-row class-row" data-class-row="${i}">
          <input type="text" class="class-name" data-class="${i}" data-field="Name" value="${escapeHtml(cls.Name)}" placeholder="Class name, e.g. JHS 2A" aria-label="Class name">
          <select class="class-level" data-class="${i}" data-field="Level" aria-label="Level">${optionList(LEVELS, cls.Level || 'JHS')}</select>
          <input type="text" class="class-teacher" data-class="${i}" data-field="ClassTeacherName" value="${escapeHtml(cls.ClassTeacherName)}" placeholder="Class teacher name" aria-label="Class teacher name">
          ${this.imageBox(cls.ClassTeacherSignaturePath, `Signature of ${cls.ClassTeacherName || cls.Name}`, 'signature-thumb')}
          <button type="button" class="small" data-image-class="${i}"${this.busyImages.has(cls) ? ' disabled' : ''}>Signature</button>
          <button type="button" class="link danger" data-remove-class="${i}">Remove</button>
        </div>`,
    ).join('');
    return `
      <h2>Classes</h2>
      <p class="hint">Each class's assigned class teacher appears on that class's report cards.</p>
      ${rows}
      <div class="actions"><button type="button" data-action="add-class">+ Add class</button></div>`;
  }

  termsPanel() {
    const rows = this.terms.length
      ? this.terms
          .map(
            (t) => `
          <div class="list-row term-row">
            <strong>${escapeHtml(t.Key)}</strong>
            <span class="hint">Vacation ${textOrDash(t.VacationDate)} · Reopens ${textOrDash(t.ReopeningDate)}</span>
            <span class="term-state">${
              t.Key === this.currentTermKey
                ? '<span class="badge">Current</span>'
                : `<button type="button" class="primary" data-make-current="${escapeHtml(t.Key)}">Make current</button>`
            }</span>
          </div>`,
          )
          .join('')
      : '<p class="hint">No terms yet. Create the first one below.</p>';
    const fields = TERM_FIELDS.map(
      ([field, caption, placeholder]) => `
        <div>
          <label for="new-term-${field}">${caption}</label>
          <input type="text" id="new-term-${field}" data-new-term="${field}" value="${escapeHtml(this.newTerm[field])}" placeholder="${placeholder}"${field === 'Label' ? ' aria-describedby="term-label-note"' : ''}>
        </div>`,
    ).join('');
    return `
      <h2>Terms</h2>
      <p class="hint">Exactly one term is "current" at a time. Score imports and report cards always apply to the current term.</p>
      <p class="hint">Promotion follows the term whose label contains "Term 3" (in any letter case): only its report cards suggest "Promoted" or "Repeated".</p>
      <div class="term-list">${rows}</div>
      <div class="field-grid new-term">${fields}</div>
      <p class="note term-label-note" id="term-label-note">${escapeHtml(thirdTermNote(this.newTerm.Label))}</p>
      <div class="actions"><button type="button" data-action="create-term">+ Create term</button></div>`;
  }

  promotionPanel() {
    const intro = `
      <h2>Promotion</h2>
      <p class="hint">Move promoted students into their next class for the new academic year. Repeated students stay where they are; students with no promotion status recorded are skipped rather than guessed.</p>`;
    if (!this.terms.length) return `${intro}<p class="hint">Create a term first (see the Terms tab) before running promotion.</p>`;
    const classes = this.settings.Classes;
    if (!classes.length) return `${intro}<p class="hint">Add classes first (see the Classes tab) before running promotion.</p>`;
    const mapRows = classes
      .map((cls, i) => {
        const target = this.promotionTargets.get(cls.Name) ?? '';
        const choices = targetChoices(classes, i)
          .map((name) => `<option value="${escapeHtml(name)}"${name === target ? ' selected' : ''}>${escapeHtml(name)}</option>`)
          .join('');
        return `
          <tr>
            <td>${textOrDash(cls.Name)}</td>
            <td>${levelPill(cls.Level || 'JHS')}</td>
            <td><select data-target-for="${i}" aria-label="Target class for ${escapeHtml(cls.Name)}"><option value="">${NOT_PROMOTING}</option>${choices}</select></td>
          </tr>`;
      })
      .join('');
    return `
      ${intro}
      <div class="field-grid">
        <div>
          <label for="promotion-source">Promote using promotion status recorded in</label>
          <select id="promotion-source">${optionList(
            this.terms.map((t) => t.Key),
            this.promotionSourceTermKey,
          )}</select>
        </div>
      </div>
      <table class="promotion-map">
        <thead><tr><th>Class</th><th>Level</th><th>Target Class</th></tr></thead>
        <tbody>${mapRows}</tbody>
      </table>
      <div class="actions"><button type="button" data-action="preview-promotion">Preview</button></div>
      ${this.promotionPreview ? this.previewMarkup() : ''}
      ${statusLine(this.promotionStatus)}`;
  }

  previewMarkup() {
    const p = this.promotionPreview;
    const groups = groupPreviewRows(p.Rows)
      .map((group) => {
        const rows = group.rows
          .map((row) => {
            const action = shownAction(row, this.promotionOverrides);
            const flag = rowFlag(row, action);
            return `
              <tr data-student="${escapeHtml(row.StudentID)}">
                <td>${escapeHtml(row.StudentName)}${flag ? `<span class="flag-pill">${flag}</span>` : ''}</td>
                <td>${textOrDash(row.PromotionStatus)}</td>
                <td><select data-override="${escapeHtml(row.StudentID)}" aria-label="Action for ${escapeHtml(row.StudentName)}">${optionList(PROMOTION_ACTIONS, action)}</select></td>
              </tr>`;
          })
          .join('');
        return `
          <div class="promotion-group">
            <h3>${escapeHtml(group.source)} → ${escapeHtml(group.target)}</h3>
            <table>
              <thead><tr><th>Student</th><th>Recorded Status</th><th>Action</th></tr></thead>
              <tbody>${rows}</tbody>
            </table>
          </div>`;
      })
      .join('');
    return `
      <div class="promotion-preview">
        <p class="note"><strong>${p.PromoteCount}</strong> to promote, <strong>${p.RepeatCount}</strong> to repeat, <strong>${p.SkipCount}</strong> skipped (no promotion status recorded).</p>
        ${groups}
        <div class="actions"><button type="button" class="primary" data-action="confirm-promotion"${this.committing ? ' disabled' : ''}>Confirm Promotion</button></div>
      </div>`;
  }

  backupsPanel() {
    const busy = this.restoring ? ' disabled' : '';
    const rows = this.backups
      .map((backup) => {
        const { when, why, size } = backupLine(backup);
        const row = `
          <tr data-backup="${escapeHtml(backup.Name)}">
            <td>${escapeHtml(when)}</td>
            <td>${escapeHtml(why)}</td>
            <td class="num">${escapeHtml(size)}</td>
            <td class="row-action"><button type="button" class="small" data-restore="${escapeHtml(backup.Name)}"${busy}>Restore</button></td>
          </tr>`;
        if (backup.Name !== this.restoreCandidate) return row;
        return `${row}
          <tr class="restore-confirm">
            <td colspan="4">
              <p class="note">${escapeHtml(restoreQuestion(backup))}</p>
              <div class="actions">
                <button type="button" class="primary" data-action="confirm-restore"${busy}>${this.restoring ? RESTORING : 'Confirm Restore'}</button>
                <button type="button" data-action="cancel-restore"${busy}>Cancel</button>
              </div>
            </td>
          </tr>`;
      })
      .join('');
    const list = this.backups.length
      ? `<div class="table-scroll" data-scroll="backups"><table class="history-table backup-table">
          <thead><tr><th>When</th><th>Why</th><th class="num">Size</th><td></td></tr></thead>
          <tbody>${rows}</tbody></table></div>`
      : '<p class="hint">No backups yet.</p>';
    const fileConfirm = this.fileRestoreAsked
      ? `
        <div class="restore-confirm file-restore-confirm">
          <p class="note">${FILE_RESTORE_QUESTION}</p>
          <div class="actions">
            <button type="button" class="primary" data-action="confirm-file-restore"${busy}>${this.restoring ? RESTORING : 'Choose the file and restore'}</button>
            <button type="button" data-action="cancel-file-restore"${busy}>Cancel</button>
          </div>
        </div>`
      : '';
    return `
      <h2>Backups</h2>
      <p class="hint">A copy of all the school's data and pictures is kept at the first start of each day, before every promotion, and whenever you press "Back up now"; the newest 30 are kept. Restoring one replaces everything entered since it was made.</p>
      <p class="hint">Keep a copy on a USB stick too: it keeps the school's data safe if this laptop is lost or broken. "Save a copy…" writes the newest backup to one file; "Restore from a file…" brings the data of such a file back.</p>
      <div class="actions">
        <button type="button" data-action="back-up-now"${this.backingUp ? ' disabled' : ''}>${this.backingUp ? BACKING_UP : 'Back up now'}</button>
        <button type="button" data-action="save-backup-copy"${this.savingCopy ? ' disabled' : ''}>${this.savingCopy ? SAVING : 'Save a copy…'}</button>
        <button type="button" data-action="restore-from-file"${busy}>Restore from a file…</button>
      </div>
      ${fileConfirm}
      ${list}
      ${statusLine(this.backupsStatus)}`;
  }

  // ---- Handlers ----

  attach() {
    const root = this.root;
    const each = (selector, event, handler) => {
      for (const el of root.querySelectorAll(selector)) el.addEventListener(event, (e) => handler(el, e));
    };
    attachSubtabs(root, (key, list) => {
      if (list === 'levels') this.activeSubjectLevel = key;
      else this.activeSection = key;
    });

    each('[data-school]', 'input', (el) => {
      this.settings.School[el.dataset.school] = el.value;
    });
    each('[data-number]', 'input', (el) => {
      this.settings[el.dataset.number] = decimalValue(el.value);
    });
    each('#active-system', 'change', (el) => {
      this.settings.ActiveSystem = el.value;
    });

    // Images: the picker is called straight from the click, as browser mode's file chooser needs.
    each('[data-image-school]', 'click', (el) => {
      const slot = SCHOOL_IMAGES.find((s) => s.field === el.dataset.imageSchool);
      this.pickImage(slot.field, this.settings.School, slot.field, slot.purpose);
    });
    each('[data-image-class]', 'click', (el) => {
      const i = Number(el.dataset.imageClass);
      const cls = this.settings.Classes[i];
      this.pickImage(cls, cls, 'ClassTeacherSignaturePath', classSignaturePurpose(cls, i));
    });
    each('[data-remove-image]', 'click', (el) => {
      this.settings.School[el.dataset.removeImage] = '';
      this.render();
    });

    // Bands.
    each('[data-band]', 'input', (el) => {
      const { band, index, field, kind } = el.dataset;
      const value = kind === 'decimal' ? decimalValue(el.value) : kind === 'whole' ? wholeValue(el.value) : el.value;
      this.settings[band][Number(index)][field] = value;
    });
    each('[data-remove-band]', 'click', (el) => {
      this.settings[el.dataset.removeBand].splice(Number(el.dataset.index), 1);
      this.render();
    });
    each('[data-add-band]', 'click', (el) => {
      const list = el.dataset.addBand;
      if (list === 'StanineBands') addStanineBand(this.settings.StanineBands);
      else addScoreBand(this.settings[list]);
      this.render();
    });

    // Subjects.
    each('[data-subject-level]', 'input', (el) => {
      renameSubject(levelEntry(this.settings, el.dataset.subjectLevel), Number(el.dataset.index), el.value);
    });
    each('[data-core-level]', 'change', (el) => {
      const entry = levelEntry(this.settings, el.dataset.coreLevel);
      setCore(entry, entry.Subjects[Number(el.dataset.index)], el.checked);
    });
    each('[data-remove-subject]', 'click', (el) => {
      removeSubject(levelEntry(this.settings, el.dataset.removeSubject), Number(el.dataset.index));
      this.render();
    });
    each('[data-add-subject]', 'click', (el) => {
      levelEntry(this.settings, el.dataset.addSubject).Subjects.push('');
      this.render();
    });

    // Classes.
    each('input[data-class]', 'input', (el) => {
      this.settings.Classes[Number(el.dataset.class)][el.dataset.field] = el.value;
    });
    each('select[data-class]', 'change', (el) => {
      this.settings.Classes[Number(el.dataset.class)][el.dataset.field] = el.value;
    });
    each('[data-remove-class]', 'click', (el) => {
      this.settings.Classes.splice(Number(el.dataset.removeClass), 1);
      this.render();
    });
    each('[data-action="add-class"]', 'click', () => {
      this.settings.Classes.push(classInfo());
      this.render();
    });

    each('[data-action="save"]', 'click', (el) => this.save(el));

    // Terms.
    each('[data-new-term]', 'input', (el) => {
      this.newTerm[el.dataset.newTerm] = el.value;
      // Said while the label is typed, so a third term can be named to count before it is created.
      if (el.dataset.newTerm === 'Label') root.querySelector('#term-label-note').textContent = thirdTermNote(el.value);
    });
    each('[data-action="create-term"]', 'click', () => this.createTerm());
    each('[data-make-current]', 'click', (el) => this.makeCurrent(el.dataset.makeCurrent));

    // Promotion.
    each('#promotion-source', 'change', (el) => {
      this.promotionSourceTermKey = el.value;
      this.dropPreview();
      this.render();
    });
    each('[data-target-for]', 'change', (el) => {
      const name = this.settings.Classes[Number(el.dataset.targetFor)].Name;
      if (el.value) this.promotionTargets.set(name, el.value);
      else this.promotionTargets.delete(name);
      this.dropPreview();
      this.render();
    });
    each('[data-action="preview-promotion"]', 'click', () => this.previewPromotion());
    each('[data-override]', 'change', (el) => {
      this.promotionOverrides.set(el.dataset.override, el.value);
      this.render();
    });
    each('[data-action="confirm-promotion"]', 'click', (el) => this.confirmPromotion(el));

    // Backups.
    each('[data-action="back-up-now"]', 'click', (el) => this.backUpNow(el));
    each('[data-restore]', 'click', (el) => {
      this.restoreCandidate = el.dataset.restore;
      this.fileRestoreAsked = false;
      this.backupsStatus = null;
      this.render();
    });
    each('[data-action="save-backup-copy"]', 'click', (el) => this.saveBackupCopy(el));
    each('[data-action="restore-from-file"]', 'click', () => {
      this.fileRestoreAsked = true;
      this.restoreCandidate = null;
      this.backupsStatus = null;
      this.render();
    });
    each('[data-action="cancel-file-restore"]', 'click', () => {
      this.fileRestoreAsked = false;
      this.render();
    });
    each('[data-action="confirm-file-restore"]', 'click', (el) => this.restoreFromFile(el));
    each('[data-action="cancel-restore"]', 'click', () => {
      this.restoreCandidate = null;
      this.render();
    });
    each('[data-action="confirm-restore"]', 'click', (el) => this.restore(el));
  }

  /**
   * Brings wasChanged up to date without drawing; a success reported before the
   * form changed no longer holds once it has: dropped, and true returned.
   */
  trackChange() {
    const changed = this.changed();
    // So is a mistake pointed out before saving once the edits have mended it.
    const mended = Boolean(this.status?.problem) && settingsProblem(this.settings)?.text !== this.status.text;
    const stale = (changed && !this.wasChanged && this.status !== null && !this.status.error) || mended;
    this.wasChanged = changed;
    if (stale) this.status = null;
    return stale;
  }

  /** Shows or hides "Unsaved changes" in place, after an edit that draws nothing. */
  syncUnsaved() {
    if (this.trackChange()) this.setStatus(null);
    const note = this.root.querySelector('.save-bar .unsaved-note');
    if (note) note.hidden = !this.wasChanged;
  }

  /** Sets the save bar's status, in place: typing elsewhere is not interrupted by a redraw. */
  setStatus(status) {
    this.status = status;
    const line = this.root.querySelector('.save-bar .status-message');
    if (!line) return;
    line.textContent = status?.text ?? '';
    line.classList.toggle('error', Boolean(status?.error));
  }

  // Image buttons follow busyImages, also across a redraw made while a pick runs.
  syncImageButtons() {
    for (const b of this.root.querySelectorAll('[data-image-school]')) b.disabled = this.busyImages.has(b.dataset.imageSchool);
    for (const b of this.root.querySelectorAll('[data-image-class]')) {
      b.disabled = this.busyImages.has(this.settings.Classes[Number(b.dataset.imageClass)]);
    }
  }

  async pickImage(busyKey, owner, field, purpose) {
    if (this.busyImages.has(busyKey)) return;
    this.busyImages.add(busyKey);
    this.syncImageButtons();
    try {
      const path = await PickAndSaveImage(purpose);
      if (path) {
        owner[field] = path;
        // The same purpose and extension overwrite the same file: read it afresh.
        this.imageCache.delete(path);
        await this.readImages();
        this.busyImages.delete(busyKey);
        this.render();
        return;
      }
    } catch (err) {
      this.setStatus(failStatus('save image', err));
    }
    this.busyImages.delete(busyKey);
    this.syncImageButtons();
  }

  async save(button) {
    if (this.saving) return;
    const problem = settingsProblem(this.settings);
    if (problem) {
      this.showProblem(problem);
      return;
    }
    this.saving = true;
    button.disabled = true;
    // What is sent is what is stored, even when the user types on while it travels.
    const sent = storedForm(this.settings);
    try {
      await SaveSettings(this.settings);
      this.stored = sent;
      this.syncUnsaved();
      this.setStatus(okStatus('Settings saved.'));
      updateSidebar({ termKey: this.currentTermKey ?? '', schoolName: this.settings.School?.Name ?? '' });
    } catch (err) {
      this.setStatus(failStatus('save', err));
    } finally {
      this.saving = false;
      for (const b of this.root.querySelectorAll('[data-action="save"]')) b.disabled = false;
    }
  }

  // Opens the section (and level) the problem is in, so the row to fix shows, and says what to do.
  showProblem({ text, section, level }) {
    this.activeSection = section;
    showSection(this.root, section);
    if (level && LEVELS.includes(level)) {
      this.activeSubjectLevel = level;
      showSection(this.root, level);
    }
    this.setStatus({ text, error: true, problem: true });
  }

  async createTerm() {
    const { term, error } = termToCreate(this.newTerm, this.terms);
    if (error) {
      this.setStatus({ text: error, error: true });
      return;
    }
    try {
      await CreateTerm(term);
    } catch (err) {
      this.setStatus(failStatus('create term', err));
      return;
    }
    this.newTerm = emptyNewTerm();
    try {
      this.terms = (await ListTerms()) ?? [];
      this.status = okStatus(termCreatedText(term));
    } catch (err) {
      this.status = failStatus('read the terms', err);
    }
    if (!this.promotionSourceTermKey) this.promotionSourceTermKey = defaultSourceTerm(this.terms, this.currentTermKey);
    this.render();
  }

  async makeCurrent(key) {
    try {
      await SetCurrentTerm(key);
    } catch (err) {
      this.setStatus(failStatus('switch term', err));
      return;
    }
    this.currentTermKey = key;
    this.status = okStatus(termCurrentText(key));
    this.render();
    updateSidebar({ termKey: key });
  }

  dropPreview() {
    this.promotionPreview = null;
    this.promotionOverrides = new Map();
    this.promotionChoice += 1;
  }

  async previewPromotion() {
    const mappings = promotionMappings(this.settings.Classes, this.promotionTargets);
    if (!mappings.length) {
      this.promotionStatus = { text: 'Choose at least one target class first.', error: true };
      this.render();
      return;
    }
    const choice = this.promotionChoice;
    let preview = null;
    let status = null;
    try {
      preview = await PreviewPromotion(mappings, this.promotionSourceTermKey);
    } catch (err) {
      status = failStatus('preview promotion', err);
    }
    // The source or a target changed meanwhile: this answer is for choices no longer shown.
    if (choice !== this.promotionChoice) return;
    this.promotionPreview = preview;
    this.promotionOverrides = new Map();
    this.promotionStatus = status;
    this.render();
  }

  async confirmPromotion(button) {
    if (!this.promotionPreview || this.committing) return;
    this.committing = true;
    button.disabled = true;
    try {
      const outcome = await CommitPromotion(
        promotionMappings(this.settings.Classes, this.promotionTargets),
        this.promotionSourceTermKey,
        promotionOverrides(this.promotionOverrides),
      );
      this.promotionStatus = okStatus(promotionOutcomeText(outcome));
      this.promotionPreview = null;
      this.promotionTargets = new Map();
      this.promotionOverrides = new Map();
    } catch (err) {
      this.promotionStatus = failStatus('commit promotion', err);
    } finally {
      this.committing = false;
    }
    // The commit made a backup first.
    await this.readBackups();
    this.render();
  }

  async backUpNow(button) {
    if (this.backingUp) return;
    this.backingUp = true;
    button.disabled = true;
    button.textContent = BACKING_UP;
    let status;
    try {
      status = okStatus(backupMadeText(await BackUpNow()));
    } catch (err) {
      status = failStatus('back up', err);
    }
    await this.readBackups();
    this.backingUp = false;
    this.backupsStatus = status;
    this.render();
  }

  async restore(button) {
    const name = this.restoreCandidate;
    if (!name || this.restoring) return;
    // The page starts afresh after a restore: unsaved edits would go with it.
    if (!(await confirmLeave('restore the backup'))) return;
    this.restoring = true;
    for (const b of this.root.querySelectorAll('[data-restore], [data-action="cancel-restore"]')) b.disabled = true;
    button.disabled = true;
    button.textContent = RESTORING;
    try {
      await RestoreBackup(name);
    } catch (err) {
      // The current data may have been backed up before the restore failed.
      await this.readBackups();
      this.watch();
      this.restoring = false;
      this.restoreCandidate = null;
      this.backupsStatus = failStatus('restore', err);
      this.render();
      return;
    }
    // Every view read data the restore replaced: start the page afresh over it.
    const backup = this.backups.find((b) => b.Name === name);
    if (backup) globalThis.sessionStorage?.setItem(RESTORED_KEY, restoredText(backup));
    globalThis.location.reload();
  }

  async saveBackupCopy(button) {
    if (this.savingCopy) return;
    this.savingCopy = true;
    button.disabled = true;
    button.textContent = SAVING;
    let status = null;
    try {
      const path = await SaveBackupCopy();
      if (path) status = okStatus(savedText(path));
    } catch (err) {
      status = failStatus('save a copy', err);
    }
    // With no backup yet, one was made to be copied.
    await this.readBackups();
    this.savingCopy = false;
    this.backupsStatus = status;
    this.render();
  }

  async restoreFromFile(button) {
    if (this.restoring) return;
    // Asked before the file chooser opens: the page starts afresh after the restore.
    if (!(await confirmLeave('restore from a file'))) return;
    this.restoring = true;
    for (const b of this.root.querySelectorAll('[data-restore], [data-action="restore-from-file"], [data-action="cancel-file-restore"]')) {
      b.disabled = true;
    }
    button.disabled = true;
    button.textContent = RESTORING;
    const listed = new Set(this.backups.map((b) => b.Name));
    let answer;
    let status = null;
    try {
      answer = await RestoreBackupFromFile();
    } catch (err) {
      status = failStatus('restore', err);
    }
    // The current data may have been backed up before a restore failed; a restore that ran backed it up.
    await this.readBackups();
    // A cancelled chooser answers like a restore in the window, but backs nothing up.
    if (!status && answer !== '' && this.backups.some((b) => !listed.has(b.Name))) {
      globalThis.sessionStorage?.setItem(RESTORED_KEY, RESTORED_FROM_FILE);
      globalThis.location.reload();
      return;
    }
    this.watch();
    this.restoring = false;
    this.fileRestoreAsked = false;
    if (status) this.backupsStatus = status;
    this.render();
  }
}
