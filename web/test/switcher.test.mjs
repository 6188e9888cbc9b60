import { describe, it, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { installBrowserFakes } from './core-fakes.mjs';
import { installDom, dispatch } from './dom-fake.mjs';
import { state } from '../src/state.js';
import { answerViewRequests } from '../src/view-requests.js';
import { menuRowHtml, renderSiteSwitcher, bindSiteSwitcher } from '../src/sites/switcher.js';

// A row's parts as the menu shows them.
function parts(html) {
  const text = (cls) => (html.match(new RegExp('<span class="' + cls + '"[^>]*>([^<]*)</span>')) || [])[1];
  return {
    label: text('tgl-site-menu-label'),
    host: text('tgl-site-menu-host'),
    mark: text('tgl-site-menu-current'),
    current: html.includes('aria-current="true"'),
    classes: html.match(/class="(tgl-site-menu-item[^"]*)"/)[1],
    selected: html.match(/aria-selected="(\w+)"/)[1],
    warn: html.includes('tgl-site-compat-warn'),
  };
}

describe('a row of the site menu', () => {
  const plain = { index: 0, active: false, lit: false, warn: false };
  const cases = [
    ['shows the host under the label', { id: 'a', label: 'Shop', siteUrl: 'https://shop.example/' }, plain,
      { label: 'Shop', host: 'shop.example', mark: '', current: false, classes: 'tgl-site-menu-item', selected: 'false', warn: false }],
    ['keeps a port and a path, so sites on one host differ',
      { id: 'b', label: 'Shop', siteUrl: 'http://127.0.0.1:8080/blog/' }, plain,
      { label: 'Shop', host: '127.0.0.1:8080/blog', mark: '', current: false, classes: 'tgl-site-menu-item', selected: 'false', warn: false }],
    ['marks the current site with a check and aria-current', { id: 'c', label: 'Shop', siteUrl: 'https://c.example' },
      { ...plain, active: true },
      { label: 'Shop', host: 'c.example', mark: '\u2713', current: true, classes: 'tgl-site-menu-item tgl-active', selected: 'false', warn: false }],
    ['marks the keyboard highlight by its class and selection alone', { id: 'd', label: 'Shop', siteUrl: 'https://d.example' },
      { ...plain, lit: true },
      { label: 'Shop', host: 'd.example', mark: '', current: false, classes: 'tgl-site-menu-item tgl-highlight', selected: 'true', warn: false }],
    ['escapes a label and an address from a site', { id: 'e', label: '<b>x</b>', siteUrl: 'not a url <i>' },
      { ...plain, warn: true },
      { label: '&lt;b&gt;x&lt;/b&gt;', host: 'not a url &lt;i&gt;', mark: '', current: false, classes: 'tgl-site-menu-item', selected: 'false', warn: true }],
  ];
  for (const [name, site, opts, want] of cases) {
    it(name, () => assert.deepEqual(parts(menuRowHtml(site, opts)), want));
  }
});

