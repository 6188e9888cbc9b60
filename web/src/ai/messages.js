// One chat message on screen: avatar, bubble, formatted text, inline charts
// and, under a new answer, the Copy and Read buttons.
import { PALETTE, resolveCanvas, registerChart, describeChart, chartLibrary } from '../charts.js';
import { parseAiMarkdown, chartBlocks, replaceBlocks } from './markdown.js';
import { t } from '../i18n.js';
import { cutAnswer, cutLine } from './provider-answer.js';
import {
  readSources, markFigures, unverifiedSpans, unverifiedLine, chartNote, sourcesMarkup, uncheckedLine,
} from './sources.js';

const CHART_DRAW_DELAY_MS = 50;
const COPIED_MS = 1500;

// Splits an answer into its chart blocks (parsed; blocks whose JSON does not
// parse into an object are dropped) and the text around them, trimmed.
export function extractChartBlocks(text) {
  const source = String(text ?? '');
  const blocks = chartBlocks(source);
  const charts = [];
  for (const [, , from, to] of blocks) {
    try {
      const block = JSON.parse(source.slice(from, to));
      if (block && typeof block === 'object' && !Array.isArray(block)) charts.push(block);
    } catch {
      // A broken block is left out; the rest of the answer still shows.
    }
  }
  return { charts, text: replaceBlocks(source, blocks, () => '').trim() };
}

// The answer with each chart block replaced, for the clipboard and for reading aloud.
export function replaceChartBlocks(text, replacement) {
  const source = String(text ?? '');
  return replaceBlocks(source, chartBlocks(source), () => replacement).trim();
}

// The chart configuration for one chart block of an answer.
export function aiChartConfig(block) {
  const type = block.type === 'line' || block.type === 'doughnut' ? block.type : 'bar';
  const isLine = type === 'line';
  const datasets = (Array.isArray(block.datasets) ? block.datasets : []).map((raw, i) => {
    const ds = raw && typeof raw === 'object' ? raw : {};
    const colour = PALETTE[i % PALETTE.length];
    const data = ds.data || [];
    const out = {
      label: ds.label || '',
      data,
      backgroundColor: colour + (isLine ? '33' : 'cc'),
      borderColor: colour,
      borderWidth: 1,
    };
    // A doughnut's slices are told apart by colour alone: one palette colour each.
    if (type === 'doughnut') {
      const slices = Array.isArray(data) ? data : [];
      out.backgroundColor = slices.map((_, j) => PALETTE[j % PALETTE.length] + 'cc');
      out.borderColor = '#fff';
    }
    if (isLine) Object.assign(out, { fill: true, tension: 0.3, pointRadius: 3, pointBackgroundColor: colour });
    return out;
  });
  const options = {
    responsive: true,
    maintainAspectRatio: false,
    plugins: {
      legend: {
        display: type === 'doughnut' || datasets.length > 1,
        position: 'bottom',
        labels: { boxWidth: 10, font: { size: 11 }, padding: 10 },
      },
      tooltip: {
        mode: 'index',
        intersect: false,
        backgroundColor: 'rgba(0,0,0,0.8)',
        padding: 8,
        titleFont: { size: 12 },
        bodyFont: { size: 11 },
      },
    },
    animation: { duration: 600 },
  };
  if (type !== 'doughnut') {
    options.scales = {
      y: { beginAtZero: true, ticks: { precision: 0, font: { size: 11 } }, grid: { color: '#f0f0f0' } },
      x: { ticks: { font: { size: 11 }, maxRotation: 45 }, grid: { display: false } },
    };
  }
  return { type, data: { labels: Array.isArray(block.labels) ? block.labels : [], datasets }, options };
}

function chartCanvasId(index) {
  return 'c-ai-' + Date.now() + '-' + index + '-' + Math.random().toString(36).slice(2, 6).padEnd(4, '0');
}

// Draws later, once the row is in the document; a canvas that has gone by
// then (the view was redrawn or cleared) is left alone.
function scheduleChart(id, block) {
  setTimeout(async () => {
    const ChartLib = await chartLibrary();
    if (!ChartLib) return;
    const canvas = resolveCanvas(id);
    if (!canvas) return;
    const config = aiChartConfig(block);
    registerChart(id, new ChartLib(canvas, config));
    describeChart(canvas, config);
  }, CHART_DRAW_DELAY_MS);
}

function actionButton(label) {
  const btn = document.createElement('button');
  btn.type = 'button';
  btn.className = 'tgl-ai-msg-action';
  btn.textContent = label;
  return btn;
}

