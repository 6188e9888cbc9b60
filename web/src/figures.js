// The reads several screens share, as data (no markup, no drawing): one
// site's overview row as All Sites and the report read it, the previous
// window the comparison, the report and the assistant read, and the params
// of the table reads the views and the report make. Everything goes through
// readCached, so a read one screen made is not made again for another.
import { readCached } from './api.js';
import { rangeParams, rangeWindow, comparison, localToday } from './period.js';
import { UnreadableAnswerError, isPlainReadError } from './answers.js';
import { TimeoutError } from './site-client.js';
import { periodNotes } from './notes.js';
import { ageText, groupedCount, fmtSecs, fmtPct } from './format.js';
import { historyWindow, projectMonth } from './projection.js';
import { t } from './i18n.js';

// ---- Tables ---------------------------------------------------------------

const TABLE_ROWS = 100;

// The sort each table the site sorts starts with.
export const TABLE_SORTS = { pages: { field: 'views', dir: 'desc' } };

// The params of a table read: up to 100 rows, the sort when the site sorts
// (the first one unless `choices` name another), then each filter set, in
// the order `choices` holds them.
export function tableParams(endpoint, choices = {}) {
  const p = { limit: TABLE_ROWS };
  const sort = Object.hasOwn(TABLE_SORTS, endpoint) ? TABLE_SORTS[endpoint] : null;
  if (sort) Object.assign(p, { sort: choices.sort || sort.field, sort_dir: choices.sort_dir || sort.dir });
  for (const [key, value] of Object.entries(choices)) {
    if (key !== 'sort' && key !== 'sort_dir' && value) p[key] = value;
  }
  return p;
}

// ---- The previous window ----------------------------------------------------

// What each overview tile compares, in the order the tiles stand (the view
// and the report).
// test: the chance test a change must pass (compare-model.js); the time on
// site has none, as its spread is not known from the answer.
const countTile = (figure) => ({ figure, kind: 'count', test: 'count', text: groupedCount });
const sessionsOf = (a) => a && a.sessions;
export const OVERVIEW_TILES = [
  countTile((a) => a && a.pageviews),
  countTile(sessionsOf),
  { figure: (a) => a && a.avg_time, kind: 'count', text: fmtSecs },
  { figure: (a) => a && a.bounce_rate, kind: 'rate', test: 'rate', base: sessionsOf, lowerIsBetter: true, text: fmtPct },
];
export const WOO_TILES = ['views', 'cart', 'orders'].map((key) =>
  countTile((a) => (a && a.woocommerce_active && a.funnel ? Number(a.funnel[key]) || 0 : null)));

// One endpoint over a fixed window of days. Its failure says nothing of the
// connection: the figures it is compared with had their own read.
export async function readWindow(site, endpoint, win) {
  const params = { period: 'custom', date_from: win.from, date_to: win.to };
  return (await readCached(site, endpoint, params)).data;
}

// The window of an answer's figures, from its daily labels when it has them.
export function answerWindow(answer, range, today = localToday()) {
  const daily = answer && Array.isArray(answer.daily) ? answer.daily : null;
  return rangeWindow(range, daily ? daily.map((e) => e && e.day) : null, today);
}

// The month's pageviews projected to its end, for "This month" only (the
// projection of the month the overview answer covers, projection.js), or
// null: another period, a month not in progress, too little history, or a
// failed read of the weeks before (the figures stand without it).
export async function readProjection(site, range, answer, today = localToday()) {
  if (range.period !== 'thismonth' || !answer || !Array.isArray(answer.daily)) return null;
  const win = answerWindow(answer, range, today);
  const month = today.slice(0, 7);
  if (!win || win.from !== month + '-01') return null;
  try {
    const history = await readWindow(site, 'overview', historyWindow(month));
    return projectMonth({ daily: answer.daily, history: history && history.daily, today });
  } catch {
    return null;
  }
}

// ---- All Sites' rows ----------------------------------------------------------

// What a failed read says in its row, in the user's words.
export function siteErrorText(err) {
  const name = err && err.name;
  if (name === 'AuthError' || (err && (err.status === 401 || err.status === 403))) return t('figures.error.refused');
  if (name === 'HttpError' && err.status) return t('figures.error.http', { status: err.status });
  if (err instanceof TimeoutError || isPlainReadError(err)) return err.message;
  if (err instanceof TypeError || name === 'AbortError' || name === 'TimeoutError') return t('figures.error.unreachable');
  return t('figures.error.unreadable');
}

