// Chart.js configurations and the chart registry (state.charts, a Map: canvas
// id → live chart). Configurations come from pure builders so they can be checked
// without a canvas; the draw functions only resolve the canvas and register.
import { state } from './state.js';

export const PALETTE = [
  '#4a90b8', // primary calm blue (also the app accent)
  '#6aaed6', // lighter blue
  '#8ec6e0', // soft sky
  '#2e6f8e', // deeper slate-blue
  '#a8c8d8', // pale steel
  '#3a7fa0', // mid blue
  '#b5d5e5', // lightest
  '#537b8e', // blue-grey
  '#7ba8be', // muted teal-blue
  '#c5dce8', // near-white blue
  '#1d5570', // dark anchor
  '#92b8cc', // grey-blue
];

// Per-value colour lists stop at twelve; Chart.js repeats them cyclically.
function paletteFor(count, alpha) {
  return PALETTE.slice(0, Math.min(count, PALETTE.length)).map((c) => c + alpha);
}

export function lineConfig(labels, datasets) {
  return {
    type: 'line',
    data: {
      labels,
      datasets: datasets.map((ds, i) => ({
        label: ds.label,
        data: ds.data,
        borderColor: PALETTE[i % PALETTE.length],
        backgroundColor: PALETTE[i % PALETTE.length] + '33',
        fill: true,
        tension: 0.3,
        pointRadius: 2,
      })),
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      plugins: {
        legend: { display: datasets.length > 1 },
        tooltip: { mode: 'index', intersect: false },
      },
      scales: { y: { beginAtZero: true, ticks: { precision: 0 } } },
    },
  };
}

export function barConfig(labels, values, label, horizontal) {
  return {
    type: 'bar',
    data: {
      labels,
      datasets: [{
        label: label || 'Count',
        data: values,
        backgroundColor: paletteFor(values.length, 'cc'),
        borderColor: paletteFor(values.length, ''),
        borderWidth: 1,
      }],
    },
    options: {
      indexAxis: horizontal ? 'y' : 'x',
      responsive: true,
      maintainAspectRatio: false,
      plugins: { legend: { display: false } },
      scales: {
        x: { beginAtZero: true, ticks: { precision: 0 } },
        y: { ticks: { font: { size: 11 } } },
      },
    },
  };
}

export function doughnutConfig(labels, values) {
  return {
    type: 'doughnut',
    data: {
      labels,
      datasets: [{
        data: values,
        backgroundColor: paletteFor(values.length, 'dd'),
        borderColor: '#fff',
        borderWidth: 2,
      }],
    },
    options: {
      responsive: true,
      maintainAspectRatio: false,
      plugins: { legend: { position: 'bottom', labels: { boxWidth: 12, font: { size: 11 } } } },
    },
  };
}

// The registry is a Map from canvas id to live chart; it is created again
// when a state record arrives without one.
function registry() {
  if (!(state.charts instanceof Map)) state.charts = new Map();
  return state.charts;
}

export function registeredChart(id) {
  return registry().get(id);
}

export function registerChart(id, chart) {
  registry().set(id, chart);
}

export function unregisterChart(id) {
  registry().delete(id);
}

// Destroys every live chart (a redraw, a site switch, sign-out) and empties the registry.
export function destroyCharts() {
  const reg = registry();
  for (const chart of reg.values()) {
    try { chart.destroy(); } catch { /* keep destroying the rest */ }
  }
  reg.clear();
}

export function resolveCanvas(id) {
  const canvas = document.getElementById(id);
  if (!canvas) return null;
  const old = registeredChart(id);
  if (old) {
    try { old.destroy(); } catch { /* a broken chart must not block its replacement */ }
    unregisterChart(id);
  }
  return canvas;
}

function draw(id, config) {
  const canvas = resolveCanvas(id);
  const ChartCtor = globalThis.Chart;
  if (!canvas || typeof ChartCtor !== 'function') return;
  registerChart(id, new ChartCtor(canvas, config));
}

export function drawLine(id, labels, datasets) {
  draw(id, lineConfig(labels, datasets));
}

export function drawBar(id, labels, values, label, horizontal) {
  draw(id, barConfig(labels, values, label, horizontal));
}

export function drawDoughnut(id, labels, values) {
  draw(id, doughnutConfig(labels, values));
}
