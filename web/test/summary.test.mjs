import { test } from 'node:test';
import assert from 'node:assert/strict';
import { funnelRows, clickLabel } from '../src/views/summary.js';

test('funnel conversions: "—" first, one decimal after a non-empty stage, "0%" after an empty one', () => {
  const rows = [
    ['no product views', { views: 0, cart: 0, orders: 0 }, ['\u2014', '0%', '0%']],
    ['no carts out of ten views', { views: 10, cart: 0, orders: 0 }, ['\u2014', '0.0%', '0%']],
    ['ordinary shop', { views: 300, cart: 100, orders: 33 }, ['\u2014', '33.3%', '33.0%']],
    ['rounding tie goes up', { views: 16, cart: 1, orders: 1 }, ['\u2014', '6.3%', '100.0%']],
    ['missing funnel', undefined, ['\u2014', '0%', '0%']],
  ];
  for (const [name, funnel, want] of rows) {
    const got = funnelRows(funnel);
    assert.deepEqual(got.map((r) => r.name), ['Product Views', 'Add to Cart', 'Orders'], name);
    assert.deepEqual(got.map((r) => r.conversion), want, name);
  }
});

test('click chart labels: destination, else text, else protocol, cut to 30', () => {
  const rows = [
    [{ href_value: 'https://x.test/', element_text: 'Go', href_protocol: 'https' }, 'https://x.test/'],
    [{ href_value: '', element_text: 'Buy now', href_protocol: 'javascript' }, 'Buy now'],
    [{ href_value: '', element_text: '', href_protocol: 'mailto' }, 'mailto'],
    [{ href_value: 'h'.repeat(31) }, 'h'.repeat(29) + '\u2026'],
  ];
  for (const [entry, want] of rows) assert.equal(clickLabel(entry), want);
});
