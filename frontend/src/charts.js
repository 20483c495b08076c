// Charts: Chart.js, loaded only when a view first needs it (the rest of the page
// never pays for its 200 kB), with the page's look as its defaults, and the
// Chart.js configuration of a chart as analysis_data.js describes it. Importing
// it touches no DOM; loadCharts does.

const CHART_SCRIPT = 'assets/chart.umd.min.js';

/** The page's colours the charts use, as the stylesheet sets them (these are its values). */
export const DEFAULT_THEME = {
  text: '#16213a',
  muted: '#5e6b85',
  border: '#dee4ee',
  brand: '#2e5ce6',
  previous: '#a9b9e4',
  positive: '#1a8455',
  danger: '#c23838',
  font: '"Segoe UI", system-ui, -apple-system, Roboto, "Helvetica Neue", Arial, sans-serif',
};

// Best grade to worst: green through a light green and amber to red (straight from green to amber is muddy).
const GRADE_STOPS = [
  [26, 132, 85],
  [122, 184, 92],
  [230, 176, 50],
  [194, 56, 56],
];
const NO_GRADE = '#b8c0cf';

/** count colours from the best grade's green to the worst's red (one count gets the green). */
export function gradedColours(count) {
  return Array.from({ length: count }, (_, i) => {
    const at = count > 1 ? (i / (count - 1)) * (GRADE_STOPS.length - 1) : 0;
    const from = Math.min(Math.floor(at), GRADE_STOPS.length - 2);
    const t = at - from;
    const rgb = GRADE_STOPS[from].map((c, k) => Math.round(c + (GRADE_STOPS[from + 1][k] - c) * t));
    return `rgb(${rgb.join(', ')})`;
  });
}

// Each dataset's fill: the term's figures in the brand colour and last term's paler;
// grades from green to red ("No grade" grey); a change green when up, red when down.
function colours(chart, theme) {
  if (chart.tone === 'graded') {
    const graded = gradedColours(chart.datasets.filter((d) => d.label !== 'No grade').length);
    let next = 0;
    return chart.datasets.map((d) => (d.label === 'No grade' ? NO_GRADE : graded[next++]));
  }
  if (chart.tone === 'sign') {
    return chart.datasets.map((d) => d.data.map((v) => (v < 0 ? theme.danger : theme.positive)));
  }
  return chart.datasets.map((_, i) => (i === 0 ? theme.brand : theme.previous));
}

/** The Chart.js configuration ({ type, data, options }) of a chart described by analysis_data.js. */
export function chartConfig(chart, theme = DEFAULT_THEME) {
  const fills = colours(chart, theme);
  const line = chart.type === 'line';
  const datasets = chart.datasets.map((d, i) => ({
    label: d.label,
    data: d.data,
    backgroundColor: fills[i],
    borderColor: line ? fills[i] : 'transparent',
    borderWidth: line ? 2 : 0,
    pointRadius: line ? 4 : undefined,
    maxBarThickness: 28,
  }));
  const unit = chart.unit ?? '';
  const valueAxis = {
    beginAtZero: true,
    stacked: chart.stacked,
    grid: { color: theme.border },
    border: { display: false },
    ticks: { precision: 0, callback: (value) => `${value}${unit}` },
  };
  if (chart.max !== null && chart.max !== undefined) valueAxis.max = chart.max;
  const categoryAxis = { stacked: chart.stacked, grid: { display: false }, ticks: { autoSkip: false } };
  return {
    type: chart.type,
    data: { labels: chart.labels, datasets },
    options: {
      indexAxis: chart.horizontal ? 'y' : 'x',
      scales: chart.horizontal ? { x: valueAxis, y: categoryAxis } : { x: categoryAxis, y: valueAxis },
      plugins: {
        legend: { display: datasets.length > 1, position: 'bottom', labels: { boxWidth: 12, boxHeight: 12 } },
        tooltip: {
          callbacks: { label: (item) => `${item.dataset.label}: ${item.formattedValue}${unit}` },
        },
      },
    },
  };
}

// The stylesheet's value of a custom property, else the fallback.
function cssColour(style, name, fallback) {
  return style?.getPropertyValue(name).trim() || fallback;
}

/** The theme as the page's stylesheet has it now. */
export function pageTheme(doc = document) {
  const style = doc.defaultView?.getComputedStyle(doc.documentElement);
  return {
    ...DEFAULT_THEME,
    text: cssColour(style, '--text', DEFAULT_THEME.text),
    muted: cssColour(style, '--muted', DEFAULT_THEME.muted),
    border: cssColour(style, '--border', DEFAULT_THEME.border),
    brand: cssColour(style, '--brand', DEFAULT_THEME.brand),
    positive: cssColour(style, '--positive', DEFAULT_THEME.positive),
    danger: cssColour(style, '--danger', DEFAULT_THEME.danger),
  };
}

// Every chart: drawn at once (no animation), sized by its box, in the page's font and colours.
function applyDefaults(Chart, theme) {
  Chart.defaults.animation = false;
  Chart.defaults.responsive = true;
  Chart.defaults.maintainAspectRatio = false;
  Chart.defaults.font.family = theme.font;
  Chart.defaults.font.size = 12;
  Chart.defaults.color = theme.muted;
  Chart.defaults.borderColor = theme.border;
  return Chart;
}

let loading = null;

/**
 * Resolves with Chart.js (window.Chart), adding its script to the page the first
 * time; a failed load rejects, and the next call tries again.
 */
export function loadCharts(doc = document) {
  loading ??= new Promise((resolve, reject) => {
    const win = doc.defaultView;
    if (win.Chart) {
      resolve(applyDefaults(win.Chart, pageTheme(doc)));
      return;
    }
    const script = doc.createElement('script');
    script.src = CHART_SCRIPT;
    script.addEventListener('load', () => resolve(applyDefaults(win.Chart, pageTheme(doc))), { once: true });
    script.addEventListener(
      'error',
      () => {
        script.remove();
        loading = null;
        reject(new Error('the charts could not be loaded'));
      },
      { once: true },
    );
    doc.head.append(script);
  });
  return loading;
}
