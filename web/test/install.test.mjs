// The desktop download texts: the welcome block of each page and the install
// view must agree with the one download setting and with each other.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { renderInstall, desktopUpdateMarkup, newestVersion } from '../src/install.js';
import { DOWNLOAD_BASE, downloadLinks, aptCommandsWelcome, aptCommandsView } from '../src/install-commands.js';
import { pageHtml as page } from '../../tools/build-web.mjs';
const unescape = (s) => s.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&amp;/g, '&');
const hrefs = (html) => [...html.matchAll(/href="([^"]+)"/g)].map((m) => unescape(m[1])).filter((h) => h.startsWith('http'));
const codeBlock = (html) => unescape(/<pre class="tgl-install-code"><code>([\s\S]*?)<\/code><\/pre>/.exec(html)[1]);

describe('welcome install block of the production page', () => {
  const html = page('index.html');

  it('shows the two-space repository commands on the download base', () => {
    assert.equal(codeBlock(html), aptCommandsWelcome(DOWNLOAD_BASE));
    const lines = codeBlock(html).split('\n');
    assert.equal(lines.length, 6);
    assert.equal(lines[0], `curl -fsSL ${DOWNLOAD_BASE}/apt/public.gpg \\`);
    assert.equal(lines[3], `  ${DOWNLOAD_BASE}/apt stable main" \\`);
    assert.equal(lines[5], 'sudo apt update && sudo apt install tallyglass');
  });

  it('links every download to the download base, as plain same-window links', () => {
    const links = downloadLinks(DOWNLOAD_BASE);
    assert.deepEqual(hrefs(html), [links.windows, links.debAmd64, links.debArm64]);
    assert.doesNotMatch(html, /target=|download[=\s>]/);
  });
});

describe('desktop block of the development and test pages', () => {
  const cases = [
    ['index-dev.html', 'https://dev.tallyglass.app', 'tallyglass-windows(Dev).exe'],
    ['index-test.html', 'https://test.tallyglass.app', 'tallyglass-windows(Test).exe'],
  ];
  for (const [name, base, exe] of cases) {
    it(`${name} links its own environment's packages`, () => {
      const html = page(name);
      assert.deepEqual(hrefs(html), [`${base}/dist/tallyglass-linux-amd64.deb`, `${base}/dist/${exe}`]);
      assert.match(html, /<div id="tgl-login-desktop-install" class="tgl-login-desktop-install" hidden>/);
      assert.match(html, /APT recommended for auto-updates: <code>sudo apt install tallyglass<\/code>/);
    });
  }
});

describe('install view', () => {
  it('shows the four-space variant with --batch --yes and blank lines between the commands', () => {
    const lines = aptCommandsView(DOWNLOAD_BASE).split('\n');
    assert.deepEqual(lines.map((l) => (l === '' ? '' : l.slice(0, 4).trim() === '' ? 'indented' : 'command')),
      ['command', 'indented', '', 'command', 'indented', 'indented', '', 'command']);
    assert.equal(lines[1], '    | sudo gpg --batch --yes --dearmor -o /usr/share/keyrings/tallyglass.gpg');
    assert.equal(lines[7], aptCommandsWelcome(DOWNLOAD_BASE).split('\n')[5]);
  });

  it('fills its container with the downloads and tells its drawing they are painted', () => {
    const drawing = { painted() { this.done = true; } };
    const container = { innerHTML: '' };
    renderInstall(container, drawing);
    const html = container.innerHTML;
    const links = downloadLinks(DOWNLOAD_BASE);
    assert.equal(drawing.done, true);
    assert.match(html, /<h2[^>]*>Install Tallyglass Desktop App<\/h2>/);
    assert.match(html, /Access your analytics from your desktop \u2014 no browser required\./);
    assert.equal(codeBlock(html), aptCommandsView(DOWNLOAD_BASE));
    assert.deepEqual(
      [...html.matchAll(/<a class="([^"]+)" href="([^"]+)">([^<]+)<\/a>/g)].map((m) => [m[1], m[2], m[3]]),
      [
        ['tgl-linux-arch-link tgl-install-deb-link', links.debAmd64, 'x86-64'],
        ['tgl-linux-arch-link tgl-install-deb-link', links.debArm64, 'ARM64'],
        ['tgl-install-exe-link', links.windows, 'Download Windows .exe'],
      ],
    );
    assert.match(html, /Desktop binaries are updated with each release\. Installation via APT is recommended for automatic updates\./);
  });
});

describe('install view inside the desktop program', () => {
  const links = downloadLinks(DOWNLOAD_BASE);

  it('names the installed version and the ways to update, with no download of the program for Windows', () => {
    const html = desktopUpdateMarkup('2.4.27');
    assert.match(html, /<h2[^>]*>Tallyglass Desktop<\/h2>/);
    assert.match(html, /Installed version: <strong id="tgl-installed-version">2\.4\.27<\/strong>/);
    const blocks = [...html.matchAll(/<pre class="tgl-install-code"><code>([\s\S]*?)<\/code><\/pre>/g)].map((m) => unescape(m[1]));
    assert.deepEqual(blocks, ['sudo apt update && sudo apt install tallyglass', aptCommandsView(DOWNLOAD_BASE)]);
    assert.match(html, /Install the newer package over this one:/);
    assert.deepEqual(hrefs(html), [links.debAmd64, links.debArm64]);
    assert.doesNotMatch(html, /Windows|\.exe|Install Tallyglass Desktop App/);
  });

  it('says the program is installed when its version is unknown, and escapes what it is given', () => {
    assert.match(desktopUpdateMarkup(null), /<p class="tgl-install-view-lead">The desktop program is installed\.<\/p>/);
    assert.match(desktopUpdateMarkup('<b>'), /<strong id="tgl-installed-version">&lt;b&gt;<\/strong>/);
  });

  it('takes the newest well-formed release of the version list as the installed one', () => {
    const cases = [
      [['2.4.9', '2.4.10', '2.4.27', '2.4.3'], '2.4.27'],
      [['2.10.0', '2.9.9'], '2.10.0'],
      [['2.4.9', '9.9.9-beta', 3, null, '../x'], '2.4.9'],
      [[], null],
      [{ version: '2.4.27' }, null],
      [undefined, null],
    ];
    for (const [list, want] of cases) assert.equal(newestVersion(list), want, JSON.stringify(list));
  });

  it('is what the view shows once the shell bridge is there', async () => {
    const drawing = { painted() { this.done = true; } };
    const fetched = [];
    const realFetch = globalThis.fetch;
    globalThis.fetch = async (path) => {
      fetched.push(path);
      return { ok: true, json: async () => ['2.4.26', '2.4.27'] };
    };
    globalThis.__DESKTOP_BRIDGE__ = { invoke: async () => null };
    try {
      const container = { innerHTML: '' };
      await renderInstall(container, drawing);
      assert.equal(container.innerHTML, desktopUpdateMarkup('2.4.27'));
      assert.deepEqual(fetched, ['/versions.json']);
      assert.equal(drawing.done, true);
    } finally {
      delete globalThis.__DESKTOP_BRIDGE__;
      globalThis.fetch = realFetch;
    }
  });
});
