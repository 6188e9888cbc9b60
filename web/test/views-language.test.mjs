// The views' texts in another language: plural forms picked by the count,
// figures and shares written as the language writes them, and the catalogue's
// sentence around them. English is what the views' own tests assert.
import { describe, it, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useCatalogue } from '../src/i18n.js';
import { sitesCountText, totalLabel, sitesHeadHtml } from '../src/sites-model.js';
import { funnel, ufKpis, columnHeader, journeyHtml } from '../src/views/userflow-model.js';
import { buildTip, heatmapCardHtml, paintProgress } from '../src/views/heatmap-model.js';
import { noteProblem, readNotesFile } from '../src/notes.js';

const LOCALES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'locales');
const use = (lang) => useCatalogue(lang, JSON.parse(fs.readFileSync(path.join(LOCALES, lang + '.json'), 'utf8')));
const refusal = (text) => {
  try {
    readNotesFile(text);
  } catch (err) {
    return err.message;
  }
  return null;
};
const flow = { total_sessions: 16, steps: { 1: [{ page: '/', sessions: 16 }] }, links: [{ step: 1, from: '/', to: '(exit)', count: 1 }] };

const CASES = [
  ['fr', 'one site, French singular', () => sitesCountText(1, 1, false), '1 site'],
  ['fr', 'two sites, French plural', () => sitesCountText(2, 2, false), '2 sites'],
  ['de', 'filtered count', () => sitesCountText(3, 1200, true), '3 von 1.200 Websites'],
  ['de', 'total of one site', () => totalLabel({ counted: 0, of: 1 }), 'Gesamt (0 von 1 Website)'],
  ['ja', 'total, counts reordered', () => totalLabel({ counted: 2, of: 3 }), '合計（3 サイト中 2 サイト）'],
  ['de', 'column heading, soft hyphen kept', () => /Seiten\u00adaufrufe/.test(sitesHeadHtml(null)), true],
  ['de', 'funnel step share', () => funnel([200, 113]).map((s) => [s.label, s.pct]), [['Einstieg', '100\u00a0%'], ['Schritt 2', '57\u00a0% des Einstiegs']]],
  ['de', 'exit rate with a decimal comma', () => ufKpis(flow)[3], { value: '6,3\u00a0%', label: 'Ausstiegsrate' }],
  ['fr', 'explorer column heading', () => [columnHeader(0), columnHeader(2)], ['Page d’entrée', 'Étape 3']],
  ['es', 'the plugin’s exit marker in the journey', () => journeyHtml([{ from_page: '/', to_page: '(exit)', count: 2 }]).includes('>(salida)</td>'), true],
  ['de', 'one click in a hotspot', () => buildTip({ weight: 1, x: 10, y: 20 }), '<div class="tgl-hm-tip-head">1 Klick \u00b7 (10\u00a0%, 20\u00a0%)</div>'],
  ['it', 'interactions in the canvas label', () => /aria-label="Mappa di calore dei clic di \/a: 2 interazioni in 1 punto"/.test(
    heatmapCardHtml('/a', [{ x: 1, y: 1, weight: 2 }], [])), true],
  ['fr', 'drawing progress', () => paintProgress(1, 4).text, 'Tracé des zones chaudes… 25\u00a0%'],
  ['pt-BR', 'a note too long', () => noteProblem('2025-01-02', 'x'.repeat(281)), 'Uma nota comporta no máximo 280 caracteres.'],
  ['de', 'a notes file that is not JSON', () => refusal('{'), 'Diese Datei wurde nicht importiert: Die Datei ist keine von Tallyglass exportierte Notizdatei (kein JSON).'],
  ['ja', 'a malformed note, its numbers placed', () => refusal(JSON.stringify({ kind: 'tallyglass-notes', version: 1, sites: [{ id: 'a', siteUrl: 'https://x.test', notes: [{}] }] })),
    'このファイルはインポートされませんでした：サイト 1 のメモ 1 の形式が正しくありません（ID、YYYY-MM-DD 形式の日付、1〜280 文字の本文が必要です）。'],
];

describe('the views in other languages', () => {
  afterEach(() => use('en'));
  for (const [lang, name, got, want] of CASES) {
    it(`${lang}: ${name}`, () => {
      use(lang);
      assert.deepEqual(got(), want);
    });
  }
});
