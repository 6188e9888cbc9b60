// Finding a site among many: the match on label and address, the site menu's
// order with the sites used last, and the stored list of those.
import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import {
  foldText, addressText, siteWordScore, matchingIds, searchSites, withRecent, recentSites, noteSiteUsed,
} from '../src/sites/site-search.js';

const fakes = installBrowserFakes();

const site = (id, label, siteUrl) => ({ id, label, siteUrl });
const SITES = [
  site('a', 'Harbour Books', 'https://www.harbour-books.example/'),
  site('b', 'Bäckerei Nord', 'https://baeckerei.example/shop'),
  site('c', 'North Shop', 'http://127.0.0.1:8081'),
  site('d', 'Client 1', 'https://client-one.example'),
  site('e', 'Client 12', 'https://twelve.example'),
  site('f', '', 'https://unnamed.example'),
  site('g', 'Shop North', 'https://sn.example'),
];
const ids = (list) => list.map((s) => s.id);

describe('folding and addresses', () => {
  const cases = [
    ['case, accents and runs of space', foldText('  Bäckerei   NORD '), 'backerei nord'],
    ['not text', foldText(null), ''],
    ['scheme, www and last slash', addressText('https://www.Harbour-Books.example/'), 'harbour-books.example'],
    ['a path is kept', addressText('https://baeckerei.example/shop/'), 'baeckerei.example/shop'],
    ['a port is kept', addressText('http://127.0.0.1:8081'), '127.0.0.1:8081'],
  ];
  for (const [name, got, want] of cases) it(name, () => assert.equal(got, want));
});

describe('one site against a query', () => {
  const cases = [
    ['the whole label', 'b', 'bäckerei nord', 0],
    ['without the accent the user cannot type', 'b', 'BACKEREI nord', 0],
    ['the label\u2019s start', 'a', 'harbour', 1],
    ['words at word starts, any order', 'g', 'north shop', 2],
    ['words inside words', 'a', 'arbou ook', 3],
    ['the address', 'a', 'harbour-books.example', 4],
    ['the address without its scheme', 'c', '127.0.0.1:8081', 4],
    ['the host of an unnamed site', 'f', 'unnamed', 1],
    ['the empty query', 'a', '   ', 0],
    ['a word the label lacks', 'a', 'harbour shop', null],
    ['words split over label and address', 'b', 'nord baeckerei', null],
  ];
  for (const [name, id, query, want] of cases) {
    it(name, () => assert.equal(siteWordScore(SITES.find((s) => s.id === id), query), want));
  }
});

describe('the All Sites filter', () => {
  const cases = [
    ['nothing typed keeps every site', '', ['a', 'b', 'c', 'd', 'e', 'f', 'g']],
    ['a word in labels', 'shop', ['b', 'c', 'g']],
    ['a digit in labels and addresses', '1', ['c', 'd', 'e']],
    ['two words', 'client 1', ['d', 'e']],
    ['letters in order when no site has the words', 'hrbr', ['a']],
    ['nothing at all', 'zzz', []],
  ];
  for (const [name, query, want] of cases) {
    it(name, () => assert.deepEqual([...matchingIds(SITES, query)].sort(), want));
  }
});

describe('the site menu\u2019s order', () => {
  const cases = [
    ['as listed without a query or a recent site', '', [], ['a', 'b', 'c', 'd', 'e', 'f', 'g']],
    ['the sites used last first, most recent first', '', ['e', 'b', 'gone'], ['e', 'b', 'a', 'c', 'd', 'f', 'g']],
    ['the whole label ahead of longer ones', 'client 1', [], ['d', 'e']],
    ['the whole label ahead of a recent site', 'client 1', ['e'], ['d', 'e']],
    ['a recent site ahead on a tie', 'client', ['e'], ['e', 'd']],
    ['label starts, word starts, then the address', 'shop', [], ['g', 'c', 'b']],
    ['letters in order last of all, only when no word matches', 'clnt', [], ['d', 'e']],
  ];
  for (const [name, query, recent, want] of cases) {
    it(name, () => assert.deepEqual(ids(searchSites(SITES, query, recent)), want));
  }
});

describe('the sites used last', () => {
  beforeEach(() => fakes.storage.clear());

  it('keeps five, the newest first, each once', () => {
    const cases = [
      [[], 'a', ['a']],
      [['a', 'b'], 'b', ['b', 'a']],
      [['a', 'b', 'c', 'd', 'e'], 'f', ['f', 'a', 'b', 'c', 'd']],
      [['a', 'b', 'c', 'd', 'e'], 'c', ['c', 'a', 'b', 'd', 'e']],
    ];
    for (const [recent, id, want] of cases) assert.deepEqual(withRecent(recent, id), want, id);
  });

  it('are stored under their key and read back shape-checked', () => {
    noteSiteUsed('x');
    noteSiteUsed('y');
    noteSiteUsed('');
    assert.equal(localStorage.getItem('tgl_recent_sites'), '["y","x"]');
    const stored = [
      ['not JSON', '{oops', []],
      ['not a list', '{"a":1}', []],
      ['other values dropped', '["a",3,null,"b"]', ['a', 'b']],
      ['too many cut', '["a","b","c","d","e","f","g"]', ['a', 'b', 'c', 'd', 'e']],
    ];
    for (const [name, raw, want] of stored) {
      localStorage.setItem('tgl_recent_sites', raw);
      assert.deepEqual(recentSites(), want, name);
    }
  });
});
