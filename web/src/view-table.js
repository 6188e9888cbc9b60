// View key → top-bar title and renderer: the table main.js hands to the router.
// refresh false: no site figures to bring up to date, so the refresh timer
// never redraws the form or the conversation the user is working in.
import {
  renderOverview, renderAudience, renderBehavior, renderWoocommerce, renderClicks,
} from './views/summary.js';
import { renderPages, renderReferrers, renderCampaigns } from './views/tables.js';
import { renderUserFlow } from './views/userflow.js';
import { renderHeatmap } from './views/heatmap.js';
import { renderSites } from './views/sites.js';
import { renderAlerts } from './views/alerts.js';
import { renderExport } from './views/export.js';
import { renderInstall } from './install.js';
import { renderAiSettings } from './ai/settings.js';
import { renderAiChat } from './ai/chat.js';
import { t } from './i18n.js';

// A view's title in the language on screen, read each time it is shown.
const titled = (key, entry) => Object.defineProperty(entry, 'title', { get: () => t(key), enumerable: true });

export const VIEWS = {
  sites: titled('viewTable.title.sites', { render: renderSites }),
  overview: titled('viewTable.title.overview', { render: renderOverview }),
  alerts: titled('viewTable.title.alerts', { render: renderAlerts, refresh: false }),
  pages: titled('viewTable.title.pages', { render: renderPages }),
  audience: titled('viewTable.title.audience', { render: renderAudience }),
  referrers: titled('viewTable.title.referrers', { render: renderReferrers }),
  behavior: titled('viewTable.title.behavior', { render: renderBehavior }),
  woocommerce: titled('viewTable.title.woocommerce', { render: renderWoocommerce }),
  campaigns: titled('viewTable.title.campaigns', { render: renderCampaigns }),
  'user-flow': titled('viewTable.title.userFlow', { render: renderUserFlow }),
  clicks: titled('viewTable.title.clicks', { render: renderClicks }),
  heatmap: titled('viewTable.title.heatmap', { render: renderHeatmap }),
  export: titled('viewTable.title.export', { render: renderExport, refresh: false }),
  install: titled('viewTable.title.install', { render: renderInstall, refresh: false }),
  'ai-settings': titled('viewTable.title.aiSettings', { render: renderAiSettings, refresh: false }),
  'ai-chat': titled('viewTable.title.aiChat', { render: renderAiChat, refresh: false }),
};
