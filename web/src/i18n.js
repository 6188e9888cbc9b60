// The app's texts in the user's language: the catalogues, the choice of
// language, t() and plural(), and the page's static markup re-labelled.
//
// Escaping: a catalogue text is a text, never markup. t() and plural() give
// text, for textContent, setAttribute or esc() in a markup string. tHtml()
// escapes the catalogue text itself and inserts its params as they are, so
// a caller hands it only params that are markup-safe already (esc(value), or
// markup the code built): no translation can put an element on the page.
import en from '../locales/en.json' with { type: 'json' };
import { storeGet, storeSet } from './state.js';

// The languages the select offers, each named in its own language.
export const LANGUAGES = [
  ['en', 'English'], ['de', 'Deutsch'], ['fr', 'Français'], ['es', 'Español'],
  ['pt-BR', 'Português (Brasil)'], ['it', 'Italiano'], ['ja', '日本語'],
];
const CODES = LANGUAGES.map(([code]) => code);
// Every text marked and made longer, built from English; reached only
// through the stored choice, for the test that looks for unmarked texts.
export const PSEUDO = 'en-XA';
export const LANGUAGE_KEY = 'tgl_language';

const catalogues = new Map([['en', en]]);
let language = 'en';
let rules = new Intl.PluralRules('en');
let asked = 0;
const listeners = new Set();

// The language to show: the user's stored choice, else the first of the
// browser's (or desktop's) languages the app has, by its main subtag
// (de-AT is de; any Portuguese is pt-BR, the one Portuguese there is), else
// English.
export function pickLanguage(stored, preferred) {
  if (stored === PSEUDO || CODES.includes(stored)) return stored;
  for (const tag of Array.isArray(preferred) ? preferred : []) {
    if (typeof tag !== 'string') continue;
    const lower = tag.trim().toLowerCase().replace(/_/g, '-');
    const exact = CODES.find((code) => code.toLowerCase() === lower);
    if (exact) return exact;
    const main = lower.split('-')[0];
    if (main === 'pt') return 'pt-BR';
    if (CODES.includes(main)) return main;
  }
  return 'en';
}

export function currentLanguage() {
  return language;
}

export function isPseudo() {
  return language === PSEUDO;
}

// The tag Intl formats with: the pseudo-language formats as English.
export function intlLanguage() {
  return language === PSEUDO ? 'en' : language;
}

function lookup(key) {
  const own = catalogues.get(language);
  if (own && typeof own[key] === 'string') return own[key];
  return typeof en[key] === 'string' ? en[key] : key;
}

// {{name}} replaced by params.name (as given); an unknown name stays visible.
function fill(text, params, piece = (v) => String(v)) {
  return text.replace(/\{\{(\w+)\}\}/g, (whole, name) =>
    params && Object.prototype.hasOwnProperty.call(params, name) ? piece(params[name]) : whole);
}

export function t(key, params) {
  return fill(lookup(key), params);
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;', '`': '&#96;' };
const escapeText = (s) => s.replace(/[&<>"'`]/g, (c) => ESCAPES[c]);

// The text as markup: the catalogue's part escaped, params inserted as given.
export function tHtml(key, params) {
  return fill(escapeText(lookup(key)), params);
}

// The plural form for count by the language's rules (key_one, key_other, …;
// Japanese has key_other alone). {{count}} is the count as the language
// writes it unless params name it.
export function plural(key, count, params) {
  const form = `${key}_${rules.select(count)}`;
  const own = catalogues.get(language);
  let text;
  if (own && typeof own[form] === 'string') text = own[form];
  else if (own && typeof own[`${key}_other`] === 'string') text = own[`${key}_other`];
  else text = en[`${key}_${new Intl.PluralRules('en').select(count)}`] ?? en[`${key}_other`] ?? key;
  const shown = new Intl.NumberFormat(intlLanguage() === 'en' ? 'en-US' : intlLanguage()).format(count);
  return fill(text, { count: shown, ...params });
}

