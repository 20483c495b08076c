// views/getstarted.js: the first-run checklist of set-up steps with a progress bar;
// each open step links to the Settings section where it is done.

import { onboardingChecklist } from '../checklist.js';
import { escapeHtml } from '../html.js';

export class GetStartedView {
  /** root: the element to draw into; context: the school context; showView(key, section): shows another view. */
  constructor(root, { context, showView }) {
    this.root = root;
    this.context = context;
    this.openSettings = (section) => showView('settings', section);
    this.checklist = null;
  }

  mount() {
    this.checklist = onboardingChecklist(this.context.settings, this.context.term);
    this.render();
  }

  render() {
    const { steps, percent, complete } = this.checklist;
    const rows = steps
      .map(
        (step) => `
        <li class="checklist-step${step.done ? ' done' : ''}" data-step="${escapeHtml(step.key)}">
          <span class="step-icon" aria-hidden="true">${step.done ? '✓' : ''}</span>
          <span class="step-caption">${escapeHtml(step.caption)}</span>
          ${step.done ? '' : `<button type="button" class="link" data-section="${escapeHtml(step.section)}">Set up →</button>`}
        </li>`,
      )
      .join('');
    this.root.innerHTML = `
      <section class="panel getstarted">
        <h2>Welcome to radaruv Ruro</h2>
        <p class="hint">Finish these steps to get your school fully set up. This screen goes away automatically once everything below is done.</p>
        <div class="progress-row">
          <div class="progress-bar" role="progressbar" aria-label="Set-up progress" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${percent}">
            <div class="progress-fill${complete ? ' complete' : ''}" style="width: ${percent}%"></div>
          </div>
          <span class="progress-label">${percent}% complete</span>
        </div>
        <ul class="checklist">${rows}</ul>
      </section>`;
    for (const button of this.root.querySelectorAll('button[data-section]')) {
      button.addEventListener('click', () => this.openSettings(button.dataset.section));
    }
  }
}
