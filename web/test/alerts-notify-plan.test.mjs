// Which notifications a check's new alerts give: the kinds that notify, one
// per site per day, the group for many sites, the texts with their numbers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { planNotifications } from '../../web/src/alerts/notify-plan.js';

const TODAY = '2027-01-14';
const TEXTS = {
  stopped: 'Pageviews 0 on Wed 13 Jan, usually about 412: tracking may have stopped',
  drop: 'Pageviews 412 on Tue 12 Jan, usually about 2,650',
  spike: 'Pageviews 9,310 on Wed 13 Jan, usually about 2,650',
  shift: 'Pageviews about 30 % lower since Fri 8 Jan: 1,850 a day over 5 days, usually about 2,650',
  mover: 'Page /shop/: 900 views in the 7 days from Fri 8 Jan, usually about 300 at the site\'s traffic (9.0 % of pageviews, was 3.0 %)',
};
const alert = (siteId, kind, date, siteLabel = siteId[0].toUpperCase() + siteId.slice(1)) => ({
  id: `${siteId}:${kind}:${kind === 'mover' ? 'page' : 'pageviews'}:${date}`,
  siteId, siteLabel, kind, date, metric: 'pageviews', text: TEXTS[kind],
});
const sites = (n, kind = 'drop') =>
  Array.from({ length: n }, (_, i) => alert(`s${i + 1}`, kind, '2027-01-12', `Site ${i + 1}`));

test('notifications planned from a check\'s new alerts', () => {
  const cases = [
    {
      name: 'a stop notifies with its numbers',
      fresh: [alert('shop', 'stopped', '2027-01-13')],
      notes: [{ alertId: 'shop:stopped:pageviews:2027-01-13', title: 'Shop: tracking may have stopped', body: TEXTS.stopped, siteIds: ['shop'] }],
      sent: { shop: TODAY },
    },
    {
      name: 'movers and shifts never notify, and mark no site as notified',
      fresh: [alert('shop', 'mover', '2027-01-08'), alert('shop', 'shift', '2027-01-08')],
      notes: [],
      sent: {},
    },
    {
      name: 'a site with several new alerts gets one, the most urgent, saying how many more',
      fresh: [alert('shop', 'spike', '2027-01-13'), alert('shop', 'drop', '2027-01-12'), alert('shop', 'mover', '2027-01-08')],
      notes: [{ alertId: 'shop:drop:pageviews:2027-01-12', title: 'Shop: pageviews dropped', body: TEXTS.drop + ' (and 1 more new alert)', siteIds: ['shop'] }],
      sent: { shop: TODAY },
    },
    {
      name: 'a site notified today gets no second one; another site still does',
      fresh: [alert('shop', 'stopped', '2027-01-13'), alert('blog', 'spike', '2027-01-13')],
      sentBefore: { shop: TODAY },
      notes: [{ alertId: 'blog:spike:pageviews:2027-01-13', title: 'Blog: pageviews spiked', body: TEXTS.spike, siteIds: ['blog'] }],
      sent: { shop: TODAY, blog: TODAY },
    },
    {
      name: 'yesterday\'s notification does not hold today\'s back, and old days leave the log',
      fresh: [alert('shop', 'drop', '2027-01-12')],
      sentBefore: { shop: '2027-01-13', blog: '2027-01-02' },
      notes: [{ alertId: 'shop:drop:pageviews:2027-01-12', title: 'Shop: pageviews dropped', body: TEXTS.drop, siteIds: ['shop'] }],
      sent: { shop: TODAY },
    },
    {
      name: 'a day more than a week back is left to the Alerts view; seven days back still notifies',
      fresh: [alert('shop', 'spike', '2027-01-06'), alert('blog', 'drop', '2027-01-07')],
      notes: [{ alertId: 'blog:drop:pageviews:2027-01-07', title: 'Blog: pageviews dropped', body: TEXTS.drop, siteIds: ['blog'] }],
      sent: { blog: TODAY },
    },
    {
      name: 'three sites at once: one each',
      fresh: sites(3),
      notes: [1, 2, 3].map((i) => ({ alertId: `s${i}:drop:pageviews:2027-01-12`, title: `Site ${i}: pageviews dropped`, body: TEXTS.drop, siteIds: [`s${i}`] })),
      sent: { s1: TODAY, s2: TODAY, s3: TODAY },
    },
    {
      name: 'four sites at once: one notification for all, naming them',
      fresh: sites(4),
      notes: [{
        alertId: '', title: 'Alerts on 4 sites', siteIds: ['s1', 's2', 's3', 's4'],
        body: `Site 1: ${TEXTS.drop}\nSite 2: ${TEXTS.drop}\nSite 3: ${TEXTS.drop}\nand 1 more site`,
      }],
      sent: { s1: TODAY, s2: TODAY, s3: TODAY, s4: TODAY },
    },
    {
      name: 'the group counts sites, not alerts, and leaves out the sites notified today',
      fresh: [...sites(6), alert('s1', 'stopped', '2027-01-13', 'Site 1')],
      sentBefore: { s6: TODAY },
      notes: [{
        alertId: '', title: 'Alerts on 5 sites', siteIds: ['s1', 's2', 's3', 's4', 's5'],
        body: `Site 1: ${TEXTS.stopped}\nSite 2: ${TEXTS.drop}\nSite 3: ${TEXTS.drop}\nand 2 more sites`,
      }],
      sent: { s1: TODAY, s2: TODAY, s3: TODAY, s4: TODAY, s5: TODAY, s6: TODAY },
    },
    {
      name: 'a label with line breaks and controls is one line, a long one cut, none at all says "A site"',
      fresh: [alert('a', 'drop', '2027-01-12', 'Shop\n\u0007Ünïcødé'), alert('b', 'drop', '2027-01-12', 'x'.repeat(80)), alert('c', 'drop', '2027-01-12', '')],
      notes: [
        { alertId: 'a:drop:pageviews:2027-01-12', title: 'Shop Ünïcødé: pageviews dropped', body: TEXTS.drop, siteIds: ['a'] },
        { alertId: 'b:drop:pageviews:2027-01-12', title: 'x'.repeat(59) + '…: pageviews dropped', body: TEXTS.drop, siteIds: ['b'] },
        { alertId: 'c:drop:pageviews:2027-01-12', title: 'A site: pageviews dropped', body: TEXTS.drop, siteIds: ['c'] },
      ],
      sent: { a: TODAY, b: TODAY, c: TODAY },
    },
    {
      name: 'entries that are no alert are passed over',
      fresh: [null, 'drop', { kind: 'drop', date: '2027-01-12', text: 'x' }, { ...alert('shop', 'drop', 'yesterday') }, { ...alert('shop', 'drop', '2027-01-12'), text: 5 }, alert('shop', 'drop', '2027-01-15')],
      notes: [],
      sent: {},
    },
  ];
  for (const c of cases) {
    const got = planNotifications({ fresh: c.fresh, sent: c.sentBefore ?? {}, today: TODAY });
    assert.deepEqual(got, { notes: c.notes, sent: c.sent }, c.name);
  }
});

test('a log or a day that cannot be read plans nothing and keeps what it can', () => {
  assert.deepEqual(planNotifications({ fresh: sites(1), sent: 'junk', today: TODAY }).sent, { s1: TODAY });
  assert.deepEqual(planNotifications({ fresh: sites(1), sent: { s1: TODAY }, today: 'today' }), { notes: [], sent: {} });
  assert.deepEqual(planNotifications({ fresh: 'junk', sent: { s1: TODAY }, today: TODAY }), { notes: [], sent: { s1: TODAY } });
});
