// The sentence each alert carries, stating its numbers: "Pageviews 412 on
// Tue 27 Jan, usually about 2,650". Plain text in English, as the rest of the
// app; a subject (page, referrer) is site-supplied and goes through `esc`
// wherever the text enters markup. Pure.
import { DAY_MS } from './series.js';

const WEEKDAYS = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

// Characters of a subject kept in a sentence.
const SUBJECT_CHARS = 100;

// "Tue 27 Jan", with the year when it is not the year of `todayNumber`.
export function dayWords(n, todayNumber) {
  const d = new Date(n * DAY_MS);
  const words = `${WEEKDAYS[d.getUTCDay()]} ${d.getUTCDate()} ${MONTHS[d.getUTCMonth()]}`;
  const year = d.getUTCFullYear();
  return year === new Date(todayNumber * DAY_MS).getUTCFullYear() ? words : `${words} ${year}`;
}

// Whole numbers with thousands separators, whatever the desktop's language,
// as the rest of the app's exact figures.
export const count = (x) => Math.round(x).toLocaleString('en-US');

// An expected figure is an estimate: three significant digits say so
// ("about 2,650", not "about 2,647").
export function about(x) {
  if (x < 1000) return count(x);
  const step = 10 ** (Math.floor(Math.log10(x)) - 2);
  return count(Math.round(x / step) * step);
}

// A subject as it may stand in a sentence: controls and line breaks made
// spaces, cut with "…".
export function subjectWords(s) {
  // eslint-disable-next-line no-control-regex
  const clean = String(s).replace(/[\u0000-\u001f\u007f-\u009f\u2028\u2029]+/g, ' ').trim();
  return clean.length > SUBJECT_CHARS ? clean.slice(0, SUBJECT_CHARS - 1) + '…' : clean;
}

const percent = (x) => `${Math.round(Math.abs(x) * 100)} %`;

// {kind, per, days, value, expected, ...} → the alert's sentence.
export function alertText(a, { day, todayNumber, subjectLabel }) {
  const on = dayWords(day, todayNumber);
  const usually = `usually about ${about(a.expected)}`;
  const plural = (n, word) => `${count(n)} ${word}${n === 1 ? '' : 's'}`;
  if (a.kind === 'mover') {
    const unit = a.metric === 'page' ? 'view' : 'pageview';
    return `${subjectLabel} ${subjectWords(a.subject)}: ${plural(a.value, unit)} in the 7 days from ${on}, ` +
      `${usually} at the site's traffic (${a.shareNow.toFixed(1)} % of pageviews, was ${a.shareBefore.toFixed(1)} %)`;
  }
  if (a.per === 'week') {
    const tail = a.kind === 'stopped' ? ': tracking may have stopped' : '';
    return `Pageviews ${count(a.value)} in the week from ${on}, ${usually}${tail}`;
  }
  if (a.kind === 'shift') {
    const way = a.value < a.expected ? 'lower' : 'higher';
    return `Pageviews about ${percent(a.value / a.expected - 1)} ${way} since ${on}: ` +
      `${count(a.value)} a day over ${a.days} days, ${usually}`;
  }
  if (a.kind === 'stopped') {
    const figures = a.days > 1 ? `${count(a.value)} a day for ${a.days} days from ${on}` : `${count(a.value)} on ${on}`;
    return `Pageviews ${figures}, ${usually}: tracking may have stopped`;
  }
  return `Pageviews ${count(a.value)} on ${on}, ${usually}`;
}
