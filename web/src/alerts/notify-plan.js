// Which desktop notifications a check's new alerts deserve (pure):
//   planNotifications({fresh, sent, today}) → {notes: [{alertId, title, body, siteIds}], sent}
// Only what needs the user now: a stop, a drop or a spike (movers and level
// shifts wait for the Alerts view), on a day of the last week, at most one
// notification per site per day, and one for them all when more than
// GROUP_OVER sites have news at once. `sent` is the log of the day each site
// was last notified ({siteId: 'YYYY-MM-DD'}); the log returned holds today's
// entries only, which is all the rule needs. alertId is the alert a click
// opens, or '' for a grouped notification (it opens the Alerts list).
// The words are the catalogue's (i18n.js), in the page's language.
import { t, plural } from '../i18n.js';

// Most urgent first: a site with several new alerts is notified of the first.
const NOTIFIED_KINDS = ['stopped', 'drop', 'spike'];
export const GROUP_OVER = 3;
// An alert about a day older than this is news for the Alerts view only: a
// first check, or one after a long absence, would otherwise notify of weeks past.
export const RECENT_DAYS = 7;
const LABEL_CHARS = 60;
const GROUP_LINES = 3;

// Every word a notification says, kept together.
const TITLES = { stopped: 'alerts.notify.title.stopped', drop: 'alerts.notify.title.drop', spike: 'alerts.notify.title.spike' };
const TEXT = {
  title: (kind, site) => t(TITLES[kind], { site }),
  more: (text, n) => plural('alerts.notify.more', n, { text }),
  line: (site, text) => t('alerts.notify.line', { site, text }),
  groupTitle: (n) => plural('alerts.notify.group', n),
  groupMore: (n) => plural('alerts.notify.groupMore', n),
  unnamed: () => t('alerts.notify.unnamed'),
};

const DAY_RE = /^\d{4}-\d{2}-\d{2}$/;
const dayNumber = (text) => (DAY_RE.test(text) ? Date.parse(text + 'T00:00:00Z') / 86400000 : NaN);

// A site's label as a notification shows it: controls made spaces, cut with "…".
function label(alert) {
  // eslint-disable-next-line no-control-regex
  const clean = String(alert.siteLabel ?? '').replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g, ' ').trim();
  if (!clean) return TEXT.unnamed();
  return clean.length > LABEL_CHARS ? clean.slice(0, LABEL_CHARS - 1) + '…' : clean;
}

const rank = (a) => NOTIFIED_KINDS.indexOf(a.kind);
// Most urgent kind first, then the newest day.
const before = (a, b) => rank(a) - rank(b) || (a.date < b.date ? 1 : a.date > b.date ? -1 : 0);

export function planNotifications({ fresh, sent, today }) {
  const todayNumber = dayNumber(today);
  const log = {};
  for (const [site, day] of Object.entries(sent && typeof sent === 'object' ? sent : {})) {
    if (day === today) log[site] = day;
  }
  if (!Number.isFinite(todayNumber) || !Array.isArray(fresh)) return { notes: [], sent: log };

  // Site id → its notifiable new alerts, in the order the sites first come.
  const bySite = new Map();
  for (const a of fresh) {
    if (!a || typeof a.siteId !== 'string' || !a.siteId || rank(a) < 0 || typeof a.text !== 'string') continue;
    const age = todayNumber - dayNumber(a.date);
    if (!(age >= 0 && age <= RECENT_DAYS) || Object.hasOwn(log, a.siteId)) continue;
    if (!bySite.has(a.siteId)) bySite.set(a.siteId, []);
    bySite.get(a.siteId).push(a);
  }
  const sites = [...bySite.values()].map((list) => list.sort(before));
  for (const siteId of bySite.keys()) log[siteId] = today;
  if (!sites.length) return { notes: [], sent: log };

  if (sites.length > GROUP_OVER) {
    const lines = sites.slice(0, GROUP_LINES).map(([a]) => TEXT.line(label(a), a.text));
    const rest = sites.length - GROUP_LINES;
    if (rest > 0) lines.push(TEXT.groupMore(rest));
    return {
      notes: [{ alertId: '', title: TEXT.groupTitle(sites.length), body: lines.join('\n'), siteIds: [...bySite.keys()] }],
      sent: log,
    };
  }
  const notes = sites.map(([first, ...others]) => ({
    alertId: typeof first.id === 'string' ? first.id : '',
    title: TEXT.title(first.kind, label(first)),
    body: others.length ? TEXT.more(first.text, others.length) : first.text,
    siteIds: [first.siteId],
  }));
  return { notes, sent: log };
}
