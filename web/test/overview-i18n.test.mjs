// The overview, its comparisons, the projection, the table views and the
// report in German and Japanese: the catalogue's words with the figures and
// days as the language writes them (the English forms are the other tests').
import { describe, it, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useCatalogue } from '../src/i18n.js';
import { figureDelta, windowText, comparedLine, comparedLabel, chanceExplains, tileDelta } from '../src/compare-model.js';
import { projectionText, projectionTitle } from '../src/projection.js';
import { periodText, staleSentence, reportNotice } from '../src/report-model.js';
import { TABLE_VIEWS, resultsOf, filterBarHtml, initialFilters } from '../src/tables-model.js';
import { cutNote } from '../src/answers.js';
import { chartSummary } from '../src/charts.js';
import { OVERVIEW_TILES, siteErrorText } from '../src/figures.js';

const LOCALES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'locales');
const use = (lang) => useCatalogue(lang, JSON.parse(fs.readFileSync(path.join(LOCALES, lang + '.json'), 'utf8')));

afterEach(() => use('en'));

const PLAN = { basis: { from: '2025-03-09', to: '2025-03-14' }, compared: { from: '2024-12-03', to: '2025-01-01' }, partial: true };
const SHOWN = { from: '2025-03-09', to: '2025-03-15' };
const PROJECTION = {
  total: 2213, half: 190, soFar: 995, completeDays: 14, leftDays: 17, pace: 0.951, spread: 0.23,
  history: { from: '2025-01-04', to: '2025-02-28' },
};

