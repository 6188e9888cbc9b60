// The language catalogues against English and against the code: every English
// key in every catalogue with the same placeholders, the plural forms each
// language's rules ask for, no key English lacks, every key the code and the
// page template name present in English, and every English key used.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const LOCALES = path.join(root, 'web', 'locales');
const LANGS = ['en', 'de', 'fr', 'es', 'pt-BR', 'it', 'ja'];
const catalogue = (lang) => JSON.parse(fs.readFileSync(path.join(LOCALES, lang + '.json'), 'utf8'));
const CATEGORIES = ['zero', 'one', 'two', 'few', 'many', 'other'];
const PLURAL = new RegExp('^(.+)_(' + CATEGORIES.join('|') + ')$');

const placeholders = (text) => [...new Set([...text.matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]))].sort();

// A catalogue as plain keys and plural bases (key → its forms).
function shape(data) {
  const plain = new Map();
  const plurals = new Map();
  for (const [key, text] of Object.entries(data)) {
    const m = PLURAL.exec(key);
    if (m && Object.prototype.hasOwnProperty.call(data, m[1] + '_other')) {
      if (!plurals.has(m[1])) plurals.set(m[1], new Map());
      plurals.get(m[1]).set(m[2], text);
    } else {
      plain.set(key, text);
    }
  }
  return { plain, plurals };
}

// The mistakes a catalogue can hold, in words; [] when it has none.
function catalogueFaults(lang, data, english) {
  const faults = [];
  const en = shape(english);
  const own = shape(data);
  const forms = new Intl.PluralRules(lang).resolvedOptions().pluralCategories;
  for (const [key, text] of Object.entries(data)) {
    if (typeof text !== 'string' || !text.trim()) faults.push(`${key}: no text`);
    else if (/<[a-z/!]/i.test(text)) faults.push(`${key}: holds markup`);
  }
  for (const [key, text] of en.plain) {
    if (!own.plain.has(key)) faults.push(`${key}: missing`);
    else if (placeholders(own.plain.get(key)).join() !== placeholders(text).join()) {
      faults.push(`${key}: placeholders ${placeholders(own.plain.get(key))} instead of ${placeholders(text)}`);
    }
  }
  for (const key of own.plain.keys()) if (!en.plain.has(key)) faults.push(`${key}: not in English`);
  for (const [base, enForms] of en.plurals) {
    const mine = own.plurals.get(base);
    if (!mine) {
      faults.push(`${base}: plural missing`);
      continue;
    }
    const want = placeholders(enForms.get('other')).filter((p) => p !== 'count');
    for (const form of forms) {
      if (!mine.has(form)) faults.push(`${base}_${form}: missing`);
    }
    for (const [form, text] of mine) {
      if (!forms.includes(form)) faults.push(`${base}_${form}: no ${lang} plural form`);
      const got = placeholders(text).filter((p) => p !== 'count');
      if (got.join() !== want.join()) faults.push(`${base}_${form}: placeholders ${got} instead of ${want}`);
    }
  }
  for (const base of own.plurals.keys()) if (!en.plurals.has(base)) faults.push(`${base}: plural not in English`);
  return faults;
}

describe('language catalogues', () => {
  const english = catalogue('en');
  for (const lang of LANGS) {
    it(`${lang}: every English key, its placeholders and ${lang}'s plural forms`, () => {
      assert.deepEqual(catalogueFaults(lang, catalogue(lang), english), []);
    });
  }

  it('the check finds each kind of mistake', () => {
    const en = { 'a.b': 'Hello {{name}}', 'c_one': '{{count}} day', 'c_other': '{{count}} days' };
    const cases = [
      ['missing key', 'de', { 'c_one': 'x', 'c_other': 'y' }, ['a.b: missing']],
      ['other placeholder', 'de', { 'a.b': 'Hallo {{nom}}', 'c_one': 'x', 'c_other': 'y' },
        ['a.b: placeholders nom instead of name']],
      ['key English lacks', 'de', { 'a.b': 'Hallo {{name}}', 'x': 'y', 'c_one': 'x', 'c_other': 'y' }, ['x: not in English']],
      ['markup in a text', 'de', { 'a.b': 'Hallo <b>{{name}}</b>', 'c_one': 'x', 'c_other': 'y' }, ['a.b: holds markup']],
      ['plural form the language lacks', 'ja', { 'a.b': '{{name}}', 'c_one': 'x', 'c_other': 'y' },
        ['c_one: no ja plural form']],
      ['plural form the language needs', 'fr', { 'a.b': '{{name}}', 'c_one': 'x', 'c_other': 'y' }, ['c_many: missing']],
    ];
    for (const [name, lang, data, want] of cases) assert.deepEqual(catalogueFaults(lang, data, en), want, name);
  });
});

