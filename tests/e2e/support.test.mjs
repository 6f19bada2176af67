// The support view in the real window against the stand-in studio: the demo ticket with its
// staff reply and attachment, a new ticket with a file from the real file dialog, a newer staff
// reply announced once after a restart, the read memory kept by the restart and cleared by the
// sign-out; screenshots of list, ticket and form in both languages.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { bildSpeichern, demoAnmelden, element, klicken, oeffnerErsatz, rufe, sitzung, studioServer, tempOrdner, text, weg } from './hilfe.mjs';

const TEXTE = {
  de: { liste: 'Support', meldung: 'Neue Antwort auf dein Ticket T-1001.', gesendet: 'Dein Ticket ist eröffnet. Wir melden uns hier und per Mail.' },
  en: { liste: 'Support', meldung: 'New reply to your ticket T-1001.', gesendet: 'Your ticket has been opened. We will reply here and by mail.' },
};

// Clicks "add files" and answers the real dialog with `wahl`.
async function dateienWaehlen(driver, wahl) {
  await klicken(driver, '[data-tun="sup-dateien"]');
  const gesehen = await rufe(driver, 'test_dateidialog', { wahl });
  assert.equal(gesehen.abgelehnt, undefined, JSON.stringify(gesehen));
  return gesehen.ok;
}

const gelesen = (driver) => driver.executeScript('return window.localStorage.getItem("support_gelesen")');
const meldungen = (driver) => driver.executeScript(
  'return [...document.querySelectorAll("#meldungen .meldung")].map((m) => m.textContent)');

