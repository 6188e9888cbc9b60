// The first module app.js evaluates: the user's language is chosen and its
// catalogue asked for before any other module runs (beginLanguage in i18n.js).
import { beginLanguage } from './i18n.js';

beginLanguage();