// The menu as the user works it, in a document of its own: the button and
// the menu as the page holds them, three sites, the view requests recorded.
describe('the site menu', () => {
  const fakes = installBrowserFakes();
  const body = installDom(fakes.document);
  const credentials = btoa('u:pw');
  const SITES = [
    { id: 'a', label: 'Shop', siteUrl: 'https://shop.test', credentials },
    { id: 'b', label: 'Blog', siteUrl: 'https://blog.test', credentials },
    { id: 'c', label: 'Bakery', siteUrl: 'https://bakery.test', credentials },
  ];
  let redraws;
  const el = (id) => fakes.document.getElementById(id);
  const labels = () => el('tgl-site-menu').querySelectorAll('.tgl-site-menu-item .tgl-site-menu-label').map((s) => s.textContent);
  const key = (name) => dispatch(el('tgl-site-search'), 'keydown', { key: name });
  const type = (text) => {
    el('tgl-site-search').value = text;
    dispatch(el('tgl-site-search'), 'input');
  };
  const open = () => dispatch(el('tgl-switcher-btn'), 'click');

  beforeEach(() => {
    fakes.storage.clear();
    fakes.confirms.length = 0;
    Object.assign(state, { sites: SITES.map((s) => ({ ...s })), activeId: 'a', siteUrl: SITES[0].siteUrl, credentials, view: 'pages' });
    body.innerHTML = '<button type="button" id="tgl-switcher-btn"><span id="tgl-active-label">\u2014</span></button>'
      + '<div id="tgl-site-menu" class="tgl-site-menu" hidden></div>';
    redraws = [];
    answerViewRequests({ show: () => {}, redraw: (view) => redraws.push(view) });
    renderSiteSwitcher();
    bindSiteSwitcher();
  });

  it('opens on its search field, narrows as the user types, and opens the highlighted site with Enter', () => {
    assert.equal(el('tgl-active-label').textContent, 'Shop');
    open();
    assert.equal(el('tgl-site-menu').hidden, false);
    assert.equal(fakes.document.activeElement, el('tgl-site-search'));
    assert.deepEqual(labels(), ['Shop', 'Blog', 'Bakery']);
    type('b');
    assert.deepEqual(labels(), ['Blog', 'Bakery']);
    assert.equal(el('tgl-site-search').getAttribute('aria-activedescendant'), 'tgl-site-opt-0');
    key('ArrowDown');
    assert.equal(el('tgl-site-search').getAttribute('aria-activedescendant'), 'tgl-site-opt-1');
    assert.equal(el('tgl-site-opt-1').querySelector('.tgl-site-menu-label').textContent, 'Bakery');
    assert.ok(el('tgl-site-opt-1').classList.contains('tgl-highlight'));
    assert.equal(key('Enter').defaultPrevented, true);
    assert.equal(state.activeId, 'c');
    assert.equal(el('tgl-active-label').textContent, 'Bakery');
    assert.equal(el('tgl-site-menu').hidden, true);
    assert.deepEqual(redraws, ['pages']);
    // The site used last comes first the next time the menu opens.
    open();
    assert.deepEqual(labels(), ['Bakery', 'Shop', 'Blog']);
  });

  it('Escape closes the menu, drops the query and gives focus back to the button', () => {
    open();
    type('sh');
    assert.deepEqual(labels(), ['Shop']);
    key('Escape');
    assert.equal(el('tgl-site-menu').hidden, true);
    assert.equal(fakes.document.activeElement, el('tgl-switcher-btn'));
    assert.deepEqual(labels(), ['Shop', 'Blog', 'Bakery']);
    open();
    assert.equal(el('tgl-site-search').value, '');
    assert.deepEqual([state.activeId, redraws], ['a', []]);
  });

  it('a query that matches nothing says so, and Enter opens nothing', () => {
    open();
    type('zzz');
    assert.deepEqual(labels(), []);
    assert.equal(el('tgl-site-menu').querySelector('.tgl-site-menu-none').textContent, 'No site matches');
    assert.equal(el('tgl-site-search').getAttribute('aria-activedescendant'), null);
    key('Enter');
    assert.deepEqual([state.activeId, redraws, el('tgl-site-menu').hidden], ['a', [], false]);
  });

  it('a site goes only once the user confirms; removing the active one draws the next', async () => {
    const removeA = () => dispatch(el('tgl-site-menu').querySelector('.tgl-site-menu-remove[data-remove-id="a"]'), 'click');
    open();
    removeA();
    assert.deepEqual(fakes.confirms, ['Remove this site from the app?']);
    assert.deepEqual(state.sites.map((s) => s.id), ['a', 'b', 'c']);
    assert.equal(el('tgl-site-menu').hidden, true);
    fakes.answerConfirms(true);
    open();
    // The removal is stored before the menu is drawn again.
    const stored = new Promise((resolve) => { answerViewRequests({ show: () => {}, redraw: (view) => resolve(view) }); });
    removeA();
    assert.equal(await stored, 'pages');
    assert.deepEqual(state.sites.map((s) => s.id), ['b', 'c']);
    assert.equal(state.activeId, 'b');
    assert.equal(el('tgl-active-label').textContent, 'Blog');
    assert.deepEqual(JSON.parse(fakes.storage.getItem('tgl_sites')).map((s) => s.id), ['b', 'c']);
    assert.deepEqual(labels(), ['Blog', 'Bakery']);
  });
});
