// views/settings.js: the school's configuration. Everything from the school's
// details to its classes is edited in the page and stored by one "Save Settings";
// terms, promotion and backups are sections of their own (views/settings/), which
// act at once. The view arranges them under one row of sub-tabs. The form stays
// in this one file (over 500 lines): its sections edit one record, share one set
// of handlers and are stored by one save.

import { PickAndSaveImage, SaveSettings, fillImageCache } from '../bridge.js';
import { runBusy } from '../busy.js';
import { keepFocus } from '../focus.js';
import { escapeHtml } from '../html.js';
import { GRADING_SYSTEMS, LEVELS, SETTINGS_SECTIONS, optionList, subtabRow } from '../options.js';
import { normalizeSettings } from '../settings_record.js';
import { attachSubtabs, failStatus, okStatus, showSection, statusLine } from '../status.js';
import { UNSAVED_CHANGES, watchUnsaved } from '../unsaved.js';
import { BackupsPanel } from './settings/backups_panel.js';
import { PromotionPanel } from './settings/promotion_panel.js';
import { TermsPanel } from './settings/terms_panel.js';
import {
  addScoreBand,
  addStanineBand,
  classInfo,
  classSignaturePurpose,
  decimalValue,
  levelEntry,
  removeSubject,
  renameSubject,
  setCore,
  settingsProblem,
  storedForm,
  wholeValue,
} from './settings_model.js';

// The sections whose panels act at once, each saying its own outcome: the form's save bar is not theirs.
const PANEL_SECTIONS = ['terms', 'promotion', 'backups'];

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

export class SettingsView {
  /**
   * root: the element to draw into; context: the school context, told of each
   * save; section: the sub-tab to open first (school when not given or unknown).
   */
  constructor(root, { context, section }) {
    this.root = root;
    this.context = context;
    this.settings = normalizeSettings(null);
    this.status = null;
    this.activeSection = SETTINGS_SECTIONS.some((s) => s.key === section) ? section : 'school';
    this.activeSubjectLevel = 'Kindergarten';
    this.imageCache = new Map();
    // The settings as last read or saved (storedForm): the form differs from them while edits are unsaved.
    this.stored = storedForm(null);
    this.wasChanged = false;
    // Image slots whose pick is running: a school field name, or the ClassInfo itself.
    this.busyImages = new Set();
    // A second save while one runs would send the same thing twice.
    this.saving = false;

    const redraw = () => this.render();
    this.terms = new TermsPanel({ context, redraw, onTerms: () => this.promotion.termsChanged() });
    this.promotion = new PromotionPanel({
      classes: () => this.settings.Classes,
      terms: () => this.terms.terms,
      currentKey: () => this.terms.currentKey,
      redraw,
      onBackup: () => this.backups.read(),
    });
    this.backups = new BackupsPanel({ root, redraw, rewatch: () => this.watch() });
  }

  async mount() {
    await Promise.all([this.terms.read(), this.backups.read()]);
    // The form edits a copy of its own: the context keeps what is stored.
    this.settings = normalizeSettings(structuredClone(this.context.settings));
    this.promotion.termsChanged();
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
        <div class="save-bar"${PANEL_SECTIONS.includes(this.activeSection) ? ' hidden' : ''}>
          ${statusLine(this.status)}
          <span class="unsaved-note"${this.wasChanged ? '' : ' hidden'}>${UNSAVED_CHANGES}</span>
          <button type="button" class="primary" data-action="save"${this.saving ? ' disabled' : ''}>Save Settings</button>
        </div>
        ${section('terms', this.terms.markup())}
        ${section('promotion', this.promotion.markup())}
        ${section('backups', this.backups.markup())}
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
    // Each field is labelled on screen, not only for a screen reader: a row of bare boxes says nothing.
    const field = (i, key, caption, control) => `
          <div class="class-field class-field-${key}">
            <label for="class-${i}-${key}">${caption}</label>
            ${control}
          </div>`;
    const rows = this.settings.Classes.map(
      (cls, i) => `
        <div class="list-row class-row" data-class-row="${i}">
          ${field(i, 'Name', 'Class name', `<input type="text" class="class-name" id="class-${i}-Name" data-class="${i}" data-field="Name" value="${escapeHtml(cls.Name)}" placeholder="Class name, e.g. JHS 2A">`)}
          ${field(i, 'Level', 'Level', `<select class="class-level" id="class-${i}-Level" data-class="${i}" data-field="Level">${optionList(LEVELS, cls.Level || 'JHS')}</select>`)}
          ${field(i, 'ClassTeacherName', 'Class teacher', `<input type="text" class="class-teacher" id="class-${i}-ClassTeacherName" data-class="${i}" data-field="ClassTeacherName" value="${escapeHtml(cls.ClassTeacherName)}" placeholder="Class teacher name">`)}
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

  // ---- Handlers ----

  attach() {
    const root = this.root;
    const each = (selector, event, handler) => {
      for (const el of root.querySelectorAll(selector)) el.addEventListener(event, (e) => handler(el, e));
    };
    attachSubtabs(root, (key, list) => {
      if (list === 'levels') this.activeSubjectLevel = key;
      else this.showSaveBarFor(key);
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

    for (const panel of [this.terms, this.promotion, this.backups]) panel.attach(root, each);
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

  /** Makes section the open one; "Save Settings" stands only with the sections it saves. */
  showSaveBarFor(section) {
    this.activeSection = section;
    const bar = this.root.querySelector('.save-bar');
    if (bar) bar.hidden = PANEL_SECTIONS.includes(section);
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
    // What is sent is what is stored, even when the user types on while it travels.
    const sent = storedForm(this.settings);
    const done = await runBusy(this, 'saving', {
      start: () => (button.disabled = true),
      work: async () => {
        await SaveSettings(this.settings);
        return okStatus('Settings saved.');
      },
      fail: (err) => failStatus('save', err),
      show: (status, ok) => {
        if (ok) {
          this.stored = sent;
          this.syncUnsaved();
        }
        this.setStatus(status);
        if (ok) this.context.saved(this.settings);
      },
    });
    // Drawn in place, not redrawn: typing elsewhere goes on.
    if (done) for (const b of this.root.querySelectorAll('[data-action="save"]')) b.disabled = false;
  }

  // Opens the section (and level) the problem is in, so the row to fix shows, and says what to do.
  showProblem({ text, section, level }) {
    this.showSaveBarFor(section);
    showSection(this.root, section);
    if (level && LEVELS.includes(level)) {
      this.activeSubjectLevel = level;
      showSection(this.root, level);
    }
    this.setStatus({ text, error: true, problem: true });
  }
}
