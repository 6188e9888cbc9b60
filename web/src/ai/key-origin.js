// An API key belongs to the origin it was entered for. The provider record
// stores that origin beside the key, and a key is sent only there: an endpoint
// moved elsewhere after the key was typed never receives it. Pure but for the
// catalogue its notice comes from.
import { t } from '../i18n.js';

export function originOf(address) {
  try {
    const url = new URL(String(address ?? ''));
    return url.origin === 'null' ? '' : url.origin;
  } catch {
    return '';
  }
}

// The origin the record's key was entered for. A record saved before keys
// carried their origin (no tglKeyOrigin member at all) paired its key with
// its own endpoint when the user saved it, so the key belongs there; it gains
// the member on its next save. A member of another type proves nothing.
function keyOriginOf(record) {
  if (record.tglKeyOrigin === undefined) return originOf(record.endpoint);
  return typeof record.tglKeyOrigin === 'string' ? record.tglKeyOrigin : '';
}

// The record's key when it was entered for its endpoint's origin, else ''.
export function sendableKey(record) {
  const key = record && typeof record.apiKey === 'string' ? record.apiKey : '';
  if (!key) return '';
  const origin = originOf(record.endpoint);
  return origin !== '' && keyOriginOf(record) === origin ? key : '';
}

// Whether the record holds a key that must not be sent to its endpoint.
export function keyWithheld(record) {
  return Boolean(record && typeof record.apiKey === 'string' && record.apiKey !== '' && !sendableKey(record));
}

// What the user is told about a key that was not sent or saved.
export function withheldText(endpoint) {
  const origin = originOf(endpoint);
  return origin ? t('ai.key.withheld', { origin }) : t('ai.key.withheldHere');
}
