// Small images for the demo and the end-to-end tests: a BMP of 24 bits as OMSI 2 writes its
// screenshots, and a PNG, each in one colour with a gradient.
//
//   node werkzeuge/demo-bilder.mjs FOLDER   writes two demo screenshots of the game into FOLDER
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';

const helligkeit = (x, breite) => 0.5 + (0.5 * x) / breite;

export function bmp(breite, hoehe, [r, g, b]) {
  const zeile = Math.ceil((breite * 3) / 4) * 4;
  const daten = Buffer.alloc(zeile * hoehe);
  for (let y = 0; y < hoehe; y++) {
    for (let x = 0; x < breite; x++) {
      const h = helligkeit(x, breite);
      daten.set([b * h, g * h, r * h].map(Math.round), y * zeile + x * 3);
    }
  }
  const kopf = Buffer.alloc(54);
  kopf.write('BM', 0, 'latin1');
  kopf.writeUInt32LE(54 + daten.length, 2);
  kopf.writeUInt32LE(54, 10);
  kopf.writeUInt32LE(40, 14);
  kopf.writeInt32LE(breite, 18);
  kopf.writeInt32LE(hoehe, 22);
  kopf.writeUInt16LE(1, 26);
  kopf.writeUInt16LE(24, 28);
  kopf.writeUInt32LE(daten.length, 34);
  return Buffer.concat([kopf, daten]);
}

const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(puffer) {
  let c = 0xffffffff;
  for (const b of puffer) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

export function png(breite, hoehe, [r, g, b]) {
  const stueck = (art, inhalt) => {
    const laenge = Buffer.alloc(4);
    laenge.writeUInt32BE(inhalt.length);
    const rest = Buffer.concat([Buffer.from(art, 'latin1'), inhalt]);
    const pruef = Buffer.alloc(4);
    pruef.writeUInt32BE(crc32(rest));
    return Buffer.concat([laenge, rest, pruef]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(breite, 0);
  ihdr.writeUInt32BE(hoehe, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  const breit = breite * 3 + 1;
  const zeilen = Buffer.alloc(breit * hoehe);
  for (let y = 0; y < hoehe; y++) {
    for (let x = 0; x < breite; x++) {
      const h = helligkeit(x, breite);
      zeilen.set([r * h, g * h, b * h].map(Math.round), y * breit + 1 + x * 3);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), stueck('IHDR', ihdr),
    stueck('IDAT', deflateSync(zeilen)), stueck('IEND', Buffer.alloc(0))]);
}

// Two screenshots of the game: a BMP of a minute ago and a PNG of three days ago.
export function spielScreenshots(ordner) {
  mkdirSync(ordner, { recursive: true });
  const jetzt = Date.now() / 1000;
  const bilder = [['haltestelle.bmp', bmp(320, 180, [230, 140, 50]), 60], ['depot.png', png(320, 180, [40, 110, 200]), 86400 * 3]];
  for (const [name, inhalt, alter] of bilder) {
    writeFileSync(join(ordner, name), inhalt);
    utimesSync(join(ordner, name), jetzt - alter, jetzt - alter);
  }
}

if (process.argv[1] && import.meta.url === new URL(`file://${process.argv[1]}`).href) {
  spielScreenshots(process.argv[2]);
}
