import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { menuRowHtml } from '../src/sites/switcher.js';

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
