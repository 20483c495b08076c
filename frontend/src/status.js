// Conventions the views share for reporting on their calls: status lines, the busy
// captions of a button whose call runs, and sub-tabs switched in place. Importing it
// touches no DOM; only the functions that take elements do.

import { arrowTarget } from './focus.js';
import { escapeHtml } from './html.js';

/** Button captions while a long call runs (one ellipsis character). */
export const GENERATING = 'Generating…';
export const SAVING = 'Saving…';

/** The status of a save dialog closed without a file: no error. */
export const CANCELLED = 'Cancelled.';

/** The text of a rejected call: the service's message as it came, whatever carried it. */
export function errorText(reason) {
  if (reason instanceof Error) return reason.message;
  return String(reason ?? '');
}

/** A success status: a short sentence. */
export const okStatus = (text) => ({ text, error: false });

/** A failure status: "Could not " + what failed + ": " + the rejection text. */
export const failStatus = (what, reason) => ({ text: `Could not ${what}: ${errorText(reason)}`, error: true });

/** A failed import's status: "Import failed: " + the rejection text. */
export const importFailedStatus = (reason) => ({ text: `Import failed: ${errorText(reason)}`, error: true });

/** The status line for a status ({ text, error }) or for none; always drawn so the layout does not jump. */
export function statusLine(status) {
  const cls = status?.error ? 'status-message error' : 'status-message';
  return `<p class="${cls}" role="status">${escapeHtml(status?.text ?? '')}</p>`;
}

// The sections that the tab of this key shows.
function panelsOf(root, key) {
  return [...root.querySelectorAll('.tab-section[data-section]')].filter((s) => s.dataset.section === key);
}

// Selects the tab of this key among tabs: marks it, makes it the list's one keyboard stop, shows its sections.
function selectTab(root, tabs, key) {
  for (const tab of tabs) {
    const on = tab.dataset.section === key;
    tab.classList.toggle('active', on);
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
    for (const panel of panelsOf(root, tab.dataset.section)) panel.classList.toggle('active', on);
  }
}

// The tab lists under root, each with its tabs.
function tabLists(root) {
  return [...root.querySelectorAll('[role="tablist"]')].map((list) => ({
    list,
    tabs: [...list.querySelectorAll('.subtab[data-section]')],
  }));
}

/** Selects the pill with this key and shows only its sections, within the tab list that holds it. */
export function showSection(root, key) {
  const found = tabLists(root).find(({ tabs }) => tabs.some((tab) => tab.dataset.section === key));
  if (found) selectTab(root, found.tabs, key);
}

/**
 * Makes the sub-tab pills under root switch sections in place, without a redraw,
 * by click and by the arrow, Home and End keys; ties each tab to its sections for
 * assistive technology. onSelect(key, name) lets the view remember the choice for
 * its next render(); name is the list's name given to subtabRow ("" for none).
 */
export function attachSubtabs(root, onSelect) {
  for (const { list, tabs } of tabLists(root)) {
    const choose = (tab) => {
      selectTab(root, tabs, tab.dataset.section);
      onSelect?.(tab.dataset.section, list.dataset.tabs ?? '');
    };
    for (const tab of tabs) {
      const panels = panelsOf(root, tab.dataset.section);
      panels.forEach((panel, i) => {
        if (!panel.id) panel.id = `${tab.id}-panel${i ? `-${i + 1}` : ''}`;
        panel.setAttribute('role', 'tabpanel');
        panel.setAttribute('aria-labelledby', tab.id);
      });
      if (panels.length) tab.setAttribute('aria-controls', panels.map((panel) => panel.id).join(' '));
      tab.addEventListener('click', () => choose(tab));
    }
    list.addEventListener('keydown', (event) => {
      const to = arrowTarget(event.key, tabs.indexOf(event.target), tabs.length);
      if (to < 0) return;
      event.preventDefault();
      tabs[to].focus();
      choose(tabs[to]);
    });
  }
}
