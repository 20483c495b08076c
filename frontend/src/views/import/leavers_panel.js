// views/import/leavers_panel.js: learners who left, in the roster. The learner's form
// records the day a learner left the school (or undoes it); a switch under the roster
// lists the class's learners who left or completed school, who are in no roster of a
// term created after.

import { ListLeavers, SetLearnerLeft } from '../../bridge.js';
import { escapeHtml } from '../../html.js';
import { failStatus, okStatus } from '../../status.js';
import { leaverOf, leaverText, leftDayProblem, leftStatusText } from './leavers_model.js';

export class LeaversPanel {
  /** view: the Import & Roster view (its selected class, status and render). */
  constructor(view) {
    this.view = view;
    this.leavers = [];
    // The class the list was read for; a list of another class is never shown.
    this.readFor = null;
    this.shown = false;
    this.day = '';
    this.saving = false;
    this.reading = false;
  }

  /** Reads the class's leavers; a failed read says so in the status line. */
  async read() {
    const className = this.view.selectedClass;
    try {
      const leavers = (await ListLeavers(className)) ?? [];
      if (className !== this.view.selectedClass) return;
      Object.assign(this, { leavers, readFor: className });
    } catch (err) {
      // The switch goes off rather than asking again on every drawing.
      this.shown = false;
      this.view.status = failStatus('list the learners who left', err);
    }
  }

  /** The form of a learner was opened: its leaving field starts empty and shows what is on file. */
  async formOpened() {
    this.day = '';
    await this.read();
  }

  // ---- Drawing ----

  /** The "Left the school" part of the learner's form. */
  formMarkup(student) {
    const leaver = this.readFor === this.view.selectedClass ? leaverOf(this.leavers, student.ID) : null;
    const busy = this.saving ? ' disabled' : '';
    if (leaver) {
      return `
        <div class="left-school" role="group" aria-labelledby="left-title">
          <h3 id="left-title" class="visually-hidden">Left the school</h3>
          <p class="note">${escapeHtml(leaverText(leaver))}.</p>
          ${leaver.Reason === 'Left the school' ? `<button type="button" id="left-undo"${busy}>Undo leaving</button>` : ''}
        </div>`;
    }
    return `
      <div class="left-school" role="group" aria-labelledby="left-title">
        <div class="field"><label id="left-title" for="left-day">Left the school</label><input type="date" id="left-day" value="${escapeHtml(this.day)}"></div>
        <button type="button" id="left-save"${busy}>Record leaving</button>
      </div>`;
  }

  /** The switch under the roster and, when on, the class's learners who left. */
  markup() {
    const list = this.shown ? this.listMarkup() : '';
    return `
      <div class="leavers">
        <label class="core-check"><input type="checkbox" role="switch" id="show-leavers"${this.shown ? ' checked' : ''}> Show learners who left</label>
        ${list}
      </div>`;
  }

  listMarkup() {
    if (this.readFor !== this.view.selectedClass) {
      // Another class was chosen while the list was shown: it is read, then drawn.
      if (!this.reading) {
        this.reading = true;
        queueMicrotask(async () => {
          await this.read();
          this.reading = false;
          this.view.render();
        });
      }
      return '<p class="hint">Loading…</p>';
    }
    if (!this.leavers.length) return '<p class="hint leavers-empty">No learner of this class has left the school.</p>';
    const rows = this.leavers
      .map(
        (l) => `
        <tr data-leaver="${escapeHtml(l.Student.ID)}">
          <td>${escapeHtml(l.Student.Name)}</td>
          <td>${escapeHtml(l.Student.ID)}</td>
          <td>${escapeHtml(leaverText(l))}${l.InRoster ? ' (still in this term\'s roster)' : ''}</td>
        </tr>`,
      )
      .join('');
    return `<table class="leavers-table">
      <caption class="visually-hidden">Learners of ${escapeHtml(this.view.selectedClass)} who left</caption>
      <thead><tr><th>Student</th><th>ID</th><th>Left</th></tr></thead>
      <tbody>${rows}</tbody></table>`;
  }

  // ---- Actions ----

  /** Binds the drawn controls; on(selector, event, handler) binds the first match within the view. */
  attach(root, on, studentOf) {
    on('#show-leavers', 'change', async (e) => {
      this.shown = e.target.checked;
      if (this.shown) await this.read();
      this.view.render();
      this.view.root.querySelector('#show-leavers')?.focus();
    });
    on('#left-day', 'input', (e) => (this.day = e.target.value));
    on('#left-save', 'click', () => this.record(studentOf(), this.day));
    on('#left-undo', 'click', () => this.record(studentOf(), ''));
  }

  async record(student, day) {
    if (!student || this.saving) return;
    const view = this.view;
    const problem = day === '' && leaverOf(this.leavers, student.ID) ? '' : leftDayProblem(day);
    if (problem) {
      view.status = { text: problem, error: true };
      view.render();
      view.root.querySelector('#left-day')?.focus();
      return;
    }
    this.saving = true;
    view.render();
    try {
      await SetLearnerLeft(student.ID, day.trim());
      view.status = okStatus(leftStatusText(student.Name, day.trim()));
      this.day = '';
      await this.read();
    } catch (err) {
      view.status = failStatus('record the leaving', err);
    } finally {
      this.saving = false;
    }
    view.render();
    view.root.querySelector('#left-save, #left-undo')?.focus();
  }
}
