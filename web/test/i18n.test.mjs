// The language chosen, texts with their placeholders and plural forms, the
// markup-safe form, the pseudo-language, and numbers, shares, durations, ages
// and days as each language writes them.
import { describe, it, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { pickLanguage, t, tHtml, plural, pseudoText, useCatalogue, currentLanguage } from '../src/i18n.js';
import { fmt, fmtSecs, fmtPct, ageText, groupedCount, fmtDay } from '../src/format.js';

const LOCALES = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', 'locales');
const load = (lang) => JSON.parse(fs.readFileSync(path.join(LOCALES, lang + '.json'), 'utf8'));
const use = (lang) => useCatalogue(lang, lang === 'en' ? load('en') : load(lang));

afterEach(() => use('en'));

describe('which language', () => {
  const cases = [
    ['stored choice wins', 'fr', ['de-DE', 'en'], 'fr'],
    ['the pseudo-language when stored', 'en-XA', ['de'], 'en-XA'],
    ['a stored value the app lacks is ignored', 'xx', ['it-IT'], 'it'],
    ['region dropped', null, ['de-AT', 'en'], 'de'],
    ['first supported of the list', null, ['nl-NL', 'sv', 'es-MX', 'fr'], 'es'],
    ['any Portuguese is pt-BR', null, ['pt-PT'], 'pt-BR'],
    ['bare pt', null, ['pt'], 'pt-BR'],
    ['case and underscores as a desktop writes them', null, ['PT_br'], 'pt-BR'],
    ['Japanese', null, ['ja-JP'], 'ja'],
    ['nothing supported', null, ['nl', 'zh-CN'], 'en'],
    ['no list', null, undefined, 'en'],
    ['English region', null, ['en-GB', 'de'], 'en'],
  ];
  for (const [name, stored, preferred, want] of cases) {
    it(name, () => assert.equal(pickLanguage(stored, preferred), want));
  }
});

describe('texts', () => {
  it('fills named placeholders and leaves an unknown one visible', () => {
    useCatalogue('de', { 'x.hello': 'Hallo {{name}}, {{name}}! {{other}}' });
    assert.equal(t('x.hello', { name: 'Ana' }), 'Hallo Ana, Ana! {{other}}');
  });

  it('a key the language lacks falls back to English, an unknown key shows itself', () => {
    useCatalogue('de', {});
    assert.equal(t('format.age.updatedJustNow'), 'Updated just now');
    assert.equal(t('no.such.key'), 'no.such.key');
  });

  it('tHtml escapes the catalogue text and inserts params as given', () => {
    useCatalogue('de', { 'x.k': '<img src=x onerror=alert(1)> & {{path}}' });
    assert.equal(tHtml('x.k', { path: '<strong>a&amp;b</strong>' }),
      '&lt;img src=x onerror=alert(1)&gt; &amp; <strong>a&amp;b</strong>');
  });

  it('plural forms by each language\'s rules, the count as the language writes it', () => {
    const cases = [
      ['en', 1, 'Updated 1 d ago'], ['en', 2, 'Updated 2 d ago'], ['en', 1234, 'Updated 1,234 d ago'],
      ['de', 1, 'Aktualisiert vor 1 Tag'], ['de', 3, 'Aktualisiert vor 3 Tagen'],
      ['de', 1234, 'Aktualisiert vor 1.234 Tagen'],
      ['fr', 0, 'Mis à jour il y a 0 jour'], ['fr', 1, 'Mis à jour il y a 1 jour'],
      ['fr', 2, 'Mis à jour il y a 2 jours'], ['fr', 1000000, 'Mis à jour il y a 1\u202f000\u202f000 jours'],
      ['pt-BR', 0, 'Atualizado há 0 dia'], ['pt-BR', 5, 'Atualizado há 5 dias'],
      ['es', 1, 'Actualizado hace 1 día'], ['it', 2, 'Aggiornato 2 giorni fa'], ['ja', 1, '1日前に更新'],
    ];
    for (const [lang, count, want] of cases) {
      use(lang);
      assert.equal(plural('format.age.updatedDays', count), want, `${lang} ${count}`);
    }
  });

  it('the pseudo-language marks, accents and lengthens every text, placeholders kept', () => {
    assert.equal(pseudoText('Overview'), '⟦Óvérvíéw ···⟧');
    assert.equal(pseudoText('Cached {{count}} min ago'), '⟦Çáçhéd {{count}} míñ ágó ·····⟧');
    assert.equal(pseudoText('OK'), '⟦ÓK⟧');
    useCatalogue('en-XA', Object.fromEntries(Object.entries(load('en')).map(([k, v]) => [k, pseudoText(v)])));
    assert.equal(currentLanguage(), 'en-XA');
    assert.equal(ageText(3 * 60000, false), '⟦Úpdátéd 3 míñ ágó ·····⟧');
    assert.equal(fmt(12345), '12.3K', 'figures as in English');
    assert.equal(fmtDay('2027-01-05'), '5 ⟦Jáñ⟧ 2027');
  });
});

describe('numbers, shares, durations, ages and days per language', () => {
  const D = '\u2014';
  const NB = '\u00a0';
  const NNB = '\u202f';
  // lang, fmt(999), fmt(2306) (a thousand some languages have no short word for), fmt(12345), fmt(1234567), fmtPct(12.34), fmtSecs(75), fmtSecs(45),
  // groupedCount(12345), ageText(2 h), fmtDay with and without the year
  const rows = [
    ['en', '999', '2.3K', '12.3K', '1.2M', '12.3%', '1m 15s', '45s', '12,345', 'Updated 2 h ago', '5 Jan 2027', '5 Jan'],
    ['de', '999', '2.306', '12.345', '1,2' + NB + 'Mio.', '12,3' + NB + '%', '1 Min. 15 s', '45 s', '12.345',
      'Aktualisiert vor 2 Std.', '5. Jan. 2027', '5. Jan.'],
    ['fr', '999', '2,3' + NB + 'k', '12,3' + NB + 'k', '1,2' + NB + 'M', '12,3' + NB + '%', '1 min 15 s', '45 s', '12' + NNB + '345',
      'Mis à jour il y a 2 h', '5 janv. 2027', '5 janv.'],
    ['es', '999', '2,3' + NB + 'mil', '12,3' + NB + 'mil', '1,2' + NB + 'M', '12,3' + NB + '%', '1 min 15 s', '45 s', '12.345',
      'Actualizado hace 2 h', '5 ene 2027', '5 ene'],
    ['pt-BR', '999', '2,3' + NB + 'mil', '12,3' + NB + 'mil', '1,2' + NB + 'mi', '12,3%', '1 min 15 s', '45 s', '12.345',
      'Atualizado há 2 h', '5 de jan. de 2027', '5 de jan.'],
    ['it', '999', '2,3K', '12,3K', '1,2' + NB + 'Mln', '12,3%', '1 min 15 s', '45 s', '12.345',
      'Aggiornato 2 h fa', '5 gen 2027', '5 gen'],
    ['ja', '999', '2,306', '1.2万', '123.5万', '12.3%', '1分15秒', '45秒', '12,345', '2時間前に更新', '2027年1月5日', '1月5日'],
  ];
  for (const [lang, f999, f2k, f12k, f1m, pct, secs, s45, grouped, age, day, dayShort] of rows) {
    it(lang, () => {
      use(lang);
      assert.deepEqual(
        [fmt(999), fmt(2306), fmt(12345), fmt(1234567), fmtPct(12.34), fmtSecs(75), fmtSecs(45), groupedCount(12345),
          ageText(2 * 3600000, false), fmtDay('2027-01-05'), fmtDay('2027-01-05', false)],
        [f999, f2k, f12k, f1m, pct, secs, s45, grouped, age, day, dayShort]);
      assert.deepEqual([fmt(null), fmt('abc'), fmtPct(-1), fmtSecs(0), fmtDay('soon')], [D, D, D, D, 'soon'],
        'no figure is a dash in every language');
    });
  }
});
