// Seeded event log of a small coffee blog and shop: sessions with their pageviews,
// clicks and shop events. The same seed and the same "now" always give the same log.

export const DAY_MS = 86400000;
export const LOG_DAYS = 120;

export function mulberry32(seed) {
  let a = seed >>> 0;
  return function rand() {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function makePick(rand) {
  // Weighted choice over [value, weight] pairs.
  return (pairs) => {
    let total = 0;
    for (const [, w] of pairs) total += w;
    let r = rand() * total;
    for (const [v, w] of pairs) {
      r -= w;
      if (r < 0) return v;
    }
    return pairs[pairs.length - 1][0];
  };
}

function gauss(rand) {
  const u = Math.max(rand(), 1e-9);
  return Math.sqrt(-2 * Math.log(u)) * Math.cos(2 * Math.PI * rand());
}

export const SITE_LABEL = 'Northwind Coffee';

export const PRODUCTS = [
  { slug: 'ethiopia-yirgacheffe', name: 'Ethiopia Yirgacheffe 250g', price: 14.5, cat: 'beans', w: 14 },
  { slug: 'colombia-huila', name: 'Colombia Huila 1kg', price: 38, cat: 'beans', w: 10 },
  { slug: 'house-espresso-blend', name: 'House Espresso Blend 500g', price: 19, cat: 'beans', w: 16 },
  { slug: 'decaf-swiss-water', name: 'Decaf Swiss Water 250g', price: 13, cat: 'beans', w: 5 },
  { slug: 'hand-grinder-pro', name: 'Hand Grinder Pro', price: 129, cat: 'equipment', w: 9 },
  { slug: 'ceramic-dripper-v60', name: 'Ceramic Dripper V60', price: 24, cat: 'equipment', w: 8 },
  { slug: 'gooseneck-kettle', name: 'Gooseneck Pour-Over Kettle', price: 59, cat: 'equipment', w: 7 },
  { slug: 'barista-scale', name: 'Barista Scale with Timer', price: 45, cat: 'equipment', w: 5 },
  { slug: 'cold-brew-kit', name: 'Cold Brew Kit', price: 35, cat: 'equipment', w: 4 },
  { slug: 'gift-card', name: 'Northwind Gift Card', price: 50, cat: 'gifts', w: 3 },
  { slug: 'tasting-box', name: 'Single-Origin Tasting Box', price: 42, cat: 'gifts', w: 4 },
];

export const POSTS = [
  ['how-to-brew-pour-over', 14], ['espresso-at-home-guide', 12], ['choosing-a-grinder', 9],
  ['cold-brew-recipe', 8], ['coffee-origins-ethiopia', 5], ['water-chemistry-for-coffee', 4],
  ['latte-art-basics', 7], ['storing-coffee-beans', 6], ['aeropress-recipes', 6],
  ['french-press-mistakes', 5], ['decaf-explained', 3], ['roast-levels-explained', 5],
];

const CATEGORIES = ['beans', 'equipment', 'gifts'];

// Page kinds drive the walk; paths are what the log records.
const PAGE = {
  home: '/', blog: '/blog/', shop: '/shop/', cart: '/cart/', checkout: '/checkout/',
  received: '/checkout/order-received/', account: '/my-account/', about: '/about/',
  contact: '/contact/', privacy: '/privacy-policy/',
};

const NEXT = {
  home: [['exit', 35], ['shop', 25], ['post', 15], ['product', 10], ['category', 8], ['about', 4], ['contact', 2], ['account', 1]],
  blog: [['exit', 30], ['post', 60], ['home', 5], ['shop', 5]],
  post: [['exit', 58], ['post', 15], ['product', 12], ['shop', 6], ['blog', 5], ['home', 4]],
  shop: [['exit', 25], ['product', 45], ['category', 20], ['home', 5], ['cart', 5]],
  category: [['exit', 25], ['product', 65], ['shop', 10]],
  product: [['exit', 38], ['addcart', 15], ['product', 20], ['category', 10], ['shop', 10], ['home', 7]],
  cart: [['exit', 30], ['checkout', 55], ['shop', 10], ['product', 5]],
  checkout: [['exit', 35], ['received', 65]],
  received: [['exit', 80], ['home', 10], ['shop', 10]],
  about: [['exit', 50], ['contact', 20], ['home', 20], ['blog', 10]],
  contact: [['exit', 70], ['home', 30]],
  account: [['exit', 40], ['shop', 30], ['home', 30]],
  privacy: [['exit', 80], ['home', 20]],
};

// Median seconds on a page of each kind.
const DWELL = {
  home: 25, blog: 20, post: 150, shop: 35, category: 30, product: 60, cart: 40,
  checkout: 120, received: 20, about: 45, contact: 50, account: 30, privacy: 25,
};

const LOCALES = [
  [{ country: 'United States', language: 'en-US', timezone: 'America/New_York' }, 30],
  [{ country: 'United States', language: 'en-US', timezone: 'America/Los_Angeles' }, 12],
  [{ country: 'United Kingdom', language: 'en-GB', timezone: 'Europe/London' }, 14],
  [{ country: 'Germany', language: 'de-DE', timezone: 'Europe/Berlin' }, 10],
  [{ country: 'France', language: 'fr-FR', timezone: 'Europe/Paris' }, 6],
  [{ country: 'Netherlands', language: 'nl-NL', timezone: 'Europe/Amsterdam' }, 5],
  [{ country: 'Canada', language: 'en-CA', timezone: 'America/Toronto' }, 6],
  [{ country: 'Australia', language: 'en-AU', timezone: 'Australia/Sydney' }, 5],
  [{ country: 'Japan', language: 'ja-JP', timezone: 'Asia/Tokyo' }, 4],
  [{ country: 'Brazil', language: 'pt-BR', timezone: 'America/Sao_Paulo' }, 3],
  [{ country: 'Spain', language: 'es-ES', timezone: 'Europe/Madrid' }, 3],
  [{ country: 'India', language: 'en-IN', timezone: 'Asia/Kolkata' }, 2],
];

const DEVICES = {
  desktop: {
    os: [['Windows', 55], ['macOS', 32], ['Linux', 9], ['ChromeOS', 4]],
    browsers: {
      Windows: [['Chrome', 65], ['Edge', 20], ['Firefox', 12], ['Opera', 3]],
      macOS: [['Safari', 45], ['Chrome', 45], ['Firefox', 10]],
      Linux: [['Firefox', 50], ['Chrome', 50]],
      ChromeOS: [['Chrome', 1]],
    },
    viewports: [['1920x1080', 35], ['1536x864', 20], ['1440x900', 15], ['1366x768', 15], ['2560x1440', 10], ['1280x720', 5]],
  },
  mobile: {
    os: [['Android', 55], ['iOS', 45]],
    browsers: {
      Android: [['Chrome', 80], ['Samsung Internet', 15], ['Firefox', 5]],
      iOS: [['Safari', 85], ['Chrome', 15]],
    },
    viewports: [['390x844', 30], ['393x873', 20], ['412x915', 20], ['375x667', 15], ['360x800', 15]],
  },
  tablet: {
    os: [['iPadOS', 60], ['Android', 40]],
    browsers: { iPadOS: [['Safari', 1]], Android: [['Chrome', 1]] },
    viewports: [['820x1180', 45], ['768x1024', 35], ['800x1280', 20]],
  },
};

// Traffic sources: referrer domain, UTM values and where such visitors land.
const SOURCES = [
  [{ ref: 'google.com', land: [['post', 65], ['product', 20], ['home', 10], ['shop', 5]] }, 38],
  [{ ref: 'bing.com', land: [['post', 60], ['product', 20], ['home', 20]] }, 5],
  [{ ref: 'duckduckgo.com', land: [['post', 70], ['product', 20], ['home', 10]] }, 4],
  [{ ref: '', land: [['home', 55], ['shop', 15], ['post', 15], ['product', 10], ['account', 5]] }, 22],
  [{ ref: 'facebook.com', land: [['post', 80], ['product', 20]] }, 5],
  [{ ref: 't.co', land: [['post', 85], ['product', 15]] }, 3],
  [{ ref: 'reddit.com', land: [['post', 90], ['product', 10]] }, 4],
  [{ ref: 'pinterest.com', land: [['post', 75], ['product', 25]] }, 4],
  [{ ref: 'news.ycombinator.com', land: [['post', 1]] }, 1],
  [{ ref: 'coffeegeek.com', land: [['post', 50], ['product', 50]] }, 2],
  [{ ref: 'sprudge.com', land: [['post', 60], ['home', 40]] }, 2],
  [{ ref: 'home-barista.com', land: [['product', 70], ['post', 30]] }, 2],
  [{ ref: '', utm: ['newsletter', 'email', 'spring_beans'], land: [['product', 60], ['shop', 40]] }, 4],
  [{ ref: 'facebook.com', utm: ['facebook', 'cpc', 'grinder_launch'], land: [['grinder', 1]] }, 3],
  [{ ref: 'google.com', utm: ['google', 'cpc', 'brand_search'], land: [['home', 60], ['shop', 40]] }, 3],
  [{ ref: 'instagram.com', utm: ['instagram', 'social', 'latte_art_week'], land: [['latte', 1]] }, 2],
  [{ ref: 'sprudge.com', utm: ['partner', 'referral', 'cafe_partners'], land: [['home', 50], ['product', 50]] }, 1],
];

function el(tag, text, selector, href, protocol, x, y, w) {
  return { tag, text, selector, href, protocol, x, y, w };
}

const HEADER = [
  el('a', SITE_LABEL, 'header a.site-logo', '/', 'internal', 12, 2, 4),
  el('a', 'Shop', 'header nav a.menu-shop', '/shop/', 'internal', 55, 2.5, 6),
  el('a', 'Blog', 'header nav a.menu-blog', '/blog/', 'internal', 63, 2.5, 4),
  el('a', 'About', 'header nav a.menu-about', '/about/', 'internal', 71, 2.5, 2),
  el('a', 'Cart', 'header a.cart-contents', '/cart/', 'internal', 90, 2.5, 3),
  el('button', 'Search', 'header button.search-toggle', '', '', 95, 2.5, 2),
];
const FOOTER = [
  el('a', 'Instagram', 'footer a.social-instagram', 'https://instagram.com/northwindcoffee', 'external', 40, 97, 1),
  el('a', 'hello@northwind.coffee', 'footer a.contact-mail', 'mailto:hello@northwind.coffee', 'mailto', 50, 97, 1),
  el('a', 'Privacy Policy', 'footer a.privacy', '/privacy-policy/', 'internal', 60, 98.5, 0.5),
  el('a', 'Call us', 'footer a.contact-phone', 'tel:+15551234567', 'tel', 70, 97, 0.5),
];

function productCards(ps, ys) {
  const out = [];
  ps.forEach((p, i) => {
    out.push(el('a', p.name, 'ul.products li.product a.woocommerce-loop-product__link',
      `/product/${p.slug}/`, 'internal', [20, 50, 80][i % 3], ys[Math.floor(i / 3) % ys.length], 4 - (i % 3)));
  });
  return out;
}

function elementsFor(kind, product, post) {
  const featured = PRODUCTS.slice(0, 3);
  switch (kind) {
    case 'home':
      return [
        el('a', 'Shop the new harvest', 'main .hero a.button', '/shop/', 'internal', 50, 22, 12),
        ...productCards(featured, [45]),
        el('a', 'Read the blog', 'main a.more-posts', '/blog/', 'internal', 50, 70, 4),
        el('button', 'Subscribe', 'form.newsletter button[type=submit]', '', '', 62, 85, 3),
      ];
    case 'post': {
      const rel = PRODUCTS[post.length % PRODUCTS.length];
      return [
        el('a', 'Jump to the recipe', 'nav.toc a.toc-recipe', '#recipe', 'anchor', 30, 12, 6),
        el('a', rel.name, 'article .entry-content a.product-mention', `/product/${rel.slug}/`, 'internal', 42, 40, 8),
        el('img', '', 'article .entry-content figure img', '', '', 50, 28, 3),
        el('a', 'Share on X', 'article .share a.share-x', 'https://x.com/intent/post', 'external', 30, 88, 2),
        el('a', 'More brewing guides', 'article a.related-posts', '/blog/', 'internal', 50, 82, 3),
      ];
    }
    case 'blog':
      return POSTS.slice(0, 6).map(([slug], i) => el('a', slug.replace(/-/g, ' '), 'main article h2 a',
        `/blog/${slug}/`, 'internal', 35, 18 + i * 12, 6 - i));
    case 'shop':
      return [el('select', '', 'form.woocommerce-ordering select.orderby', '', '', 85, 14, 2),
        ...productCards(PRODUCTS.slice(0, 9), [30, 50, 70]),
        el('a', '2', 'nav.woocommerce-pagination a.page-numbers', '/shop/page/2/', 'internal', 50, 92, 1)];
    case 'category':
      return productCards(PRODUCTS.slice(3, 9), [32, 58]);
    case 'product':
      return [
        el('button', 'Add to cart', 'form.cart button.single_add_to_cart_button', '', '', 72, 38, 10),
        el('img', '', 'div.woocommerce-product-gallery img', '', '', 28, 30, 5),
        el('input', '', 'form.cart input.qty', '', '', 62, 38, 2),
        el('a', 'Reviews', 'ul.wc-tabs a[href="#tab-reviews"]', '#tab-reviews', 'anchor', 40, 60, 3),
        ...productCards(PRODUCTS.filter((p) => p !== product).slice(0, 3), [86]),
      ];
    case 'cart':
      return [
        el('a', 'Proceed to checkout', '.wc-proceed-to-checkout a.checkout-button', '/checkout/', 'internal', 75, 55, 10),
        el('button', 'Update cart', 'button[name=update_cart]', '', '', 40, 48, 2),
        el('button', 'Apply coupon', 'button[name=apply_coupon]', '', '', 22, 48, 2),
        el('a', '×', 'td.product-remove a.remove', '/cart/', 'internal', 6, 30, 1),
      ];
    case 'checkout':
      return [
        el('button', 'Place order', '#place_order', '', '', 75, 80, 10),
        el('input', '', '#billing_email', '', '', 30, 30, 4),
        el('input', '', '#billing_address_1', '', '', 30, 40, 3),
      ];
    case 'received':
      return [el('a', 'Continue shopping', 'a.wc-backward', '/shop/', 'internal', 50, 60, 4)];
    case 'contact':
      return [el('button', 'Send message', 'form.wpcf7-form input[type=submit]', '', '', 50, 70, 6),
        el('a', 'hello@northwind.coffee', 'main a.contact-mail', 'mailto:hello@northwind.coffee', 'mailto', 50, 35, 3)];
    case 'about':
      return [el('a', 'Visit our roastery', 'main a.map-link', 'https://maps.example.com/northwind', 'external', 50, 60, 3)];
    default:
      return [];
  }
}

function clampPct(v) {
  return Math.round(Math.min(100, Math.max(0, v)) * 10) / 10;
}

export function isoDay(ms) {
  return new Date(ms).toISOString().slice(0, 10);
}

export function startOfDay(date) {
  return Date.UTC(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate());
}

// Builds the log: { sessions: [...] } sorted by start time. A session holds
// its context (device, browser, os, viewport, language, timezone, country,
// referrer, utm_*) and its events: views [{path, t, duration, scroll}],
// clicks [{path, t, x, y, tag, text, selector, href, protocol}],
// woo [{type: 'view'|'cart'|'order', product, t, qty?, total?}].
export function generateLog({ seed = 42, now = new Date(), days = LOG_DAYS } = {}) {
  const rand = mulberry32(seed);
  const pick = makePick(rand);
  const nowMs = now.getTime();
  const today = startOfDay(now);
  const sessions = [];
  const productPairs = PRODUCTS.map((p) => [p, p.w]);
  const postPairs = POSTS.map(([slug, w]) => [slug, w]);
  let n = 0;

  for (let d = days - 1; d >= 0; d--) {
    const dayStart = today - d * DAY_MS;
    const weekday = new Date(dayStart).getUTCDay();
    const weekFactor = weekday === 0 ? 0.75 : weekday === 6 ? 0.8 : 1.08;
    const growth = 0.8 + 0.4 * ((days - d) / days);
    const newsletterDay = weekday === 2; // newsletter goes out on Tuesdays
    const count = Math.max(3, Math.round(28 * weekFactor * growth * (1 + 0.18 * gauss(rand))));
    const starts = [];
    for (let i = 0; i < count; i++) starts.push(dayStart + Math.floor(rand() * DAY_MS));
    starts.sort((a, b) => a - b);

    for (const start of starts) {
      const device = pick([['desktop', 52], ['mobile', 40], ['tablet', 8]]);
      const dev = DEVICES[device];
      const os = pick(dev.os);
      const browser = pick(dev.browsers[os]);
      const viewport = pick(dev.viewports);
      const locale = pick(LOCALES);
      const src = pick(newsletterDay
        ? SOURCES.map(([s, w]) => [s, s.utm && s.utm[0] === 'newsletter' ? w * 6 : w])
        : SOURCES);
      const session = {
        id: '',
        start,
        day: isoDay(start),
        device, browser, os, viewport,
        language: locale.language, timezone: locale.timezone, country: locale.country,
        referrer: src.ref,
        utm_source: src.utm ? src.utm[0] : '',
        utm_medium: src.utm ? src.utm[1] : '',
        utm_campaign: src.utm ? src.utm[2] : '',
        views: [], clicks: [], woo: [],
      };

      let kind = pick(src.land);
      let product = null;
      let post = null;
      if (kind === 'grinder') { kind = 'product'; product = PRODUCTS.find((p) => p.slug === 'hand-grinder-pro'); }
      if (kind === 'latte') { kind = 'post'; post = 'latte-art-basics'; }
      const cart = [];
      let t = start;
      for (let step = 0; step < 12; step++) {
        if (kind === 'product' && !product) product = pick(productPairs);
        if (kind === 'post' && !post) post = pick(postPairs);
        let path;
        let category = null;
        if (kind === 'product') path = `/product/${product.slug}/`;
        else if (kind === 'post') path = `/blog/${post}/`;
        else if (kind === 'category') {
          category = product ? product.cat : CATEGORIES[Math.floor(rand() * CATEGORIES.length)];
          path = `/shop/${category}/`;
        } else path = PAGE[kind];

        const duration = Math.min(1800, Math.max(2, Math.round(DWELL[kind] * Math.exp(0.8 * gauss(rand)))));
        const scroll = Math.round(Math.min(100, Math.max(5, (kind === 'post' ? 70 : 55) + 25 * gauss(rand))));
        session.views.push({ path, t, duration, scroll });
        if (kind === 'product') session.woo.push({ type: 'view', product: product.name, t });
        if (kind === 'received' && cart.length) {
          const total = Math.round(cart.reduce((s, c) => s + c.p.price * c.qty, 0) * 100) / 100;
          session.woo.push({ type: 'order', product: cart.map((c) => c.p.name).join(', '), t, total });
          cart.length = 0;
        }

        let next = pick(NEXT[kind]);
        if (next === 'checkout' && !cart.length) next = 'shop';
        if (next === 'received' && !cart.length) next = 'exit';

        // Clicks on this page: a few random ones, plus the one that led on.
        const elements = [...HEADER, ...elementsFor(kind, product, post || ''), ...FOOTER];
        const pairs = elements.map((e) => [e, e.w]);
        const nClicks = pick([[0, 45], [1, 35], [2, 15], [3, 5]]);
        const clickAt = (e) => {
          session.clicks.push({
            path, t: t + Math.floor(rand() * duration * 1000),
            x: clampPct(e.x + 2.2 * gauss(rand)), y: clampPct(e.y + 1.6 * gauss(rand)),
            tag: e.tag, text: e.text, selector: e.selector, href: e.href, protocol: e.protocol,
          });
        };
        for (let i = 0; i < nClicks; i++) clickAt(pick(pairs));
        if (next === 'addcart') {
          clickAt(elements.find((e) => e.text === 'Add to cart'));
          const qty = rand() < 0.8 ? 1 : 2;
          cart.push({ p: product, qty });
          session.woo.push({ type: 'cart', product: product.name, t: t + duration * 500, qty });
          next = rand() < 0.7 ? 'cart' : 'product';
        }
        if (next === 'exit') break;

        t += duration * 1000;
        const prevProduct = product;
        if (next === 'product') {
          let p = pick(productPairs);
          if (p === prevProduct) p = PRODUCTS[(PRODUCTS.indexOf(p) + 1) % PRODUCTS.length];
          product = p;
        } else if (next !== 'category') {
          product = next === 'cart' || next === 'checkout' ? product : null;
        }
        if (next === 'post') {
          let p = pick(postPairs);
          if (p === post) p = POSTS[(POSTS.findIndex(([s]) => s === p) + 1) % POSTS.length][0];
          post = p;
        } else post = null;
        kind = next;
      }

      if (start > nowMs) continue; // today's sessions that have not happened yet
      n++;
      session.id = 's' + String(n).padStart(5, '0');
      sessions.push(session);
    }
  }
  return { sessions };
}

// Hostile variant of a text: markup, both quotes and non-Latin text, and for
// some values a very long tail. Injective, so distinct values stay distinct.
const HOSTILE = '<img src=x onerror=alert(1)>"\'</script>&amp; Ünïcødé 日本語 العربية';
const LONG = '/' + 'a-very-long-path-segment-'.repeat(14);

function hash(s) {
  let h = 2166136261;
  for (let i = 0; i < s.length; i++) h = Math.imul(h ^ s.charCodeAt(i), 16777619);
  return h >>> 0;
}

export function hostileText(s) {
  if (s === '' || s == null) return s;
  return `${s} ${HOSTILE}`;
}

export function hostilePath(p) {
  if (!p) return p;
  return `${p}${HOSTILE}${hash(p) % 3 === 0 ? LONG : ''}/`;
}

// The harshest variant, for the injection walk. Every payload would set the
// global EVIL_GLOBAL or create an element whose id starts with EVIL_ID if it
// ever ran or got into the page; with them a javascript: link, both quotes,
// right-to-left overrides, emoji and, for some values, a 10 kB tail.
export const EVIL_GLOBAL = '__tglEvil';
export const EVIL_ID = 'tgl-evil-';
const EVIL = `<img id="${EVIL_ID}img" src=x onerror="window.${EVIL_GLOBAL}=1">`
  + `<script id="${EVIL_ID}script">window.${EVIL_GLOBAL}=2</script>`
  + `<a id="${EVIL_ID}a" href="javascript:window.${EVIL_GLOBAL}=3">link</a>`
  + `<svg id="${EVIL_ID}svg" onload="window.${EVIL_GLOBAL}=4"></svg>`
  + `<iframe id="${EVIL_ID}frame" srcdoc="<script>parent.${EVIL_GLOBAL}=5</script>"></iframe>`
  + `<style id="${EVIL_ID}style">*{display:none}</style>`
  + `"' javascript:window.${EVIL_GLOBAL}=6 \u202Eright-to-left\u202C \u05E2\u05D1\u05E8\u05D9\u05EA \u0627\u0644\u0639\u0631\u0628\u064A\u0629 \u{1F469}\u200D\u{1F4BB}\u{1F525}`;
const TEN_KB = ' ' + 'ten-kilobytes '.repeat(732);

export function evilText(s) {
  if (s === '' || s == null) return s;
  return `${s} ${EVIL}${hash(String(s)) % 4 === 0 ? TEN_KB : ''}`;
}

export function evilPath(p) {
  if (!p) return p;
  return `${p}${EVIL}${hash(p) % 4 === 0 ? TEN_KB : ''}/`;
}

// A link target as a page could hold it: a javascript: address.
function evilHref(h) {
  if (!h) return h;
  return `javascript:window.${EVIL_GLOBAL}=7//${evilText(h)}`;
}

// The same log with every text value made hostile (empty values stay empty,
// since emptiness carries meaning: direct visits, clicks without a link);
// evil: the harshest variant above instead of the plain hostile one.
export function hostileLog(log, { evil = false } = {}) {
  const T = evil ? evilText : hostileText;
  const P = evil ? evilPath : hostilePath;
  const href = evil ? evilHref : T;
  return {
    sessions: log.sessions.map((s) => ({
      ...s,
      device: T(s.device), browser: T(s.browser), os: T(s.os), viewport: T(s.viewport),
      language: T(s.language), timezone: T(s.timezone), country: T(s.country),
      referrer: T(s.referrer), utm_source: T(s.utm_source), utm_medium: T(s.utm_medium),
      utm_campaign: T(s.utm_campaign),
      views: s.views.map((v) => ({ ...v, path: P(v.path) })),
      clicks: s.clicks.map((c) => ({
        ...c, path: P(c.path), tag: T(c.tag), text: T(c.text), selector: T(c.selector),
        href: href(c.href), protocol: T(c.protocol),
      })),
      woo: s.woo.map((w) => ({ ...w, product: T(w.product) })),
    })),
  };
}
