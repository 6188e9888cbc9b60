// Finding a site among many: the match on label and address shared by the
// site menu's search and the All Sites filter, the menu's order, and the
// sites used last. Pure apart from the two storage helpers at the end.
import { KEYS, storeGet, storeSet } from '../state.js';
import { matchScore } from '../palette.js';
import { siteLabel } from './records.js';

const RECENT_MAX = 5;

// Lower case without accents, runs of white space as one: "Bäckerei  Nord"
// and "backerei nord" are the same text.
export function foldText(text) {
  return String(text ?? '').normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase()
    .replace(/\s+/g, ' ').trim();
}

// The address as people type it: without the scheme, "www." or a last slash.
export function addressText(url) {
  return foldText(url).replace(/^[a-z][a-z0-9+.-]*:\/\//, '').replace(/^www\./, '').replace(/\/+$/, '');
}

function wordsScore(words, text, whole) {
  if (!words.every((w) => text.includes(w))) return null;
  if (text === whole) return 0;
  if (text.startsWith(whole)) return 1;
  const starts = words.every((w) => text.startsWith(w) || text.includes(' ' + w));
  return starts ? 2 : 3;
}

// How well the query's words name the site: every word in its label (0 the
// whole label, 1 its start, 2 word starts, 3 anywhere) or every word in its
// address (4). null: not all words in either.
export function siteWordScore(site, query) {
  const whole = foldText(query);
  if (!whole) return 0;
  const words = whole.split(' ');
  const label = wordsScore(words, foldText(siteLabel(site)), whole);
  if (label !== null) return label;
  return wordsScore(words, addressText(site.siteUrl), whole) === null ? null : 4;
}

// The letters of the query in order, for a query no site holds word for
// word (a typo, letters left out): 10 and up, so any word match ranks above.
function letterScore(site, query) {
  const scores = [matchScore(query, foldText(siteLabel(site))), matchScore(query, addressText(site.siteUrl))]
    .filter((s) => s !== null);
  return scores.length ? 10 + Math.min(...scores) : null;
}

// Each site's score for the query, null for those it does not find. Word
// matches when any site has one, else the letters in order.
function siteScores(sites, query) {
  const words = sites.map((s) => siteWordScore(s, query));
  if (!foldText(query) || words.some((s) => s !== null)) return words;
  return sites.map((s) => letterScore(s, foldText(query)));
}

// The All Sites filter: the ids of the sites the query finds.
export function matchingIds(sites, query) {
  const scores = siteScores(sites, query);
  return new Set(sites.filter((_, i) => scores[i] !== null).map((s) => s.id));
}

// The site menu's list: without a query the sites used last first (most
// recent first), then the others as listed; with one, the sites it finds,
// best first, recently used ahead of others on a tie.
export function searchSites(sites, query, recent = []) {
  const scores = siteScores(sites, query);
  const recency = (site) => {
    const at = recent.indexOf(site.id);
    return at === -1 ? RECENT_MAX : at;
  };
  return sites.map((site, i) => ({ site, i, score: scores[i], used: recency(site) }))
    .filter((e) => e.score !== null)
    .sort((a, b) => a.score - b.score || a.used - b.used || a.i - b.i)
    .map((e) => e.site);
}

// The list of sites used last with `id` put in front, at most RECENT_MAX.
export function withRecent(recent, id) {
  return [id, ...recent.filter((r) => r !== id)].slice(0, RECENT_MAX);
}

// The stored list, shape-checked: at most RECENT_MAX ids.
export function recentSites() {
  try {
    const list = JSON.parse(storeGet(KEYS.recentSites) || '[]');
    return Array.isArray(list) ? list.filter((id) => typeof id === 'string').slice(0, RECENT_MAX) : [];
  } catch {
    return [];
  }
}

export function noteSiteUsed(id) {
  if (typeof id === 'string' && id) storeSet(KEYS.recentSites, JSON.stringify(withRecent(recentSites(), id)));
}