describe('the overview in German and Japanese', () => {
  it('changes, windows, the compared line and the chance test', () => {
    // what | German | Japanese
    const cases = [
      ['a count up', () => figureDelta(1123, 1000).text, '+12,3\u00a0%', '+12.3%'],
      ['a rate down', () => figureDelta(40, 41.5, { kind: 'rate' }).text, '-1,5 Pp.', '-1.5ポイント'],
      ['a count from nothing', () => figureDelta(5, 0).text, 'neu', '新規'],
      ['a window of another year', () => windowText(PLAN.compared, { from: '2025-03-01', to: '2025-03-31' }),
        '3. Dez. – 1. Jan.', '12月3日 – 1月1日'],
      ['a window a year before, in one year', () => windowText({ from: '2025-12-01', to: '2025-12-02' }, { from: '2026-12-01', to: '2026-12-02' }),
        '1. Dez. – 2. Dez. 2025', '2025年12月1日 – 12月2日'],
      ['a window a year before, across a year end', () => windowText({ from: '2024-12-20', to: '2025-01-05' }, { from: '2025-12-20', to: '2026-01-05' }),
        '20. Dez. 2024 – 5. Jan. 2025', '2024年12月20日 – 2025年1月5日'],
      ['the line under the tiles', () => comparedLine(PLAN, SHOWN),
        'ggü. 3. Dez. – 1. Jan. (nur volle Tage; der angebrochene heutige Tag bleibt außen vor)',
        '12月3日 – 1月1日 と比較（完了した日のみ。本日途中までの分は除外）'],
      ['the compared line on the chart', () => comparedLabel('year', PLAN, SHOWN),
        'Gleiche Tage im Vorjahr (3. Dez. – 1. Jan.)', '前年の同じ日付（12月3日 – 1月1日）'],
      ['the rate test', () => chanceExplains('rate', 46.3, 51.7, 2160, 2070).why,
        'Zwei-Anteile-Test auf 2.160 und 2.070 Sitzungen, z = 3,51 (1,96 nötig)',
        '2,160 と 2,070 セッションでの2標本比率検定、z = 3.51（1.96 以上で有意）'],
      ['a change chance explains', () => tileDelta(OVERVIEW_TILES[0], { pageviews: 100, daily: [] },
        { pageviews: 90, daily: [] }, { ...PLAN, partial: false }, SHOWN).title,
        'Keine klare Änderung (+11,1\u00a0%): Zufall allein erklärt sie, eine Differenz von 10 gegenüber ±28 ' +
        '(das Doppelte der Quadratwurzel aus der Summe beider Zählungen). Verglichen mit 3. Dez. – 1. Jan.: 90',
        '明確な変化なし（+11.1%）：偶然で説明できる範囲です。差は 10、許容範囲は ±28（2つのカウントの合計の平方根の2倍）。' +
        '12月3日 – 1月1日 との比較：90'],
      ['a time, which no test judges', () => tileDelta(OVERVIEW_TILES[2], { avg_time: 100, daily: [] },
        { avg_time: 90, daily: [] }, { ...PLAN, partial: false }, SHOWN).title,
        'Verglichen mit 3. Dez. – 1. Jan.: 1 Min. 30 s', '12月3日 – 1月1日 との比較：1分30秒'],
    ];
    for (const [lang, column] of [['de', 2], ['ja', 3]]) {
      use(lang);
      for (const c of cases) assert.equal(c[1](), c[column], `${lang}: ${c[0]}`);
    }
  });

  it('the projection and how it was made', () => {
    use('de');
    assert.equal(projectionText(PROJECTION), 'Voraussichtlich etwa 2.200 ± 200');
    assert.match(projectionTitle(PROJECTION), /^Eine Hochrechnung, keine Zählung: 995 an den 14 vollen Tagen bisher, dazu die 17 verbleibenden Tage \(heute eingeschlossen\) aus denselben Wochentagen von 4\. Jan\. – 28\. Feb\. im Tempo dieses Monats \(×0,95 /);
    assert.match(projectionTitle({ ...PROJECTION, completeDays: 1, soFar: 70, leftDays: 1 }),
      /^Eine Hochrechnung, keine Zählung: 70 an 1 vollen Tag bisher, dazu den 1 verbleibenden Tag \(heute/);
    use('ja');
    assert.equal(projectionText(PROJECTION), '月末見込み 約2,200 ± 200');
    assert.match(projectionTitle(PROJECTION), /^カウントではなく予測です：これまでの完了した 14 日間で 995。残り 17 日/);
  });

  it('the table views: filters, the share, the empty text and the cut note', () => {
    use('de');
    const bar = filterBarHtml(TABLE_VIEWS.pages, initialFilters(TABLE_VIEWS.pages), { pages: ['/a'], browsers: [], os: [] }, null);
    assert.match(bar, /<select id="tgl-f-path" aria-label="Seite"><option value="">Alle Seiten<\/option>/);
    assert.match(bar, /<span class="tgl-sort-label">Sortieren:<\/span>.*<option value="views" selected>Aufrufe<\/option>.*↓ Absteigend/);
    assert.match(bar, />Filtern<\/button>.*hidden>Zurücksetzen<\/button>/);
    const shares = resultsOf(TABLE_VIEWS.referrers, { referrers: [{ domain: '', top_page: '/', pageviews: 1 }, { domain: 'a.example', top_page: '/', pageviews: 2 }] }, {});
    assert.match(shares.html, /\(direkt\).*<span>33,3\u00a0%<\/span>/);
    assert.deepEqual(shares.bars.labels, ['(direkt)', 'a.example']);
    assert.equal(resultsOf(TABLE_VIEWS.campaigns, { campaigns: [] }, {}).html,
      '<p class="tgl-empty">Keine Kampagnendaten für diesen Zeitraum.<br>Ergänzen Sie Ihre Links um <code>utm_source</code>, ' +
      '<code>utm_medium</code> und <code>utm_campaign</code>.</p>');
    assert.equal(cutNote({ pages: [1, 2], tgl_cut: { pages: 12345 } }, 'pages'), 'Die ersten 2 von 12.345');
    use('ja');
    assert.equal(cutNote({ pages: [1, 2], tgl_cut: { pages: 12345 } }, 'pages'), '12,345 件中、先頭の 2 件を表示');
  });

  it('a chart\'s description and a failed read', () => {
    use('de');
    assert.equal(chartSummary('Browser', { type: 'bar', data: { labels: ['a', 'b', 'c', 'd'], datasets: [{ data: [1200, 2, 3, 4] }] } }),
      'Browser, 4 Einträge: a 1.200, d 4, c 3 und 1 weitere');
    assert.equal(chartSummary('Seitenaufrufe', { type: 'line', data: { labels: ['2025-03-01'], datasets: [{ data: [5] }] } }),
      'Seitenaufrufe, 1 Tag, Höchstwert 5 am 1. März 2025');
    assert.equal(siteErrorText({ name: 'HttpError', status: 500 }), 'Die Website hat mit einem Fehler geantwortet (HTTP 500)');
    use('ja');
    assert.equal(siteErrorText({ name: 'AuthError' }), 'サイトがログインを拒否しました');
  });

  it('the report: its period, what it holds from storage and the saved notice', () => {
    use('de');
    assert.equal(periodText('thismonth', { from: '2025-03-01', to: '2025-03-15' }), 'Dieser Monat: 1. März 2025 – 15. März 2025');
    assert.equal(periodText('nonsense', null), 'Eigener Zeitraum');
    // A reason keeps its capital in German; the parts left out are listed as German lists them.
    assert.equal(staleSentence({ oldest: 'Zwischengespeichert vor 3 Std.', why: 'Die Website war nicht erreichbar', missing: ['Top-Seiten', 'Top-Kampagnen'] }, 'This report'),
      'Dieser Bericht enthält gespeicherte Zahlen (älteste: Zwischengespeichert vor 3 Std.): Die Website war nicht erreichbar. ' +
      'Es fehlen: Top-Seiten und Top-Kampagnen.');
    assert.deepEqual(reportNotice({ shown: '~/Downloads/r.pdf' }), { text: 'Bericht gespeichert unter ~/Downloads/r.pdf', openFolder: true, failed: false });
    use('ja');
    assert.equal(periodText('7d', { from: '2025-03-09', to: '2025-03-15' }), '過去7日間：2025年3月9日 – 2025年3月15日');
    assert.deepEqual(reportNotice(undefined, ''), { text: 'レポートを保存できませんでした：レポートを印刷できませんでした', openFolder: false, failed: true });
  });
});
