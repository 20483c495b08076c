// The shell: sidebar, top bar and the content area the views draw into. It is
// drawn once at start-up and never redrawn; showView swaps the view below it,
// reading the school context afresh and handing the view what it needs. The
// sidebar follows the changes the page makes to the context.

import { ICONS } from './icons.js';
import { escapeHtml } from './html.js';
import { sidebarValues } from './settings_record.js';
import { errorText } from './status.js';
import { confirmLeave } from './unsaved.js';

/** View keys and their titles, in navigation order. */
export const VIEW_TITLES = {
  getstarted: 'Get Started',
  import: 'Import & Roster',
  reportcard: 'Report Card',
  analysis: 'Analysis',
  settings: 'Settings',
};

// One loader per view key, giving the view's class. A view's modules are fetched the
// first time it is shown, so the start fetches only the first view's.
const VIEWS = {
  getstarted: async () => (await import('./views/getstarted.js')).GetStartedView,
  import: async () => (await import('./views/import.js')).ImportRosterView,
  reportcard: async () => (await import('./views/reportcard.js')).ReportCardView,
  analysis: async () => (await import('./views/analysis.js')).AnalysisView,
  settings: async () => (await import('./views/settings.js')).SettingsView,
};

const shell = {
  title: null,
  content: null,
  nav: null,
  termChip: null,
  schoolName: null,
  viewRoot: null,
  view: null,
  context: null,
};

function navItem(key, active) {
  const current = key === active ? ' class="nav-item active" aria-current="page"' : ' class="nav-item"';
  return `<button type="button"${current} data-view="${key}">${ICONS[key]}<span>${escapeHtml(VIEW_TITLES[key])}</span></button>`;
}

/**
 * Draws the shell into root, its sidebar showing the school context (a
 * SchoolContext) and following it, and, when withGetStarted, the Get Started
 * entry first. Returns the key of the view to show first; the caller shows it
 * with showView.
 */
export function drawShell(root, { withGetStarted, context }) {
  const { term, schoolName } = sidebarValues(context.settings, context.term);
  const keys = Object.keys(VIEW_TITLES).filter((key) => key !== 'getstarted' || withGetStarted);
  const active = withGetStarted ? 'getstarted' : 'import';
  root.innerHTML = `
    <div class="shell">
      <aside class="sidebar">
        <div class="brand"><img src="assets/logo.png" alt="radaruv Ruro"></div>
        <nav class="nav" aria-label="Main">${keys.map((key) => navItem(key, active)).join('')}</nav>
        <div class="sidebar-footer">
          <span class="badge" id="sidebar-term-chip">${escapeHtml(term)}</span>
          <div id="sidebar-school-name">${escapeHtml(schoolName)}</div>
        </div>
      </aside>
      <main class="main-panel">
        <header class="topbar"><h1 id="topbar-title" tabindex="-1">${escapeHtml(VIEW_TITLES[active])}</h1></header>
        <div class="content" id="tab-content"></div>
      </main>
    </div>`;
  shell.title = root.querySelector('#topbar-title');
  shell.content = root.querySelector('#tab-content');
  shell.nav = root.querySelector('.nav');
  shell.termChip = root.querySelector('#sidebar-term-chip');
  shell.schoolName = root.querySelector('#sidebar-school-name');
  for (const item of shell.nav.querySelectorAll('.nav-item')) {
    item.addEventListener('click', () => showView(item.dataset.view));
  }
  shell.context = context;
  context.subscribe(updateSidebar);
  return active;
}

// Rewrites the sidebar in place from the context.
function updateSidebar(context) {
  const { term, schoolName } = sidebarValues(context.settings, context.term);
  shell.termChip.textContent = term;
  shell.schoolName.textContent = schoolName;
}

/**
 * Shows the view of this key (an unknown key shows Import & Roster), opening
 * Settings at section when one is given. Unsaved edits in the view shown now are
 * dropped only when the user agrees; staying leaves everything as it is. Settles,
 * never rejects, once the view's mount() has settled. contextRead: the context
 * was read just now (at start-up), so the view need not read it again.
 */
export async function showView(key, section, { contextRead = false } = {}) {
  if (!(await confirmLeave('open another view'))) return;
  const viewKey = Object.hasOwn(VIEWS, key) ? key : 'import';
  for (const item of shell.nav.querySelectorAll('.nav-item')) {
    const active = item.dataset.view === viewKey;
    item.classList.toggle('active', active);
    if (active) item.setAttribute('aria-current', 'page');
    else item.removeAttribute('aria-current');
  }
  shell.title.textContent = VIEW_TITLES[viewKey];

  // A control inside the old view (Get Started's links) takes the focus with it when replaced.
  const focusWasInView = shell.content.contains(document.activeElement);
  // A fresh element per view: a view still loading when replaced draws into a detached element.
  const root = document.createElement('div');
  root.className = 'view';
  root.dataset.view = viewKey;
  // A view that holds more than its markup (the Analysis view's charts) lets it go as it is left.
  shell.view?.leave?.();
  shell.view = null;
  shell.content.replaceChildren(root);
  shell.viewRoot = root;

  try {
    // Each view starts from the school as it is now.
    const [View] = await Promise.all([VIEWS[viewKey](), contextRead || shell.context.load()]);
    if (shell.viewRoot !== root) return; // another view was asked for meanwhile
    // Each view gets a fresh element of its own to draw into and what it needs: the
    // school context, a way to show another view, the section to open.
    const view = new View(root, { context: shell.context, showView, section });
    shell.view = view;
    await view.mount();
  } catch (err) {
    console.error('radaruv Ruro: could not load the view', viewKey, err);
    if (shell.viewRoot !== root) return;
    root.innerHTML = `<p class="load-error">Could not load radaruv Ruro: ${escapeHtml(errorText(err))}</p>`;
  }
  // Keyboard users go on from the new view's title rather than from the top of the page.
  if (focusWasInView && shell.viewRoot === root && (!document.activeElement || document.activeElement === document.body)) {
    shell.title.focus({ preventScroll: true });
  }
}
