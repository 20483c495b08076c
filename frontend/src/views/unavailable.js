// views/unavailable.js: stands in for a view this version does not have yet. For
// Settings it also shows the section sub-tabs, so a link to a section lands on it.

import { escapeHtml } from '../html.js';
import { SETTINGS_SECTIONS, subtabRow } from '../options.js';
import { attachSubtabs } from '../status.js';

export class UnavailableView {
  /** root: the element to draw into; title: the view's title; sections: draw the Settings sub-tabs, opened at section. */
  constructor(root, title, { sections = false, section } = {}) {
    this.root = root;
    this.title = title;
    this.sections = sections;
    this.activeSection = SETTINGS_SECTIONS.some((s) => s.key === section) ? section : 'school';
  }

  async mount() {
    this.render();
  }

  render() {
    const tabs = this.sections ? subtabRow(SETTINGS_SECTIONS, this.activeSection) : '';
    const sectionNotes = this.sections
      ? SETTINGS_SECTIONS.map(
          ({ key, caption }) =>
            `<p class="note tab-section${key === this.activeSection ? ' active' : ''}" data-section="${escapeHtml(key)}">` +
            `${escapeHtml(caption)}: this section is not available yet in this version.</p>`,
        ).join('')
      : '';
    this.root.innerHTML = `
      ${tabs}
      <section class="panel unavailable">
        <h2>${escapeHtml(this.title)}</h2>
        <p class="hint">This view is not available yet in this version.</p>
        ${sectionNotes}
      </section>`;
    attachSubtabs(this.root, (key) => {
      this.activeSection = key;
    });
  }
}
