// Start-up: read the school context (settings and current term), draw the shell,
// show the first view, then tell the host that the page is ready.

import { notifyReady } from './bridge.js';
import { onboardingChecklist } from './checklist.js';
import { SchoolContext } from './context.js';
import { drawShell, showView } from './shell.js';
import { hasUnsaved } from './unsaved.js';
import { RESTORED_KEY } from './views/settings/backups_model.js';

// Resolves once the page has painted; a hidden page gets no frames, so it only waits a turn.
function afterPaint() {
  return new Promise((resolve) => {
    if (document.visibilityState === 'hidden') setTimeout(resolve, 0);
    else requestAnimationFrame(() => setTimeout(resolve, 0));
  });
}

async function start() {
  const context = new SchoolContext();
  let setupComplete = true;
  let startupError = '';
  let contextRead = false;
  try {
    await context.load();
    contextRead = true;
    setupComplete = onboardingChecklist(context.settings, context.term).complete;
  } catch (err) {
    // The shell still starts, with its default values; the first view reports what fails for it.
    startupError = String(err?.message ?? err) || 'failed';
  }
  const first = drawShell(document.getElementById('app'), { withGetStarted: !setupComplete, context });
  // After a restore the page starts where it was asked for, to say how it went.
  if (globalThis.sessionStorage?.getItem(RESTORED_KEY)) await showView('settings', 'backups', { contextRead });
  else await showView(first, undefined, { contextRead });
  await afterPaint();
  notifyReady(startupError);
}

// Closing or reloading the page with unsaved edits asks the browser's own question first.
addEventListener('beforeunload', (event) => {
  if (!hasUnsaved()) return;
  event.preventDefault();
  event.returnValue = '';
});

start();