// Letters swapped for accented ones and the text made about 30 % longer,
// inside ⟦ ⟧, so a text that bypasses the catalogue stands out; the
// placeholders stay as they are.
const ACCENTS = {
  a: 'á', e: 'é', i: 'í', o: 'ó', u: 'ú', y: 'ý', c: 'ç', n: 'ñ', s: 'š', z: 'ž',
  A: 'Á', E: 'É', I: 'Í', O: 'Ó', U: 'Ú', Y: 'Ý', C: 'Ç', N: 'Ñ', S: 'Š', Z: 'Ž',
};
export function pseudoText(text) {
  const parts = text.split(/(\{\{\w+\}\})/);
  const body = parts.map((p, i) => (i % 2 ? p : p.replace(/[A-Za-z]/g, (c) => ACCENTS[c] || c))).join('');
  const letters = parts.filter((_, i) => i % 2 === 0).join('').length;
  return '⟦' + body + (letters > 3 ? ' ' + '·'.repeat(Math.ceil(letters * 0.3)) : '') + '⟧';
}

function pseudoCatalogue() {
  return Object.fromEntries(Object.entries(en).map(([key, text]) => [key, pseudoText(text)]));
}

// A catalogue file as served beside the page: flat keys, text values.
function checkedCatalogue(data) {
  if (!data || typeof data !== 'object' || Array.isArray(data)) return null;
  const out = {};
  for (const [key, text] of Object.entries(data)) {
    if (typeof text === 'string' && text.length <= 4000 && key.length <= 200) out[key] = text;
  }
  return out;
}

// One request per language at a time: the start and a later call share it.
const loading = new Map();

function loadCatalogue(lang) {
  if (catalogues.has(lang)) return Promise.resolve(catalogues.get(lang));
  if (!loading.has(lang)) {
    const pending = fetchCatalogue(lang);
    loading.set(lang, pending);
    pending.finally(() => loading.delete(lang)).catch(() => {});
  }
  return loading.get(lang);
}

async function fetchCatalogue(lang) {
  let data = null;
  if (lang === PSEUDO) {
    data = pseudoCatalogue();
  } else {
    const response = await fetch(`locales/${lang}.json`, { signal: AbortSignal.timeout(10000) });
    if (!response.ok) throw new Error(`locales/${lang}.json: ${response.status}`);
    data = checkedCatalogue(await response.json());
    if (!data) throw new Error(`locales/${lang}.json is no catalogue`);
  }
  catalogues.set(lang, data);
  return data;
}

// For the unit tests, which read the catalogue files themselves.
export function useCatalogue(lang, data) {
  catalogues.set(lang, checkedCatalogue(data));
  switchTo(lang);
}

// The page's static markup in the current language. data-i18n="key" sets an
// element's text. An element whose text holds other elements lists them, in
// the order the markup has them, in data-i18n-parts="name name", and the
// text places each with {{name}}; the elements are moved, never rebuilt, so
// their own data-i18n, ids and contents stay. data-i18n-attr="aria-label:key;
// title:key" sets attributes.
const partsOf = new WeakMap();

function parts(el) {
  if (!partsOf.has(el)) {
    const names = el.dataset.i18nParts.split(/\s+/).filter(Boolean);
    partsOf.set(el, new Map(names.map((name, i) => [name, el.children[i]]).filter(([, child]) => child)));
  }
  return partsOf.get(el);
}

export function applyMarkup(root) {
  if (!root || typeof root.querySelectorAll !== 'function') return;
  for (const el of root.querySelectorAll('[data-i18n]')) {
    const text = t(el.dataset.i18n);
    if (!el.dataset.i18nParts) {
      el.textContent = text;
      continue;
    }
    const named = parts(el);
    el.replaceChildren(...text.split(/\{\{(\w+)\}\}/).map((piece, i) => {
      if (i % 2 === 0) return el.ownerDocument.createTextNode(piece);
      return named.get(piece) || el.ownerDocument.createTextNode('{{' + piece + '}}');
    }));
  }
  for (const el of root.querySelectorAll('[data-i18n-attr]')) {
    for (const pair of el.dataset.i18nAttr.split(';')) {
      const [attr, key] = pair.split(':').map((s) => s.trim());
      if (attr && key) el.setAttribute(attr, t(key));
    }
  }
}

