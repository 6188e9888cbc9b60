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

export const VIEWS = {
  sites: { title: 'All Sites', render: renderSites },
  overview: { title: 'Overview', render: renderOverview },
  alerts: { title: 'Alerts', render: renderAlerts, refresh: false },
  pages: { title: 'Top Pages', render: renderPages },
  audience: { title: 'Audience', render: renderAudience },
  referrers: { title: 'Referrers', render: renderReferrers },
  behavior: { title: 'Behavior', render: renderBehavior },
  woocommerce: { title: 'WooCommerce', render: renderWoocommerce },
  campaigns: { title: 'Campaigns', render: renderCampaigns },
  'user-flow': { title: 'User Flow', render: renderUserFlow },
  clicks: { title: 'Click Tracking', render: renderClicks },
  heatmap: { title: 'Heatmap', render: renderHeatmap },
  export: { title: 'Export', render: renderExport, refresh: false },
  install: { title: 'Install', render: renderInstall, refresh: false },
  'ai-settings': { title: 'AI Settings', render: renderAiSettings, refresh: false },
  'ai-chat': { title: 'AI Assistant', render: renderAiChat, refresh: false },
};
