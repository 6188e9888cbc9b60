// The template the three pages are written from: sections, escaping, lines that
// hold only a tag, and the mistakes it must refuse rather than drop part of a page.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { renderTemplate } from '../../tools/build-web.mjs';

describe('page template', () => {
  const values = { env: 'DEV', production: false, code: 'a && b < c', empty: '' };
  const cases = [
    ['value inserted as text', '<code>{{code}}</code>', '<code>a &amp;&amp; b &lt; c</code>'],
    ['inline section kept for a set value', 'T{{#env}} - {{env}}{{/env}}.', 'T - DEV.'],
    ['inline section dropped for an empty value', 'T{{#empty}} - x{{/empty}}.', 'T.'],
    ['section lines taken with their tags', 'a\n{{#production}}\nb\n{{/production}}\nc\n', 'a\nc\n'],
    ['inverted section kept for a false value', 'a\n  {{^production}}\nb\n  {{/production}}\nc\n', 'a\nb\nc\n'],
    ['nested sections both decide', '{{#env}}\n{{#production}}\nx\n{{/production}}\ny\n{{/env}}\n', 'y\n'],
    ['comment lines vanish', '{{! a note\n  over two lines }}\n<p>\n', '<p>\n'],
    ['blank lines around sections are kept', '\n{{#env}}\n\nz\n{{/env}}\n', '\n\nz\n'],
  ];
  for (const [name, template, want] of cases) {
    it(name, () => assert.equal(renderTemplate(template, values), want));
  }

  const faults = [
    ['a name the values lack', '{{missing}}', /no value for \{\{missing\}\}/],
    ['a section name the values lack', '{{#missing}}x{{/missing}}', /no value for \{\{#missing\}\}/],
    ['a section never closed', '{{#env}}x', /\{\{#env\}\} is never closed/],
    ['crossed sections', '{{#env}}{{#production}}x{{/env}}{{/production}}', /\{\{\/env\}\} closes no open section/],
    ['a malformed tag', 'a {{ env }} b', /malformed tag/],
  ];
  for (const [name, template, message] of faults) {
    it(`refuses ${name}`, () => assert.throws(() => renderTemplate(template, values), message));
  }
});