function addAnswerActions(bubble, text) {
  const bar = document.createElement('div');
  bar.className = 'tgl-ai-msg-actions';
  const copy = actionButton(t('ai.message.copy'));
  copy.addEventListener('click', () => {
    const clip = navigator.clipboard;
    if (!clip || !clip.writeText) return;
    clip.writeText(replaceChartBlocks(text, t('ai.message.chartCopied'))).then(() => {
      copy.textContent = t('ai.message.copied');
      setTimeout(() => { copy.textContent = t('ai.message.copy'); }, COPIED_MS);
    }, () => {});
  });
  const read = actionButton('\u{1F50A} ' + t('ai.message.read'));
  read.addEventListener('click', () => {
    document.dispatchEvent(new CustomEvent('tgl-speak-text', {
      detail: { text: replaceChartBlocks(text, t('ai.message.chartSpoken')) },
    }));
  });
  bar.append(copy, read);
  bubble.appendChild(bar);
}

function note(className, text) {
  const el = document.createElement('p');
  el.className = className;
  el.textContent = text;
  return el;
}

// sources: what the answer was built from (see sources.js); with them the
// figures not found in the data are marked and the disclosure is added.
// cut: the provider's answer was longer than an answer may hold. A text
// longer than that (stored before the ceiling was kept) is cut here too.
export function addAiMessage(role, sent, fromHistory, sources = null, cut = false) {
  const list = document.getElementById('tgl-ai-messages');
  if (!list) return;
  const { text, cut: cutNow } = cutAnswer(sent);
  const wasCut = cut === true || cutNow;
  const isUser = role === 'user';

  const row = document.createElement('div');
  row.className = 'tgl-ai-msg' + (isUser ? ' tgl-ai-msg--user' : '');
  const avatar = document.createElement('div');
  avatar.className = 'tgl-ai-avatar' + (isUser ? ' tgl-ai-avatar--user' : '');
  avatar.textContent = isUser ? t('ai.message.you') : '\u{1F916}';
  const bubble = document.createElement('div');
  bubble.className = 'tgl-ai-bubble' + (isUser ? ' tgl-ai-bubble--user' : '');

  const checked = role === 'ai' ? readSources(sources) : null;
  const marked = checked ? markFigures(text, checked.unverified.text, checked.numbers) : { text, count: 0 };
  const { charts, text: rest } = extractChartBlocks(marked.text);
  const content = document.createElement('div');
  content.className = 'tgl-ai-msg-text';
  content.innerHTML = checked ? unverifiedSpans(parseAiMarkdown(rest)) : parseAiMarkdown(rest);
  bubble.appendChild(content);

  let unverified = marked.count;
  charts.forEach((block, i) => {
    const box = document.createElement('div');
    box.className = 'tgl-ai-chart';
    const canvas = document.createElement('canvas');
    canvas.id = chartCanvasId(i);
    box.appendChild(canvas);
    bubble.appendChild(box);
    scheduleChart(canvas.id, block);
    const off = checked ? checked.unverified.charts.filter(([c]) => c === i).length : 0;
    if (off > 0) {
      unverified += off;
      bubble.appendChild(note('tgl-ai-unverified-note', chartNote(off)));
    }
  });

  if (wasCut && role === 'ai') bubble.appendChild(note('tgl-ai-cut-note', cutLine()));
  if (checked) {
    if (checked.unchecked) bubble.appendChild(note('tgl-ai-unchecked-note', uncheckedLine()));
    else if (unverified > 0) bubble.appendChild(note('tgl-ai-unverified-count', unverifiedLine(unverified)));
    const details = document.createElement('details');
    details.className = 'tgl-ai-sources';
    details.innerHTML = sourcesMarkup(checked);
    bubble.appendChild(details);
  }

  if (role === 'ai' && !fromHistory) addAnswerActions(bubble, text);

  row.append(avatar, bubble);
  list.appendChild(row);
  const fromEnd = list.scrollHeight - list.scrollTop - list.clientHeight;
  if (role === 'ai' && !fromHistory) {
    // A new answer is read from its start: its top goes to the top of the
    // list (or as far as the list scrolls), never its end into view.
    list.scrollTop += row.getBoundingClientRect().top - list.getBoundingClientRect().top;
  } else if (fromEnd < 100 || !fromHistory) {
    list.scrollTop = list.scrollHeight;
  }
}
