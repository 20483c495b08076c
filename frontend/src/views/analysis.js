// views/analysis.js: the current term's results analysed for a class or for the
// whole school, as charts with their figures in tables beneath them (read out by
// screen readers, and printed), and a class's analysis downloaded as a PDF.

import { GenerateClassAnalysisPDF, GenerateSchoolAnalysisPDF, GetClassAnalysis, GetSchoolAnalysis } from '../bridge.js';
import {
  classAnalysisCharts,
  classFacts,
  noMarksText,
  noSchoolMarksText,
  schoolAnalysisCharts,
  schoolFacts,
} from '../analysis_data.js';
import { runBusy } from '../busy.js';
import { chartConfig, loadCharts, pageTheme } from '../charts.js';
import { focusReturner, keepFocus } from '../focus.js';
import { escapeHtml } from '../html.js';
import { noTermPanel } from '../no_term.js';
import { levelPill } from '../options.js';
import { normalizeSettings } from '../settings_record.js';
import { failStatus, GENERATING, statusLine } from '../status.js';
import { exportStatus } from './reportcard.js';

/** The picker's value for the whole school (a class always has a name). */
export const WHOLE_SCHOOL = '';

// The charts that take the card's full width; the bands share a row.
const WIDE = new Set(['subjects', 'grades', 'movers', 'classes', 'terms']);

/** The height in pixels of a chart's box: horizontal bars grow with their rows, the others keep one height. */
export function chartHeight(chart) {
  if (!chart.horizontal) return 240;
  const grouped = chart.datasets.length > 1 && !chart.stacked;
  const legend = chart.datasets.length > 1 ? 28 : 0;
  return Math.max(140, chart.labels.length * (grouped ? 36 : 26) + 40 + legend);
}

/** Per chart, whether its card takes the full width: the wide charts, and a band chart with none to pair with. */
export function wideCards(charts) {
  const wide = charts.map((chart) => WIDE.has(chart.key));
  let run = 0;
  charts.forEach((_, i) => {
    if (wide[i]) {
      run = 0;
      return;
    }
    run += 1;
    const lastOfRun = i + 1 === charts.length || wide[i + 1];
    if (lastOfRun && run % 2 === 1) wide[i] = true;
  });
  return wide;
}

/** A chart's card: its title, its sentence, the canvas (data-chart index) named by that sentence, and its table. */
export function chartCardMarkup(chart, index, wide = false) {
  const { table } = chart;
  const id = `an-chart-${escapeHtml(chart.key)}`;
  const head = table.head.map((h) => `<th scope="col">${escapeHtml(h)}</th>`).join('');
  const rows = table.rows
    .map(([first, ...cells]) => {
      const tds = cells.map((c) => `<td class="num">${escapeHtml(c)}</td>`).join('');
      return `<tr><th scope="row">${escapeHtml(first)}</th>${tds}</tr>`;
    })
    .join('');
  const width = wide ? ' an-card--wide' : '';
  const note = chart.note ? `<p class="hint an-note">${escapeHtml(chart.note)}</p>` : '';
  // The sentence shows for everyone; screen readers hear it once, as the chart's name.
  return `
    <section class="panel an-card${width}" aria-labelledby="${id}">
      <h3 id="${id}">${escapeHtml(chart.title)}</h3>
      <p class="an-alt" aria-hidden="true">${escapeHtml(chart.alt)}</p>
      <div class="an-chart" style="height: ${chartHeight(chart)}px">
        <canvas data-chart="${index}" role="img" aria-label="${escapeHtml(chart.alt)}"></canvas>
      </div>
      <div class="an-table">
        <table>
          <caption>${escapeHtml(table.caption)}</caption>
          <thead><tr>${head}</tr></thead>
          <tbody>${rows}</tbody>
        </table>
      </div>
      ${note}
    </section>`;
}

/** The header's figures, each a label over its value with a detail beneath. */
export function factsMarkup(facts) {
  const items = facts
    .map(
      ({ label, value, detail }) =>
        `<div class="an-fact"><dt>${escapeHtml(label)}</dt><dd><span class="an-value">${escapeHtml(value)}</span>` +
        `${detail ? `<span class="an-detail">${escapeHtml(detail)}</span>` : ''}</dd></div>`,
    )
    .join('');
  return `<dl class="an-facts">${items}</dl>`;
}

export class AnalysisView {
  /** root: the element to draw into; context: the school context. */
  constructor(root, { context }) {
    this.root = root;
    this.context = context;
    this.settings = normalizeSettings(null);
    this.term = null;
    this.selected = WHOLE_SCHOOL;
    // The ClassAnalysis or SchoolAnalysis of the choice, with its charts.
    this.data = null;
    this.charts = [];
    this.error = null;
    this.chartError = null;
    this.exportStatus = null;
    this.exporting = false;
    // Counts loads, so a slow answer for a choice no longer made is dropped.
    this.request = 0;
    this.Chart = null;
    this.drawn = [];
    this.left = false;
  }

  async mount() {
    this.settings = this.context.settings;
    this.term = this.context.term;
    this.selected = this.settings.Classes[0]?.Name ?? WHOLE_SCHOOL;
    if (this.term) await Promise.all([this.load(), this.prepareCharts()]);
    this.render();
  }

  // Chart.js arrives once per page; without it the tables still tell everything.
  async prepareCharts() {
    try {
      this.Chart = await loadCharts();
    } catch (err) {
      this.chartError = failStatus('draw the charts', err).text;
    }
  }

