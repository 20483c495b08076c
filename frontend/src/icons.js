// The navigation's line icons: 24-unit grid, 2-unit round-capped strokes in the
// current text colour, so an entry's colour and opacity rules apply to its icon.

const svg = (body) =>
  `<svg class="icon" viewBox="0 0 24 24" width="24" height="24" fill="none" stroke="currentColor" ` +
  `stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;

export const ICONS = {
  // A check mark over a box.
  getstarted: svg('<rect x="3.5" y="3.5" width="17" height="17" rx="3"/><path d="M8 12.5l2.8 2.8L16.5 9"/>'),
  // A tray with a line rising out of it.
  import: svg('<path d="M4 14v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4"/><path d="M12 15V4"/><path d="M8 8l4-4 4 4"/>'),
  // A page with a folded corner and lines of text.
  reportcard: svg(
    '<path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z"/><path d="M14 3v5h5"/>' +
      '<path d="M9 9h2M9 13h6M9 17h6"/>',
  ),
  // Three bars of a chart standing on its axis.
  analysis: svg('<path d="M4 4v16h16"/><path d="M8 16v-4M12 16V8M16 16v-6"/>'),
  // A cog.
  settings: svg(
    '<path d="M19 10.32L21.41 10.7L21.41 13.3L19 13.68L18.14 15.76L19.57 17.73L17.73 19.57L15.76 18.14' +
      'L13.68 19L13.3 21.41L10.7 21.41L10.32 19L8.24 18.14L6.27 19.57L4.43 17.73L5.86 15.76L5 13.68' +
      'L2.59 13.3L2.59 10.7L5 10.32L5.86 8.24L4.43 6.27L6.27 4.43L8.24 5.86L10.32 5L10.7 2.59L13.3 2.59' +
      'L13.68 5L15.76 5.86L17.73 4.43L19.57 6.27L18.14 8.24Z"/><circle cx="12" cy="12" r="3"/>',
  ),
};
