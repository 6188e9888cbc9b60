// The assistant in the user's language: the line that asks the model to
// answer in it (none for English), the speech language it starts with, and
// texts that mix the catalogue with site values (escaped, plural, formatted).
import { describe, it, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { useCatalogue, pseudoText } from '../src/i18n.js';
import { buildProviderRequest, SYSTEM_PROMPT, snapshotItems } from '../src/ai/session.js';
import { voiceLangFor } from '../src/ai/voice.js';
import { connectionText } from '../src/ai/settings.js';
import { compatMessage } from '../src/versioning.js';
import { verifyAnswer, markFigures } from '../src/ai/sources.js';
import { numberStyleFor } from '../src/ai/figures.js';

const LOCALES = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'locales');
const load = (lang) => JSON.parse(fs.readFileSync(path.join(LOCALES, lang + '.json'), 'utf8'));
const use = (lang) => useCatalogue(lang, lang === 'en-XA'
  ? Object.fromEntries(Object.entries(load('en')).map(([k, v]) => [k, pseudoText(v)]))
  : load(lang));

afterEach(() => use('en'));

describe('the assistant in the user\'s language', () => {
  it('asks the model to answer in the language, in English; English and the test language add nothing', () => {
    const digest = { overview: { pageviews: 3 } };
    const data = '\n\nData:\n' + JSON.stringify(digest, null, 2);
    // language | what comes between the prompt and the data
    const cases = [
      ['en', ''],
      ['en-XA', ''],
      ['de', "\n\nAnswer in German, the user's language."],
      ['fr', "\n\nAnswer in French, the user's language."],
      ['es', "\n\nAnswer in Spanish, the user's language."],
      ['pt-BR', "\n\nAnswer in Brazilian Portuguese, the user's language."],
      ['it', "\n\nAnswer in Italian, the user's language."],
      ['ja', "\n\nAnswer in Japanese, the user's language."],
    ];
    for (const [lang, line] of cases) {
      use(lang);
      const body = JSON.parse(buildProviderRequest({ endpoint: 'http://127.0.0.1:1/v1', model: 'm' }, digest, 'Wie viele?').body);
      assert.equal(body.messages[0].content, SYSTEM_PROMPT + line + data, lang);
      assert.deepEqual(body.messages[1], { role: 'user', content: 'Wie viele?' }, lang);
    }
  });

  it('starts speech in the app\'s language where it has one', () => {
    const cases = [['en', 'en-US'], ['en-XA', 'en-US'], ['de', 'de-DE'], ['fr', 'fr-FR'], ['es', 'es-ES'],
      ['pt-BR', 'pt-BR'], ['it', 'it-IT'], ['ja', 'ja-JP'], ['', 'en-US'], ['nl', 'en-US']];
    for (const [lang, tag] of cases) assert.equal(voiceLangFor(lang), tag, lang);
  });

  it('reads an answer\'s figures as the language it was asked in writes them', () => {
    const digest = { overview: { pageviews: 2265, bounce_rate: 47.6, sessions: 1200000, avg_time: 75 } };
    const unverified = (lang, text) => verifyAnswer(text, [], digest, '', numberStyleFor(lang)).text.map(([, raw]) => raw);
    // language | answer | its figures not found in the digest
    const cases = [
      ['de', '2.265 Seitenaufrufe, 47,6 % Absprungrate, 1,2 Mio. Sitzungen, 75 Sekunden; 3.100 Käufe.', ['3.100']],
      // English forms kept in a German answer: a decimal point is one.
      ['de', 'Absprungrate 47.6%, 1.2M Sitzungen, 2,265 Seitenaufrufe; 4.75 Seiten.', ['4.75']],
      ['fr', '2 265 pages vues, 47,6\u00a0% de rebond, 1,2 million de sessions ; 12,5 % de plus.', ['12,5 %']],
      // One group of three reads the English way too.
      ['es', '2.265 páginas vistas (2,265) y 1,2 millones de sesiones; 4,7 % más.', ['4,7 %']],
      ['ja', '2,265 ページビュー、直帰率 47.6%、120万 セッション、3,100 件。', ['3,100']],
      // English reads as before: "2.265" is a decimal there, not the pageviews.
      ['en', 'You had 2,265 pageviews, 47.6% bounce and 1.2M sessions; 2.265 is no figure.', ['2.265']],
    ];
    for (const [lang, text, raws] of cases) assert.deepEqual(unverified(lang, text), raws, lang);
    // The stored marks are placed again in the same style.
    const text = 'Es waren 3.100 Käufe bei 2.265 Seitenaufrufen.';
    const marks = verifyAnswer(text, [], digest, '', 'comma').text;
    assert.deepEqual(markFigures(text, marks, 'comma'), { text: 'Es waren \uE0013.100\uE002 Käufe bei 2.265 Seitenaufrufen.', count: 1 });
  });

  it('writes the snapshot in German: plural forms, German figures, site values escaped', () => {
    use('de');
    const answers = [
      { ok: true, data: { data: { pageviews: 12345, sessions: 1, bounce_rate: 41.5 } } },
      { ok: true, data: { data: [{ page: '/<b>x</b>', views: 1500 }] } },
      { ok: true, data: { data: { browser_labels: [{ label: 'Chrome"', count: 90 }] } } },
      { ok: true, data: { data: [{ domain: '<i>news.test</i>' }] } },
      { ok: true, data: { data: {} } },
    ];
    assert.deepEqual(snapshotItems(answers), [
      '<strong>12.345</strong> Seitenaufrufe',
      '<strong>1</strong> Sitzung, 41,5\u00a0% Absprungrate',
      'Top-Seite: <strong>/&lt;b&gt;x&lt;/b&gt;</strong> (1.500)',
      'Häufigster Browser: <strong>Chrome&quot;</strong> (90)',
      'Wichtigste Verweisquelle: <strong>&lt;i&gt;news.test&lt;/i&gt;</strong>',
    ]);
  });

  it('says a connection test\'s outcome with the plural of the language', () => {
    const url = 'http://127.0.0.1:4001/v1/models';
    use('fr');
    assert.deepEqual(connectionText(url, { status: 200, names: ['a'] }),
      ['Connecté à http://127.0.0.1:4001\u00a0: 1 modèle disponible.', 'good']);
    use('ja');
    assert.deepEqual(connectionText(url, { status: 200, names: ['a', 'b'] }),
      ['http://127.0.0.1:4001 に接続しました: 2 個のモデルがあります。', 'good']);
    use('de');
    assert.deepEqual(connectionText(url, { status: 401, names: [] }),
      ['http://127.0.0.1:4001 hat den API-Schlüssel abgelehnt (HTTP 401).', 'bad']);
  });

  it('writes the compatibility banner in German with every value escaped', () => {
    use('de');
    assert.equal(compatMessage('envMismatch', { version: '1', env: '<b>staging</b>', app_url: 'https://s.test/?a="1"&b' }, null),
      'Dies ist eine Website der Umgebung „&lt;b&gt;staging&lt;/b&gt;“. Verwenden Sie am besten die passende App dieser Umgebung unter https://s.test/?a=&quot;1&quot;&amp;b.');
    assert.equal(compatMessage('pluginTooNew', { version: '2.4.30' }, null),
      'Das Plugin dieser Website (v2.4.30) ist neuer als Ihre App. Aktualisieren Sie die App für volle Kompatibilität.');
  });
});
