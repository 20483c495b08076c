// The steps every long call of a view takes, written once: refuse a second call
// while one runs, mark it busy, make the call, turn its outcome into a status,
// show it, refresh what the call changed, then let the next call in. Importing
// it touches no DOM.

/**
 * Runs one call guarded by holder[flag]: nothing happens (false) while the flag
 * is set. Otherwise sets it to busy (true, or what names the call, such as the
 * button's key) and runs start() (disable the button, redraw); awaits work(),
 * whose answer is the success status; a rejection becomes fail(reason).
 * show(status, ok) shows it, then refresh(ok) re-reads what the call changed,
 * still busy; the flag goes back to idle (false unless given) however they end.
 * Resolves true once done; the caller redraws.
 */
export async function runBusy(holder, flag, { busy = true, idle = false, start, work, fail, show, refresh }) {
  if (holder[flag]) return false;
  holder[flag] = busy;
  try {
    start?.();
    let status;
    let ok = false;
    try {
      status = await work();
      ok = true;
    } catch (err) {
      status = fail(err);
    }
    show(status, ok);
    await refresh?.(ok);
  } finally {
    holder[flag] = idle;
  }
  return true;
}
