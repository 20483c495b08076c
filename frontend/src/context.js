// The school context: the settings and the current term every view starts from.
// The shell reads it afresh as each view is shown; the Settings view tells it what
// it stored or switched to, and whoever subscribed (the sidebar) follows those
// changes. A read alone tells no one: the sidebar keeps what start-up showed until
// the page itself changes the school. Importing it touches no DOM.

import { CurrentTerm, GetSettings } from './bridge.js';
import { normalizeSettings } from './settings_record.js';

export class SchoolContext {
  /** read: the two reads it makes, the bridge's by default (tests give their own). */
  constructor(read = { GetSettings, CurrentTerm }) {
    this.read = read;
    // Normalized (settings_record.js), so a view walks the lists without checks.
    this.settings = normalizeSettings(null);
    // The current Term, or null while none is set.
    this.term = null;
    this.listeners = new Set();
    // Counts reads, so an answer that arrives after a later read was asked for is dropped.
    this.reads = 0;
  }

  /** Reads the settings and the current term afresh. Rejects with the read's error, the values kept as they were. */
  async load() {
    const read = ++this.reads;
    const [settings, term] = await Promise.all([this.read.GetSettings(), this.read.CurrentTerm()]);
    if (read !== this.reads) return this;
    this.settings = normalizeSettings(settings);
    this.term = term ?? null;
    return this;
  }

  /** After a save: these settings are what the school has now (a copy is kept); subscribers are told. */
  saved(settings) {
    this.settings = normalizeSettings(structuredClone(settings));
    this.notify();
  }

  /** After a switch: term (a Term, or at least its Key) is the current term now; subscribers are told. */
  termChanged(term) {
    this.term = term;
    this.notify();
  }

  /** Calls listener(context) after each save or switch; returns a function that stops it. */
  subscribe(listener) {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  notify() {
    for (const listener of this.listeners) listener(this);
  }
}
