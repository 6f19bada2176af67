#!/usr/bin/env python3
"""Writes the packages of this folder: archives as other packers make them, and broken ones.
Run it again only to change them; the tests read the files, and erwartung.txt says what each
gives. Needs Python 3 and Info-ZIP's zip."""
import io, os, struct, subprocess, tempfile, zipfile

hier = os.path.dirname(os.path.abspath(__file__))

def ziel(name):
    return os.path.join(hier, name)

def feste_zeit(info):
    info.date_time = (2020, 1, 1, 0, 0, 0)
    return info

def schreiben(name, eintraege, art=zipfile.ZIP_STORED):
    with zipfile.ZipFile(ziel(name), "w") as z:
        for n, daten in eintraege:
            info = feste_zeit(zipfile.ZipInfo(n))
            info.compress_type = art
            z.writestr(info, daten)

class OhneSuchen(io.RawIOBase):
    """A stream that cannot seek, so zipfile writes data descriptors after each entry."""
    def __init__(self):
        self.puffer = bytearray()
    def writable(self):
        return True
    def write(self, b):
        self.puffer += b
        return len(b)

# Entries followed by data descriptors (the sizes after the data).
s = OhneSuchen()
with zipfile.ZipFile(s, "w", zipfile.ZIP_DEFLATED) as z:
    for n, d in [("maps/Stadt/global.cfg", b"g" * 100), ("maps/Stadt/a.map", b"karte")]:
        with z.open(feste_zeit(zipfile.ZipInfo(n, (2020, 1, 1, 0, 0, 0))), "w") as f:
            f.write(d)
open(ziel("datendeskriptoren.zip"), "wb").write(bytes(s.puffer))

# ZIP64 records for every entry.
with zipfile.ZipFile(ziel("zip64.zip"), "w", zipfile.ZIP_DEFLATED) as z:
    for n, d in [("vehicles/Bus/bus.bus", b"bus"), ("Liesmich.txt", b"lies")]:
        with z.open(feste_zeit(zipfile.ZipInfo(n)), "w", force_zip64=True) as f:
            f.write(d)

# bzip2 and LZMA compression.
schreiben("bzip2.zip", [("maps/b.txt", b"b" * 1000)], zipfile.ZIP_BZIP2)
schreiben("lzma.zip", [("maps/l.txt", b"l" * 1000)], zipfile.ZIP_LZMA)

# Names with backslashes, as old Windows packers wrote them.
schreiben("rueckstriche.zip", [("Stadt\\maps\\Stadt\\global.cfg", b"g"), ("Stadt\\Liesmich.txt", b"l")])

# Only folders.
schreiben("nur_ordner.zip", [("maps/", b""), ("maps/Stadt/", b"")])

# An archive comment that holds a false end record.
with zipfile.ZipFile(ziel("kommentar.zip"), "w") as z:
    z.writestr(feste_zeit(zipfile.ZipInfo("maps/k.txt")), b"k")
    z.comment = b"PK\x05\x06" + b"\xff" * 18

# Encrypted with the old ZIP password method.
with tempfile.TemporaryDirectory() as t:
    os.makedirs(os.path.join(t, "maps"))
    open(os.path.join(t, "maps", "geheim.txt"), "wb").write(b"geheim")
    os.utime(os.path.join(t, "maps", "geheim.txt"), (1577836800, 1577836800))
    if os.path.exists(ziel("verschluesselt.zip")):
        os.remove(ziel("verschluesselt.zip"))
    subprocess.run(["zip", "-q", "-X", "-P", "geheim", ziel("verschluesselt.zip"), "maps/geheim.txt"], cwd=t, check=True)

# Two directory entries that point at one local header: the second's name does not match.
schreiben("ueberlappend.zip", [("maps/a.txt", b"a" * 50), ("maps/b.txt", b"b" * 50)])
d = bytearray(open(ziel("ueberlappend.zip"), "rb").read())
ende = d.rfind(b"PK\x05\x06")
verzeichnis = struct.unpack_from("<I", d, ende + 16)[0]
zweiter = d.find(b"PK\x01\x02", verzeichnis + 4)
struct.pack_into("<I", d, zweiter + 42, 0)  # the local header offset of the second entry
open(ziel("ueberlappend.zip"), "wb").write(bytes(d))

# Bytes in front of the archive, as a self-extracting program has.
gut = io.BytesIO()
with zipfile.ZipFile(gut, "w") as z:
    z.writestr(feste_zeit(zipfile.ZipInfo("maps/v.txt")), b"v")
open(ziel("vorspann.zip"), "wb").write(b"MZ" + b"\0" * 510 + gut.getvalue())

# An end record that claims far more entries than there are.
schreiben("zu_viele.zip", [("maps/z.txt", b"z")])
d = bytearray(open(ziel("zu_viele.zip"), "rb").read())
ende = d.rfind(b"PK\x05\x06")
struct.pack_into("<HH", d, ende + 8, 60000, 60000)
open(ziel("zu_viele.zip"), "wb").write(bytes(d))
