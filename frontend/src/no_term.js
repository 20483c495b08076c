// The panel a view shows instead of its own while no term is current: what needs
// one, and the steps to set it up on the Settings screen. No DOM use, so node can test it.

/**
 * The "Set up a term" panel. needs: the sentence saying what needs a current term;
 * className: a class of the panel's own besides "panel"; example: what to type,
 * said after "create one"; comeBack: the panel asks the user to return afterwards.
 */
export function noTermPanel(needs, { className = '', example = '', comeBack = false } = {}) {
  const steps =
    `Go to the <strong>Settings</strong> tab, scroll to <strong>Terms</strong>, create one${example}, ` +
    `then click <strong>Make current</strong>${comeBack ? ' on it. Come back here afterwards.' : '.'}`;
  return `
    <section class="panel${className ? ` ${className}` : ''}">
      <h2>Set up a term to get started</h2>
      <p class="hint">${needs} ${steps}</p>
    </section>`;
}
