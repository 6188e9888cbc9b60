// A stored site found answering at another address (its old one redirects
// there): its records take the new address, stored at once, and a notice
// says so; the view is drawn again from there.
import { state } from '../state.js';
import { saveSites } from '../vault/seal.js';
import { showAlertBanner, removeBanner } from '../screens.js';
import { esc } from '../format.js';
import { tHtml } from '../i18n.js';
import { requestRedraw } from '../view-requests.js';
import { onSiteMoved } from '../site-client.js';
import { siteLabel, pushSiteListToAllSites } from './records.js';

export const MOVED_BANNER = 'tgl-site-moved-banner';

// The notice's words (pure).
export function movedNotice(label, from, to) {
  return tHtml('sites.moved.notice', { label: esc(label), to: '<strong>' + esc(to) + '</strong>', from: esc(from) });
}

async function siteMoved(from, to) {
  const moved = state.sites.filter((s) => s && s.siteUrl === from);
  if (!moved.length) return;
  try {
    await saveSites(state.sites.map((s) => (s && s.siteUrl === from ? { ...s, siteUrl: to } : s)));
  } catch {
    // The vault was sealed meanwhile: the move is learnt again next start.
  }
  removeBanner(MOVED_BANNER);
  showAlertBanner(MOVED_BANNER, 'tgl-site-moved-icon', 'tgl-site-moved-dismiss', movedNotice(siteLabel(moved[0]), from, to));
  pushSiteListToAllSites();
  // The drawing under way read the old address; a new one reads the new.
  requestRedraw(state.view);
}

export function followSiteMoves() {
  onSiteMoved((from, to) => {
    siteMoved(from, to);
  });
}