describe('the support view (de)', () => {
  let studio;
  let s;
  let ordner;
  let oeffner;
  let umgebung;
  before(async () => {
    ordner = tempOrdner();
    oeffner = oeffnerErsatz(ordner);
    writeFileSync(join(ordner, 'bericht.txt'), 'Ladefehler bei 80 Prozent');
    studio = await studioServer();
    umgebung = {
      LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e support ${process.pid}`,
      PATH: `${oeffner.bin}:${process.env.PATH}`,
    };
    s = await sitzung({ umgebung, dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'de' }) } });
  });
  const listenAbrufe = async () => (await studio.anfragen()).filter((a) => a.pfad === '/konto/api/support').length;
  after(async () => {
    await s?.beenden();
    studio?.beenden();
    if (ordner) rmSync(ordner, { recursive: true, force: true });
  });

  test('after the sign-in the demo ticket and its staff reply count as read', async () => {
    await demoAnmelden(s.driver);
    await s.driver.wait(async () => (await gelesen(s.driver)) !== null, 10000, 'no read memory');
    assert.deepEqual(JSON.parse(await gelesen(s.driver)), { 1: 3, 4: 6 });
    await klicken(s.driver, '#leiste [data-schluessel="support"]');
    await element(s.driver, '.sup-zeile[data-wert="1"]');
    assert.equal((await s.driver.findElements({ css: '#leiste .neu-zahl' })).length, 0);
    assert.equal((await s.driver.findElements({ css: '.sup-zeile.ungelesen' })).length, 0);
    await bildSpeichern(s.driver, 'support-de-liste');
  });

  test('the ticket shows the staff reply; its attachment goes to the opener as a stored file', async () => {
    await klicken(s.driver, '.sup-zeile[data-wert="1"]');
    await text(s.driver, '.sup-eintrag.team .sup-eintrag-kopf strong', 'Tarnwick');
    await text(s.driver, '.sup-eintrag.team .sup-anhang', 'Anleitung.pdf (47 KB)');
    await bildSpeichern(s.driver, 'support-de-ticket');
    await klicken(s.driver, '.sup-eintrag.team .sup-anhang');
    await s.driver.wait(async () => oeffner.geoeffnet().length === 1, 10000, 'nothing opened');
    const datei = oeffner.geoeffnet()[0];
    assert.match(datei, /\.pdf$/);
    assert.equal(readFileSync(datei, 'latin1').slice(0, 5), '%PDF-');
  });

  test('a new ticket with a file from the real dialog', async () => {
    await klicken(s.driver, '[data-tun="sup-liste"]');
    await klicken(s.driver, '.sup-kopf [data-tun="sup-neu"]');
    await (await element(s.driver, 'input[name="betreff"]')).sendKeys('Ladefehler');
    await (await element(s.driver, 'textarea[name="text"]')).sendKeys('Ostwalde bleibt stehen.');
    await dateienWaehlen(s.driver, [join(ordner, 'bericht.txt')]);
    await text(s.driver, '.sup-datei > span', 'bericht.txt (1 KB)');
    assert.equal(await (await element(s.driver, 'input[name="betreff"]')).getAttribute('value'), 'Ladefehler');
    await bildSpeichern(s.driver, 'support-de-form');
    await klicken(s.driver, 'form[data-form="sup-neu"] button[type="submit"]');
    await text(s.driver, '.sup-eintrag.kunde .sup-anhang', 'bericht.txt (1 KB)');
    await text(s.driver, '.sup-ticket-titel > span', 'T-1007 Ladefehler');
    assert.ok((await meldungen(s.driver)).includes(TEXTE.de.gesendet));
    const wege = (await studio.anfragen()).map((a) => `${a.methode} ${a.pfad}`);
    assert.ok(wege.includes('POST /konto/api/support/neu'), wege.join('\n'));
  });

  test('a newer staff reply is announced once after a restart, which keeps the memory', async () => {
    const antwort = await fetch(`${studio.adresse}/studio/support/1/antwort`, { method: 'POST' });
    assert.equal(antwort.status, 200);
    const daten = s.env.LAUNCHER_DATEN;
    const ansicht = s.env.WEBVIEW2_USER_DATA_FOLDER;
    await s.beenden({ behalten: true });
    const erste = s;
    s = await sitzung({ umgebung: { ...umgebung, LAUNCHER_DATEN: daten, WEBVIEW2_USER_DATA_FOLDER: ansicht } });
    try {
      await text(s.driver, '#leiste [data-schluessel="support"] .neu-zahl', '1', 10000);
      assert.deepEqual(await meldungen(s.driver), [TEXTE.de.meldung]);
      // Another background load (after a new ticket) announces it no more.
      await klicken(s.driver, '#leiste [data-schluessel="support"]');
      await element(s.driver, '.sup-zeile.ungelesen[data-wert="1"]');
      await klicken(s.driver, '.sup-kopf [data-tun="sup-neu"]');
      await (await element(s.driver, 'input[name="betreff"]')).sendKeys('Noch eins');
      await (await element(s.driver, 'textarea[name="text"]')).sendKeys('Frage');
      const vorher = await listenAbrufe();
      await klicken(s.driver, 'form[data-form="sup-neu"] button[type="submit"]');
      await text(s.driver, '.sup-ticket-titel > span', 'T-1010 Noch eins');
      await s.driver.wait(async () => (await listenAbrufe()) > vorher, 10000, 'no background load');
      assert.equal((await meldungen(s.driver)).filter((m) => m === TEXTE.de.meldung).length, 1);
      await text(s.driver, '#leiste [data-schluessel="support"] .neu-zahl', '1');
      // Opening the ticket reads it.
      await klicken(s.driver, '[data-tun="sup-liste"]');
      await klicken(s.driver, '.sup-zeile[data-wert="1"]');
      await weg(s.driver, '#leiste .neu-zahl');
      assert.equal(JSON.parse(await gelesen(s.driver))[1], 9);

      await klicken(s.driver, '#kopf .konto > button[data-tun="klappe"]');
      await klicken(s.driver, '#kopf .klappe [data-tun="abmelden"]');
      await element(s.driver, '#kopf > [data-tun="anmelden"]');
      assert.equal(await gelesen(s.driver), null);
    } finally {
      rmSync(erste.ordner, { recursive: true, force: true });
    }
  });
});

describe('the support view (en)', () => {
  let studio;
  let s;
  before(async () => {
    studio = await studioServer();
    s = await sitzung({
      umgebung: { LAUNCHER_SERVER: studio.adresse, LAUNCHER_TRESOR: `Tarnwick e2e support en ${process.pid}` },
      dateien: { 'einstellungen.json': JSON.stringify({ sprache: 'en' }) },
    });
  });
  after(async () => {
    await s?.beenden();
    studio?.beenden();
  });

  test('list, ticket and form in English', async () => {
    await demoAnmelden(s.driver);
    await klicken(s.driver, '#leiste [data-schluessel="support"]');
    await text(s.driver, '.sup-anzahl', '2 tickets');
    await bildSpeichern(s.driver, 'support-en-liste');
    await klicken(s.driver, '.sup-zeile[data-wert="1"]');
    await text(s.driver, '.sup-eintrag.kunde .sup-eintrag-kopf strong', 'You');
    await bildSpeichern(s.driver, 'support-en-ticket');
    await klicken(s.driver, '[data-tun="sup-liste"]');
    await klicken(s.driver, '.sup-zeile[data-wert="4"]');
    await element(s.driver, '.sup-erledigt');
    await bildSpeichern(s.driver, 'support-en-erledigt');
    await klicken(s.driver, '.sup-erledigt [data-tun="sup-neu"]');
    await text(s.driver, '.sup-anhaenge .hinweis',
      'Up to 5 files per message, at most 10.0 MB each. Allowed are PDF, JPG, PNG, TXT, DOC, DOCX, ODT, RTF, XLS, XLSX, ODS, CSV, LOG.');
    await bildSpeichern(s.driver, 'support-en-form');
  });
});
