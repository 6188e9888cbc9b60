import { test } from 'node:test';
import assert from 'node:assert/strict';
import { exportQuery, exportFileName, exportPayload } from '../src/views/export.js';

test('export query order, and dates only for the custom range and only when set', () => {
  const rows = [
    ['preset range ignores dates',
      { format: 'csv', range: '30d', type: 'pageviews', dateFrom: '2024-01-01', dateTo: '2024-01-31' },
      'format=csv&period=30d&data_type=pageviews'],
    ['custom without dates', { format: 'json', range: 'custom', type: 'clicks', dateFrom: '', dateTo: '' },
      'format=json&period=custom&data_type=clicks'],
    ['custom with a start only', { format: 'csv', range: 'custom', type: 'sessions', dateFrom: '2024-02-01', dateTo: '' },
      'format=csv&period=custom&data_type=sessions&date_from=2024-02-01'],
    ['custom with an end only', { format: 'csv', range: 'custom', type: 'sessions', dateFrom: '', dateTo: '2024-02-09' },
      'format=csv&period=custom&data_type=sessions&date_to=2024-02-09'],
    ['custom with both', { format: 'csv', range: 'custom', type: 'referrers', dateFrom: '2024-02-01', dateTo: '2024-02-09' },
      'format=csv&period=custom&data_type=referrers&date_from=2024-02-01&date_to=2024-02-09'],
    ['values are percent-encoded', { format: 'csv', range: 'a&b=c', type: 'x y', dateFrom: '', dateTo: '' },
      'format=csv&period=a%26b%3Dc&data_type=x%20y'],
  ];
  for (const [name, input, want] of rows) assert.equal(exportQuery(input), want, name);
});

test('export file names', () => {
  assert.equal(exportFileName('pageviews', '30d', 'csv'), 'tgl-pageviews-30d.csv');
  assert.equal(exportFileName('clicks', 'custom', 'json'), 'tgl-clicks-custom.json');
});

test('a JSON export unwraps the envelope only when ok and data are both true-like', () => {
  const rows = [
    ['envelope', { ok: true, data: [{ a: 1 }] }, [{ a: 1 }]],
    ['true-like ok', { ok: 1, data: { rows: [] } }, { rows: [] }],
    ['failed envelope kept whole', { ok: false, data: [1] }, { ok: false, data: [1] }],
    ['empty data kept whole', { ok: true, data: null }, { ok: true, data: null }],
    ['bare list', [1, 2], [1, 2]],
  ];
  for (const [name, body, want] of rows) assert.deepEqual(exportPayload(body), want, name);
});