// A queue that runs at most `limit` tasks at once, in the order given;
// `first` puts a task ahead of those waiting (a Retry the user asked for),
// `background` behind every other (the alerts' check: what the user waits
// for on screen goes first).
export function createLimiter(limit) {
  let running = 0;
  const waiting = [];
  const later = [];
  const next = () => {
    while (running < limit && (waiting.length || later.length)) {
      const { task, resolve, reject } = waiting.length ? waiting.shift() : later.shift();
      running++;
      Promise.resolve().then(task).then(resolve, reject).finally(() => {
        running--;
        next();
      });
    }
  };
  return (task, { first = false, background = false } = {}) => new Promise((resolve, reject) => {
    (background ? later : waiting)[first ? 'unshift' : 'push']({ task, resolve, reject });
    next();
  });
}

const MAX_PARALLEL = 4;

// Every row read, whichever drawing, Retry or report asked for it: a drawing
// that replaced another waits for the older one's reads in flight.
const limited = createLimiter(MAX_PARALLEL);

// Another read of every site (the alerts' check) waits in the same queue,
// behind the rows (`background`).
export const queued = (task, options) => limited(task, options);

// An answer the table can show: one with the counts.
function withCounts(checked) {
  if (!('pageviews' in checked || 'sessions' in checked)) throw new UnreadableAnswerError('overview');
  return checked;
}

// One site's overview through the same caches as every read; when the read
// fails for any reason, the last good answer stored stands in for it, with
// the time it was fetched and the error.
export function readSite(site, params) {
  return readCached(site, 'overview', params, { fallback: 'any', check: withCounts });
}

// A failed read leaves the row in error, with the last good figures when
// they are stored. Returns the window the figures cover, for the deltas.
async function readCurrent(site, row, range) {
  row.prev = null;
  row.base = null;
  row.plan = null;
  try {
    const got = await readSite(site, rangeParams(range));
    row.cur = got.data;
    row.ts = got.fetchedAt;
    row.cached = got.fromStorage;
    row.age = got.fromStorage ? ageText(Date.now() - got.fetchedAt, true) : '';
    row.error = got.fromStorage ? siteErrorText(got.error) : '';
    row.status = got.fromStorage ? 'error' : 'ok';
  } catch (err) {
    row.status = 'error';
    row.cur = null;
    row.cached = false;
    row.age = '';
    row.error = siteErrorText(err);
    return null;
  }
  const daily = Array.isArray(row.cur.daily) ? row.cur.daily : null;
  const labels = daily ? daily.map((e) => e.day) : null;
  const today = localToday();
  row.notes = periodNotes(site.id, labels, range, today);
  return rangeWindow(range, labels, today);
}

// The window compared with, as the range's choice says, and (when today is
// left out) the complete days measured against it.
export function comparisonOf(range, win, today = localToday()) {
  return comparison(win, { mode: range.compare, period: range.period, today });
}

const windowParams = (win) => ({ period: 'custom', date_from: win.from, date_to: win.to });

async function readPrevious(site, row, range, win) {
  const plan = comparisonOf(range, win);
  if (!plan || !plan.compared) return;
  try {
    const [prev, base] = await Promise.all([
      readSite(site, windowParams(plan.compared)),
      plan.partial ? readSite(site, windowParams(plan.basis)) : null,
    ]);
    row.prev = prev.data;
    row.base = base ? base.data : null;
    row.plan = plan;
    row.win = win;
  } catch {
    // The row stands without deltas.
  }
}

// A site taken over from account sync has no credentials here: whatever
// answers at its address is not its owner's figures, so it is never read.
export const signedIn = (site) => Boolean(site && site.credentials);

// One row read whole, in the queue every row read waits in: its figures,
// then the previous period's, each waiting its turn (`first`: at the front,
// for a Retry). A read whose turn comes after `wanted()` turned false is not
// made (a newer drawing took over). A site without credentials is not read:
// its row asks to sign in. `fetched()` is told once the figures are in.
export async function readRow(site, row, range, { first = false, wanted = () => true, fetched = () => {} } = {}) {
  if (!signedIn(site)) {
    Object.assign(row, { status: 'signin', error: '', cached: false, cur: null, prev: null });
    return;
  }
  const win = await limited(() => (wanted() ? readCurrent(site, row, range) : null), { first });
  fetched();
  if (win) {
    await limited(() => (wanted() ? readPrevious(site, row, range, win) : null), { first });
    fetched();
  }
}