// Every text of web/src and the page template that names a key.
function sources() {
  const files = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else if (entry.name.endsWith('.js')) files.push(full);
    }
  };
  walk(path.join(root, 'web', 'src'));
  files.push(path.join(root, 'web', 'page.template.html'));
  // Line comments left out: they may show the forms without naming a key.
  return files.map((file) => [path.relative(root, file),
    fs.readFileSync(file, 'utf8').replace(/^\s*\/\/.*$/gm, '')]);
}

describe('keys in the code and the markup', () => {
  const english = catalogue('en');
  const { plain, plurals } = shape(english);
  const files = sources();

  it('every key a t(), tHtml(), plural() call or a data-i18n attribute names is in English', () => {
    const faults = [];
    for (const [file, text] of files) {
      for (const m of text.matchAll(/\b(t|tHtml)\(\s*'([^']+)'/g)) {
        if (!plain.has(m[2])) faults.push(`${file}: ${m[1]}('${m[2]}')`);
      }
      for (const m of text.matchAll(/\bplural\(\s*'([^']+)'/g)) {
        if (!plurals.has(m[1])) faults.push(`${file}: plural('${m[1]}')`);
      }
      for (const m of text.matchAll(/data-i18n="([^"]+)"/g)) {
        // A page value ({{name}}) names its keys in an i18n-keys comment.
        if (!plain.has(m[1]) && !/^\{\{\w+\}\}$/.test(m[1])) faults.push(`${file}: data-i18n="${m[1]}"`);
      }
      for (const m of text.matchAll(/data-i18n-attr="([^"]+)"/g)) {
        for (const pair of m[1].split(';')) {
          const key = pair.split(':')[1]?.trim();
          if (!plain.has(key)) faults.push(`${file}: data-i18n-attr "${pair}"`);
        }
      }
    }
    assert.deepEqual(faults, []);
  });

  it('every English key is named somewhere in the code or the markup', () => {
    // A key counts as used where it stands whole in quotes (a call, a table of
    // keys) or in a data-i18n attribute; a key built from pieces is listed in a
    // comment "i18n-keys: key key …" beside the code that builds it.
    const named = new Set();
    for (const [file] of files) {
      const text = fs.readFileSync(path.join(root, file), 'utf8');
      for (const m of text.matchAll(/['"`]([\w.-]+)['"`]/g)) named.add(m[1]);
      for (const m of text.matchAll(/data-i18n-attr="([^"]+)"/g)) {
        for (const pair of m[1].split(';')) named.add(pair.split(':')[1]?.trim());
      }
      for (const m of text.matchAll(/i18n-keys:([^\n]*)/g)) for (const k of m[1].trim().split(/\s+/)) named.add(k);
    }
    const unused = [...plain.keys(), ...plurals.keys()].filter((key) => !named.has(key));
    assert.deepEqual(unused, []);
  });

  it('the language select offers the seven languages in the order i18n.js names them', async () => {
    const { LANGUAGES } = await import('../src/i18n.js');
    const template = fs.readFileSync(path.join(root, 'web', 'page.template.html'), 'utf8');
    const select = /<select id="tgl-language-select"[^>]*>([\s\S]*?)<\/select>/.exec(template)[1];
    const options = [...select.matchAll(/<option value="([^"]+)" lang="([^"]+)">([^<]+)<\/option>/g)]
      .map((m) => [m[1], m[3]]);
    assert.deepEqual(options, LANGUAGES);
    assert.deepEqual(LANGUAGES.map(([code]) => code), LANGS);
  });
});

describe('the desktop program\'s words in the web catalogues', () => {
  // The alerts view tells the user which notification action quits the
  // program; the action is the desktop program's own (gettext) word for it.
  const PO = { en: null, de: 'de', fr: 'fr', es: 'es', 'pt-BR': 'pt_BR', it: 'it', ja: 'ja' };
  for (const lang of LANGS) {
    it(`${lang}: the quit action named in the alerts hint is the one the notification shows`, () => {
      let action = 'Quit Tallyglass';
      if (PO[lang]) {
        const po = fs.readFileSync(path.join(root, 'po', PO[lang] + '.po'), 'utf8');
        action = /msgid "Quit Tallyglass"\nmsgstr "([^"]+)"/.exec(po)[1];
      }
      assert.ok(catalogue(lang)['alerts.notify.keepHint'].includes(action), `names "${action}"`);
    });
  }
});

