// The table of tests/grundlage/url_faelle.json checked against node's own WHATWG URL reader,
// so that the core's reader of http(s) addresses and the standard agree case by case.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';

const faelle = JSON.parse(readFileSync(new URL('./url_faelle.json', import.meta.url), 'utf8'));

function lesen(adresse) {
  try {
    const u = new URL(adresse);
    return ['http:', 'https:'].includes(u.protocol) ? u : null;
  } catch {
    return null;
  }
}

test('node reads every address of the table as the table says', () => {
  for (const { adresse, url, nur_browser: nurBrowser } of faelle) {
    const u = lesen(adresse);
    const name = JSON.stringify(adresse);
    if (nurBrowser) {
      assert.ok(u, `${name}: a browser reads it`);
      continue;
    }
    if (!url) {
      assert.equal(u, null, `${name}: no http(s) address`);
      continue;
    }
    assert.ok(u, `${name}: not read`);
    assert.deepEqual(
      [u.protocol, u.username, u.password, u.hostname, u.port, u.pathname, u.search, u.hash],
      [`${url.schema}:`, url.benutzer, url.passwort, url.host, url.port === null ? '' : String(url.port), url.pfad,
        url.abfrage ? `?${url.abfrage}` : '', url.fragment ? `#${url.fragment}` : ''],
      name,
    );
  }
});