  // Reads the analysis of the choice; answers false when a later choice has overtaken it.
  async load() {
    const request = ++this.request;
    const name = this.selected;
    let data = null;
    let error = null;
    try {
      data = name === WHOLE_SCHOOL ? await GetSchoolAnalysis() : await GetClassAnalysis(name);
    } catch (err) {
      error = failStatus('load the analysis', err).text;
    }
    if (request !== this.request) return false;
    globalThis.performance?.mark?.('ruro-analysis-data');
    this.data = data;
    this.error = error;
    this.charts = !data ? [] : name === WHOLE_SCHOOL ? schoolAnalysisCharts(data) : classAnalysisCharts(data);
    return true;
  }

  async choose(name) {
    this.selected = name;
    this.exportStatus = null;
    if (await this.load()) this.render();
  }

  async download() {
    const name = this.selected;
    const generate = name === WHOLE_SCHOOL ? () => GenerateSchoolAnalysisPDF() : () => GenerateClassAnalysisPDF(name);
    // The button is disabled while the export runs; the keyboard goes on from it afterwards.
    const refocus = focusReturner(this.root);
    const done = await runBusy(this, 'exporting', {
      start: () => this.render(),
      work: () => exportStatus(generate),
      fail: (err) => failStatus('generate', err),
      // A class chosen meanwhile is not told of another class's document.
      show: (status) => {
        if (this.selected === name) this.exportStatus = status;
      },
    });
    if (!done) return;
    this.render();
    refocus();
  }

  /** Called by the shell as another view replaces this one: the charts let go of the page. */
  leave() {
    this.left = true;
    this.destroyCharts();
  }

  destroyCharts() {
    for (const chart of this.drawn) chart.destroy();
    this.drawn = [];
  }

  render() {
    this.destroyCharts();
    // A view left while it loaded draws nothing: its successor owns the page.
    if (this.left) return;
    keepFocus(this.root, () => this.draw());
    this.drawCharts();
  }

  drawCharts() {
    if (!this.Chart || !this.root.isConnected) return;
    const theme = pageTheme(this.root.ownerDocument);
    for (const canvas of this.root.querySelectorAll('canvas[data-chart]')) {
      this.drawn.push(new this.Chart(canvas, chartConfig(this.charts[Number(canvas.dataset.chart)], theme)));
    }
    globalThis.performance?.mark?.('ruro-analysis-drawn');
  }

  // The heading and figures above the charts, or the plain sentence of a choice without marks.
  summary() {
    const data = this.data;
    if (!data) return '';
    const school = this.selected === WHOLE_SCHOOL;
    if (!(data.Learners > 0)) {
      const termKey = data.Term?.Key || this.term.Key;
      const text = school ? noSchoolMarksText(termKey) : noMarksText(this.selected, termKey);
      return `<section class="panel"><p class="note an-empty">${escapeHtml(text)}</p></section>`;
    }
    const heading = `${school ? 'Whole school' : data.Class} · ${data.Term?.Key ?? ''}`;
    const graded = school ? '' : `<p class="hint">Grades by ${escapeHtml(data.GradingSystem)}.</p>`;
    return `
      <section class="panel an-summary">
        <h2>${escapeHtml(heading)}</h2>
        ${graded}
        ${factsMarkup(school ? schoolFacts(data) : classFacts(data))}
      </section>`;
  }

  draw() {
    if (!this.term) {
      this.root.innerHTML = noTermPanel('The analysis needs a current term.');
      return;
    }

    const school = this.selected === WHOLE_SCHOOL;
    const chosenClass = this.settings.Classes.find((c) => c.Name === this.selected);
    const options = this.settings.Classes.map((c) => {
      const selected = c.Name === this.selected ? ' selected' : '';
      return `<option value="${escapeHtml(c.Name)}"${selected}>${escapeHtml(c.Name)}</option>`;
    }).join('');
    const schoolOption = `<option value="${WHOLE_SCHOOL}"${school ? ' selected' : ''}>Whole school</option>`;
    const canDownload = this.data?.Learners > 0 && !this.exporting;
    const exports = `<div class="actions">
          <button type="button" class="primary" id="an-download"${canDownload ? '' : ' disabled'}>${this.exporting ? GENERATING : 'Download Analysis (PDF)'}</button>
        </div>
        ${statusLine(this.exportStatus)}`;
    const wide = wideCards(this.charts);
    const notes = [this.error, this.chartError].filter(Boolean).map((text) => `<p class="note error">${escapeHtml(text)}</p>`);

    this.root.innerHTML = `
      <section class="panel an-picker">
        <h2>Results Analysis</h2>
        <p class="hint">How the current term's results came out, for one class or the whole school. Each chart has its figures in a table beneath it.</p>
        <div class="field-grid">
          <div>
            <label for="an-class">Class</label>
            <div class="select-with-pill"><select id="an-class">${options}${schoolOption}</select>${levelPill(chosenClass?.Level ?? '')}</div>
          </div>
        </div>
        ${exports}
      </section>
      ${notes.join('')}
      ${this.summary()}
      <div class="an-charts">${this.charts.map((chart, i) => chartCardMarkup(chart, i, wide[i])).join('')}</div>`;

    this.root.querySelector('#an-class').addEventListener('change', (e) => this.choose(e.target.value));
    this.root.querySelector('#an-download')?.addEventListener('click', () => this.download());
  }
}
