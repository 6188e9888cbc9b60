#!/usr/bin/env node
// Checking an AI answer against a large digest (not pass/fail): 5,000
// numeric fields, as one record and as list rows, with an answer of a few
// dozen figures and a chart. The check must stay in proportion to the digest,
// so a site that sends a lot cannot block the page. Then a hostile provider's
// answer of 780 kB (fences that never close, code and dates between figures,
// list lines) through everything an answer goes through before it shows: the
// check, the marks, the chart blocks and the markdown.
import { performance } from 'node:perf_hooks';
import { verifyAnswer, markFigures } from '../web/src/ai/sources.js';
import { extractChartBlocks } from '../web/src/ai/messages.js';
import { parseAiMarkdown } from '../web/src/ai/markdown.js';

function median(xs) {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.floor(s.length / 2)];
}

// n numeric fields: half in one record, half as rows of twenty lists.
function bigDigest(n) {
  const record = {};
  for (let i = 0; i < n / 2; i++) record['field_' + i] = 1000 + i * 7;
  const lists = {};
  for (let l = 0; l < 20; l++) {
    lists['list_' + l] = Array.from({ length: n / 40 }, (_, i) => ({ page: `/l${l}/p${i}`, views: 3 * i + l }));
  }
  return { overview: record, behavior: lists };
}

const ANSWER = Array.from({ length: 40 }, (_, i) => `Page ${i}: **${(1000 + i * 7).toLocaleString('en-US')}** views, ${i * 3 + 0.5}% more, ${i}m ${i}s.`)
  .join('\n') + '\n```chart\n{"type":"bar","labels":["a","b"],"datasets":[{"label":"Views","data":[1007,424242]}]}\n```';
const CHARTS = [{ type: 'bar', labels: ['a', 'b'], datasets: [{ label: 'Views', data: [1007, 424242] }] }];

function measure(n, runs) {
  const digest = bigDigest(n);
  verifyAnswer(ANSWER, CHARTS, digest, ''); // warm-up
  const times = [];
  for (let i = 0; i < runs; i++) {
    const t0 = performance.now();
    verifyAnswer(ANSWER, CHARTS, digest, '');
    times.push(performance.now() - t0);
  }
  return median(times);
}

const small = measure(500, 15);
const large = measure(5000, 15);
console.log(`answer check, 500 fields:    ${small.toFixed(1)} ms (median of 15)`);
console.log(`answer check, 5,000 fields:  ${large.toFixed(1)} ms (median of 15; ratio to 500 fields ${(large / small).toFixed(1)}; at most 10 for a check linear in the fields)`);

const HOSTILE_CHARS = 780000;
const HOSTILE_PARTS = ['```chart\nx', '`a` 12 ', '2025-03-01 12 ', '1. /p 7\n', '```x'];

// One hostile answer per part, each the part repeated to HOSTILE_CHARS.
function hostileAnswers() {
  return HOSTILE_PARTS.map((part) => part.repeat(Math.ceil(HOSTILE_CHARS / part.length)).slice(0, HOSTILE_CHARS));
}

function showAnswer(text, digest) {
  const { charts, text: rest } = extractChartBlocks(text);
  const marks = verifyAnswer(text, charts, digest, '');
  markFigures(text, marks.text);
  parseAiMarkdown(rest);
}

const digest = bigDigest(500);
for (const [i, text] of hostileAnswers().entries()) {
  const t0 = performance.now();
  showAnswer(text, digest);
  const ms = performance.now() - t0;
  console.log(`hostile answer of 780 kB, ${JSON.stringify(HOSTILE_PARTS[i])} repeated: ${ms.toFixed(0)} ms`);
}
