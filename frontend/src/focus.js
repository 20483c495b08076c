// Usage: keepFocus(root, () => this.render()) — a redraw of root keeps keyboard focus on the same control.
//
// A view that rewrites its markup drops the focused element with it; the keyboard
// user would land back at the top of the page. The control is found again in the
// new markup by what names it, so the caret stays where the user was typing.

// Tags that take keyboard focus without a tabindex.
const NATIVE = ['a', 'button', 'input', 'select', 'textarea', 'summary'];

// Attributes the views name their controls by, besides data-*.
const NAMING = ['name', 'type'];

/**
 * Where a key press moves within a row of count tabs from the tab at index:
 * Left/Right step and wrap around, Home and End go to the ends; -1 for any other
 * key or when focus is on none of them.
 */
export function arrowTarget(key, index, count) {
  if (index < 0 || index >= count) return -1;
  switch (key) {
    case 'ArrowLeft':
      return (index - 1 + count) % count;
    case 'ArrowRight':
      return (index + 1) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return -1;
  }
}

/** The value as a double-quoted CSS string. */
export function cssString(value) {
  return `"${String(value)
    .replace(/\\/g, '\\\\')
    .replace(/"/g, '\\"')
    .replace(/\n/g, '\\a ')}"`;
}

/**
 * The selector that finds a control again after a redraw, from its tag and its
 * attributes ([name, value] pairs): its id, else its data-focus-key, else its name
 * and data-* attributes (and value, which tells radio buttons of one group apart),
 * else null when nothing names it.
 */
export function focusSelector(tag, attributes) {
  const attrs = new Map(attributes);
  if (attrs.get('id')) return `[id=${cssString(attrs.get('id'))}]`;
  if (attrs.has('data-focus-key')) return `[data-focus-key=${cssString(attrs.get('data-focus-key'))}]`;
  const naming = [...attrs.keys()].filter((name) => name.startsWith('data-') || NAMING.includes(name)).sort();
  if (!naming.some((name) => name !== 'type')) return null;
  const type = attrs.get('type');
  if (attrs.has('name') && (type === 'radio' || type === 'checkbox') && attrs.has('value')) naming.push('value');
  return tag.toLowerCase() + naming.map((name) => `[${name}=${cssString(attrs.get(name))}]`).join('');
}

/** Where el stands under root: a selector and its index among the matches, found again by findControl. */
export function controlKey(root, el) {
  const tag = el.tagName.toLowerCase();
  const named = focusSelector(tag, [...el.attributes].map((a) => [a.name, a.value]));
  // Without a name, its place among the focusable controls of its tag.
  const selector = named ?? (NATIVE.includes(tag) ? tag : `${tag}[tabindex]`);
  return { selector, index: Math.max(0, [...root.querySelectorAll(selector)].indexOf(el)) };
}

/** The control under root at this key, or null. */
export function findControl(root, { selector, index }) {
  const matches = root.querySelectorAll(selector);
  return matches[index] ?? matches[0] ?? null;
}

// The caret or selection of a text field, or null where the field has none (a number input, a button).
function selectionOf(el) {
  try {
    if (typeof el.selectionStart !== 'number') return null;
    return { start: el.selectionStart, end: el.selectionEnd, direction: el.selectionDirection };
  } catch {
    return null;
  }
}

function restore(root, key, selection) {
  const doc = root.ownerDocument;
  const now = doc.activeElement;
  // The redraw moved focus somewhere on purpose: leave it there.
  if (now && now !== doc.body && root.contains(now)) return;
  const el = findControl(root, key);
  if (!el) return;
  el.focus({ preventScroll: true });
  if (selection && selectionOf(el)) {
    try {
      el.setSelectionRange(selection.start, selection.end, selection.direction ?? 'none');
    } catch {
      // The field's kind has no caret any more.
    }
  }
}

/**
 * Remembers the control under root that has focus now. The function returned puts
 * focus back on it, found again after any redraws, when focus has since fallen to
 * the page itself (a button disabled while its call ran loses it so).
 */
export function focusReturner(root) {
  const doc = root.ownerDocument;
  const active = doc?.activeElement;
  if (!active || active === doc.body || !root.contains(active)) return () => {};
  const key = controlKey(root, active);
  return () => {
    if (doc.activeElement && doc.activeElement !== doc.body) return;
    findControl(root, key)?.focus();
  };
}

/**
 * Runs draw(), which rewrites root's markup, then puts focus back on the same
 * control in the new markup when focus was inside root before. An async draw is
 * awaited first. Returns what draw returns.
 */
export function keepFocus(root, draw) {
  const doc = root.ownerDocument;
  const active = doc?.activeElement;
  if (!active || active === doc.body || !root.contains(active)) return draw();
  const key = controlKey(root, active);
  const selection = selectionOf(active);
  const result = draw();
  if (typeof result?.then === 'function') {
    return result.then((value) => {
      restore(root, key, selection);
      return value;
    });
  }
  restore(root, key, selection);
  return result;
}