function switchTo(lang) {
  language = lang;
  rules = new Intl.PluralRules(intlLanguage());
}

// The side menu's choice and the ones before the dashboard (the welcome
// screen, the unlock prompt): one language, every select showing it.
const LANGUAGE_SELECTS = ['tgl-language-select', 'tgl-welcome-language-select', 'tgl-unlock-language-select'];
let listeningToTabs = false;

function languageSelects() {
  if (typeof document === 'undefined') return [];
  return LANGUAGE_SELECTS.map((id) => document.getElementById(id)).filter(Boolean);
}

function apply(lang) {
  switchTo(lang);
  if (typeof document === 'undefined') return;
  document.documentElement.lang = lang;
  applyMarkup(document);
  // The window's title: the product's name, and the environment's mark on
  // the development and test pages (data-i18n-title holds it).
  const title = document.querySelector('title[data-i18n-title]');
  if (title) document.title = t('page.title', { env: title.dataset.i18nTitle });
  for (const select of languageSelects()) {
    if (select.value !== lang && CODES.includes(lang)) select.value = lang;
  }
  for (const fn of listeners) fn(lang);
}

// Runs fn(lang) after every change of language, once the markup is re-labelled.
export function onLanguageChange(fn) {
  listeners.add(fn);
  return () => listeners.delete(fn);
}

// Shows the language now: its catalogue loaded (kept for the page's life),
// the markup re-labelled and the listeners told. A catalogue that cannot be
// loaded keeps the language on screen. The newest call wins.
export async function setLanguage(lang, { remember = true } = {}) {
  const wanted = pickLanguage(lang, []);
  const mine = ++asked;
  try {
    await loadCatalogue(wanted);
  } catch {
    return language;
  }
  if (mine !== asked) return language;
  if (remember) {
    try {
      storeSet(LANGUAGE_KEY, wanted);
    } catch {
      // A full storage keeps the choice for this page only.
    }
  }
  if (wanted !== language) apply(wanted);
  return language;
}

// How long the start waits for a catalogue that is slow to come: then the
// app starts in English, and the language follows when (if) the catalogue
// arrives. One from the app's own origin or the offline copy takes a few
// milliseconds.
export const START_WAIT_MS = 1000;
let begun = null;

// At start, before anything else: the stored choice or the platform's
// languages, its catalogue asked for at once. Resolves with the language
// shown once the catalogue is applied, it failed, or START_WAIT_MS passed;
// never later, so a missing, broken or hanging catalogue cannot keep the app
// from starting.
export function beginLanguage() {
  if (begun) return begun;
  const preferred = typeof navigator !== 'undefined' ? navigator.languages || [navigator.language] : [];
  const lang = pickLanguage(storeGet(LANGUAGE_KEY), preferred);
  if (lang === 'en') {
    begun = Promise.resolve(language);
    return begun;
  }
  let timer;
  const bound = new Promise((resolve) => { timer = setTimeout(resolve, START_WAIT_MS); });
  begun = Promise.race([setLanguage(lang, { remember: false }), bound]).then(() => {
    clearTimeout(timer);
    return language;
  });
  return begun;
}

// Before the first screen is bound: the start's language (beginLanguage) is
// on the page, and every select follows it.
export async function startLanguage() {
  await beginLanguage();
  const selects = languageSelects();
  for (const select of selects) {
    select.value = CODES.includes(language) ? language : 'en';
    if (select.dataset.tglBound) continue;
    select.dataset.tglBound = '1';
    select.addEventListener('change', () => setLanguage(select.value));
  }
  if (selects.length && !listeningToTabs) {
    listeningToTabs = true;
    // A choice made in another tab of the app applies here too.
    window.addEventListener('storage', (event) => {
      if (event.key === LANGUAGE_KEY && event.newValue) setLanguage(event.newValue, { remember: false });
    });
  }
}
