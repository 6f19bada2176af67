/*
 * Recognises products in the game folder by comparing salted fingerprints of its files with lists
 * the server computes for the same salt. A search picks the library versions worth asking for,
 * fetches one list for each, walks the content folders once for all lists together and then keeps
 * the best version per product. Path keys decide which files are opened at all; content keys
 * decide whether an opened file matches. The finds end up in the shared search state, where the
 * adoption picks them up by `karte`, and the running search's cancel flag lives there too. One
 * salt has to serve the lists and the folder walk of a search, otherwise no key would match.
 */
#include "spielstart/vorhanden.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include <openssl/sha.h>
#include <zlib.h>

#include "grundlage/base64.hpp"
#include "grundlage/dateien.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/ablage.hpp"
#include "installation/auftraege.hpp"
#include "installation/bibliothek.hpp"
#include "installation/installieren.hpp"
#include "installation/pruefsumme.hpp"
#include "kanal/app.hpp"
#include "kern/kern.hpp"
#include "konto/konto.hpp"
#include "server/api.hpp"
#include "spielstart/omsi_ordner.hpp"
#include "spielstart/startmerker.hpp"

namespace tarnwick {

namespace {

using plattform::Dateiart;
using plattform::Ordnerverweis;

// Files are read in blocks of 1 MiB, which is also how much is read between two looks at the
// cancel flag.
constexpr std::size_t LESEBLOCK = std::size_t{1} << 20;

// Fills the digits from the right and keeps leading zeros: 0x1a2b gives "00001a2b". The fixed
// width and lower case are part of the hashed text, so changing either changes every content key.
std::string achtstellig_hex(std::uint32_t zahl) {
    static constexpr char ziffern[] = "0123456789abcdef";
    std::string aus(8, '0');
    for (int i = 7; i >= 0; --i, zahl >>= 4) aus[static_cast<std::size_t>(i)] = ziffern[zahl & 0xF];
    return aus;
}

bool ist_inhaltsordner(std::string_view name) {
    const std::string klein = kleinschreiben(name);
    return std::find(INHALTSORDNER.begin(), INHALTSORDNER.end(), klein) != INHALTSORDNER.end();
}

// One file of the game folder that some list names.
struct Spieldatei {
    fs::path pfad;
    std::string relativ;
    std::uint64_t groesse = 0;
    Fingerabdruck schluessel{};
};

// What one file gave: none when it could not be read to its end.
struct Gelesen {
    std::uint64_t groesse = 0;
    std::uint32_t crc = 0;
    std::string blake3;
};

}  // namespace

// The pieces are joined without separators, so ("ab", "c") and ("a", "bc") give the same result.
// Callers whose pieces vary in length must put their own separator between them.
Fingerabdruck fingerabdruck(std::initializer_list<std::string_view> teile) {
    std::string alles;
    for (auto t : teile) alles.append(t);
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(alles.data()), alles.size(), digest);
    Fingerabdruck aus{};
    std::copy_n(digest, aus.size(), aus.begin());
    return aus;
}

Fingerabdruck pfad_schluessel(std::string_view salz, std::string_view relativ) {
    return fingerabdruck({salz, PFAD_MARKE, kleinschreiben(relativ)});
}

Fingerabdruck inhalt_schluessel(std::string_view salz, std::string_view relativ, std::uint64_t groesse,
                                std::uint32_t crc) {
    // The view is given its length explicitly; built from a plain "\0" literal it would be empty.
    // The zero byte keeps the path and the size apart: without it, path "a1" with size 2 and path
    // "a" with size 12 would run together.
    static constexpr char null_byte[1] = {'\0'};
    const std::string_view null(null_byte, 1);
    return fingerabdruck(
        {salz, INHALT_MARKE, kleinschreiben(relativ), null, std::to_string(groesse), null, achtstellig_hex(crc)});
}

Erkennung erkennung_lesen(std::uint64_t karte, std::uint64_t kauf, const std::string& schluessel, std::string_view salz,
                          const json& antwort) {
    if (!antwort.is_object()) throw fehler_code("server");
    const auto s = antwort.find("salz");
    // The reply must repeat the salt that was sent. Keys made with another salt would match
    // nothing and make an installed product look absent.
    if (s == antwort.end() || !s->is_string() || s->get_ref<const std::string&>() != salz) throw fehler_code("server");
    std::string text;
    if (const auto e = antwort.find("eintraege"); e != antwort.end() && e->is_string()) text = e->get<std::string>();
    const auto bytes = base64_lesen(text, Fuellung::mit);
    if (!bytes || bytes->size() % 16 != 0) throw fehler_code("server");
    Erkennung aus{schluessel, karte, kauf, {}};
    aus.eintraege.reserve(bytes->size() / 16);
    // Each record is 16 bytes, 8 of path key followed by 8 of content key, so 48 bytes give three
    // entries.
    for (std::size_t i = 0; i < bytes->size(); i += 16) {
        Fingerabdruck pfad{}, inhalt{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes->data() + i), 8, pfad.begin());
        std::copy_n(reinterpret_cast<const std::uint8_t*>(bytes->data() + i + 8), 8, inhalt.begin());
        // A path key listed twice keeps its last content key, so the map's size counts distinct
        // paths. `gesamt` is taken from that size.
        aus.eintraege.insert_or_assign(pfad, inhalt);
    }
    return aus;
}

std::vector<Produktfund> omsi_ordner_durchsuchen(const std::string& omsi, const std::vector<Erkennung>& listen,
                                                 std::string_view salz, const Fingerabdruecke& eigene,
                                                 const std::atomic<bool>& abbruch,
                                                 const std::function<void(double)>& melden, plattform::Dateisystem& ds,
                                                 Uhr& uhr) {
    melden(10);
    // Which lists hold each path key, and whether it belongs to one product alone.
    std::unordered_map<Fingerabdruck, std::vector<std::size_t>, FingerabdruckHash> wer;
    // Holds product keys, not list indexes: two versions of one product sharing a path still leave
    // it exclusive to that product.
    std::unordered_map<Fingerabdruck, std::set<std::string>, FingerabdruckHash> produkte;
    for (std::size_t i = 0; i < listen.size(); ++i)
        for (const auto& [pfad, inhalt] : listen[i].eintraege) {
            wer[pfad].push_back(i);
            produkte[pfad].insert(listen[i].schluessel);
        }
    // A path is evidence for a product only if no other searched product lists it and no installed
    // record in `eigene` owns it. Files shared between products would otherwise make one look
    // present because of another.
    const auto exklusiv = [&](const Fingerabdruck& pfad) {
        return produkte[pfad].size() == 1 && !eigene.contains(pfad);
    };

    const fs::path wurzel = pfad_aus_text(omsi);
    std::error_code fehler;
    // The game folder itself may be reached through a link the user chose; nothing below it.
    const auto oben = ds.auflisten(wurzel, Ordnerverweis::folgen, fehler);
    // Only the top folder's failure ends the search; a subfolder that cannot be listed is skipped
    // further down.
    if (!oben) throw fehler_aus("datei", fehler);
    // Open folders wait on this stack instead of in recursive calls, so deep nesting does not use
    // up the call stack. Each entry pairs the real path with its text relative to the game folder.
    std::vector<std::pair<fs::path, std::string>> stapel;
    for (const auto& e : *oben)
        if (e.lesbar && e.art == Dateiart::ordner && gueltiges_utf8(e.name) && ist_inhaltsordner(e.name))
            stapel.emplace_back(wurzel / pfad_aus_text(e.name), e.name);

    // Each path key once: where a file system that tells case apart holds two spellings of
    // one path, the first in byte order counts, as the records know one file per path.
    std::vector<Spieldatei> dateien;
    std::unordered_map<Fingerabdruck, std::size_t, FingerabdruckHash> stelle;
    while (!stapel.empty()) {
        if (abbruch) throw fehler_code("abgebrochen");
        auto [ordner, relativ] = std::move(stapel.back());
        stapel.pop_back();
        std::error_code egal;
        const auto eintraege = ds.auflisten(ordner, Ordnerverweis::nicht_folgen, egal);
        if (!eintraege) continue;
        for (const auto& e : *eintraege) {
            // Links, junctions and mount points are never followed; names that are no text
            // cannot be any list's path.
            if (!e.lesbar || !gueltiges_utf8(e.name)) continue;
            // The relative path starts with the content folder and uses "/" on every platform,
            // because this text is what gets hashed into the path key.
            std::string rel = relativ + "/" + e.name;
            if (e.art == Dateiart::ordner) {
                stapel.emplace_back(ordner / pfad_aus_text(e.name), std::move(rel));
            } else if (e.art == Dateiart::datei) {
                const Fingerabdruck schluessel = pfad_schluessel(salz, rel);
                // Files that no list names drop out here, before they are opened, so the cost of
                // reading depends on the lists and not on the size of the folder.
                if (!wer.contains(schluessel)) continue;
                Spieldatei d{ordner / pfad_aus_text(e.name), std::move(rel), e.groesse, schluessel};
                // `stelle` maps a path key to its index in `dateien`. The size before the push is
                // the index the new file will get; for a key already present the existing slot is
                // overwritten or kept.
                if (auto [it, neu] = stelle.try_emplace(schluessel, dateien.size()); !neu) {
                    if (d.relativ < dateien[it->second].relativ) dateien[it->second] = std::move(d);
                } else {
                    dateien.push_back(std::move(d));
                }
            }
        }
    }
    melden(20);

    std::uint64_t summe = 0;
    for (const auto& d : dateien) summe += d.groesse;
    // At least 1, so that a run with no files or only empty ones does not divide by zero.
    const double gesamt = static_cast<double>(std::max<std::uint64_t>(summe, 1));
    std::uint64_t erledigt = 0;
    Meldetakt takt(uhr, SUCH_TAKT);
    // Maps the bytes read to the range 20 to 100: with 400 bytes in all and 100 read, it reports
    // 40. The cap holds when a file turns out larger than its listing said.
    const auto stand_melden = [&](std::uint64_t dazu) {
        if (takt.faellig()) melden(20.0 + 80.0 * std::min(1.0, static_cast<double>(erledigt + dazu) / gesamt));
    };

    std::vector<Produktfund> funde(listen.size());
    std::vector<std::uint64_t> exklusiv_gefunden(listen.size(), 0);
    auto puffer = std::make_unique_for_overwrite<char[]>(LESEBLOCK);
    for (const auto& d : dateien) {
        if (abbruch) throw fehler_code("abgebrochen");
        std::optional<Gelesen> gelesen;
        // A file that cannot be opened leaves `gelesen` empty. It is then counted as `abweichend`,
        // not as missing, since something does exist at that path.
        if (auto ein = ds.lesen_oeffnen(d.pfad, fehler)) {
            Gelesen g;
            Blake3 blake;
            for (;;) {
                // A huge or endless file can be left at any block.
                if (abbruch) throw fehler_code("abgebrochen");
                const std::size_t n = ein->lesen(puffer.get(), LESEBLOCK, fehler);
                // Leaves the loop without setting `gelesen`, so a partly read file has no content
                // key and cannot match.
                if (fehler) break;
                if (n == 0) {
                    g.blake3 = blake.text();
                    gelesen = std::move(g);
                    break;
                }
                // The running CRC is passed back in for each block, which gives the same value as
                // one pass over the whole file.
                g.crc = static_cast<std::uint32_t>(
                    crc32_z(g.crc, reinterpret_cast<const Bytef*>(puffer.get()), static_cast<z_size_t>(n)));
                blake.aufnehmen(std::string_view(puffer.get(), n));
                g.groesse += n;
                if (g.groesse < d.groesse) stand_melden(g.groesse);
            }
        }
        std::optional<Fingerabdruck> inhalt;
        // Uses the byte count really read, not the listed size, so that a file that changed since
        // the listing is judged by its present content.
        if (gelesen) inhalt = inhalt_schluessel(salz, d.relativ, gelesen->groesse, gelesen->crc);
        const bool allein = exklusiv(d.schluessel);
        // One file is read once but counted for each list that names it. `at` cannot fail here,
        // because `wer` was filled from these same lists.
        for (std::size_t i : wer[d.schluessel]) {
            // Counts presence alone, whatever the content: a changed file at an exclusive path
            // still points to the product.
            if (allein) ++exklusiv_gefunden[i];
            if (inhalt && *inhalt == listen[i].eintraege.at(d.schluessel))
                funde[i].dateien.push_back({d.relativ, gelesen->groesse, gelesen->blake3, false, false});
            else ++funde[i].abweichend;
        }
        // Adds the listed size, not the bytes read, so the sum reaches `gesamt` exactly even when
        // files were unreadable or had changed.
        erledigt += d.groesse;
        stand_melden(0);
    }

    for (std::size_t i = 0; i < listen.size(); ++i) {
        const Erkennung& e = listen[i];
        Produktfund& f = funde[i];
        f.schluessel = e.schluessel;
        f.karte = e.karte;
        f.kauf = e.kauf;
        f.omsi = omsi;
        f.gesamt = e.eintraege.size();
        f.passend = f.dateien.size();
        // The comparison comes before the subtraction because the numbers are unsigned and a
        // negative result would wrap to a huge count.
        f.fehlend = f.gesamt > f.passend + f.abweichend ? f.gesamt - f.passend - f.abweichend : 0;
        const std::uint64_t da = f.passend + f.abweichend;
        std::uint64_t exklusiv_gesamt = 0;
        for (const auto& [pfad, inhalt] : e.eintraege)
            if (exklusiv(pfad)) ++exklusiv_gesamt;
        // With exclusive paths, a quarter of them must be present: of 40, 10 suffice and 9 do not.
        // Without any, half of all paths must be: of 7, 4 suffice (8 >= 7) and 3 do not (6 < 7).
        // The test `da > 0` keeps an empty list from counting as found, and thus as complete with
        // 0 of 0.
        const bool gefunden =
            exklusiv_gesamt > 0 ? 4 * exklusiv_gefunden[i] >= exklusiv_gesamt : da > 0 && 2 * da >= f.gesamt;
        f.ergebnis = !gefunden ? "keins" : f.passend == f.gesamt ? "vollstaendig" : "teilweise";
        std::stable_sort(f.dateien.begin(), f.dateien.end(), [](const Datei& a, const Datei& b) {
            return kleinschreiben(a.pfad) < kleinschreiben(b.pfad);
        });
    }
    melden(100);
    return funde;
}

namespace {

// The pointer refers into `eintrag` and is valid only as long as that entry lives unchanged.
const std::string* text_von(const json& eintrag, const char* name) {
    const json* t = text_feld(eintrag, name);
    return t ? &t->get_ref<const std::string&>() : nullptr;
}

// The products that have a version installed or a saved job here.
std::set<std::string> verwaltete_produkte(const json& eintraege, const Ablage& a) {
    std::set<std::uint64_t> karten;
    for (const auto& m : manifeste_lesen(a)) karten.insert(m.karte);
    for (const auto& j : auftraege_lesen(a)) karten.insert(j.karte);
    std::set<std::string> aus;
    for (const auto& e : eintraege) {
        if (!e.is_object()) continue;
        const std::string* s = text_von(e, "schluessel");
        const auto karte = zahl_feld(e, "karte");
        if (s && karte && karten.contains(*karte)) aus.insert(*s);
    }
    return aus;
}

int rang(const std::string& ergebnis) { return ergebnis == "vollstaendig" ? 2 : ergebnis == "teilweise" ? 1 : 0; }

// Orders by result first, then by matching files, then by differing ones. Equal finds answer
// false, so the version listed earlier in the library stays.
bool besser(const Produktfund& neu, const Produktfund& alt) {
    if (rang(neu.ergebnis) != rang(alt.ergebnis)) return rang(neu.ergebnis) > rang(alt.ergebnis);
    if (neu.passend != alt.passend) return neu.passend > alt.passend;
    return neu.abweichend > alt.abweichend;
}

struct Kandidat {
    std::string schluessel;
    std::uint64_t karte = 0;
    std::uint64_t kauf = 0;
};

}  // namespace

geordnet vorhandene_suche(Kern& kern, const std::optional<std::string>& schluessel, const std::atomic<bool>& abbruch,
                          const std::function<void(double)>& melden) {
    const auto token = token_lesen(kern);
    if (!token) throw fehler_code("anmeldung");
    const std::optional<std::string> pfad = kern.einstellungen->kopie().omsi_pfad;
    if (!pfad || trimmen(*pfad).empty() || !omsi_ordner_gueltig(*pfad)) throw fehler_code("omsi_pfad");
    melden(0);

    const json bibliothek = bibliothek_laden(kern);
    json eintraege = json::array();
    if (const auto it = bibliothek.find("inhalte"); it != bibliothek.end() && it->is_array()) eintraege = *it;

    const Ablage a = ablage(kern);
    const std::set<std::string> verwaltet = verwaltete_produkte(eintraege, a);
    std::vector<Kandidat> kandidaten;
    std::vector<std::string> produkte;  // in the order of their first candidate
    for (const auto& e : eintraege) {
        if (!e.is_object()) continue;
        const std::string* s = text_von(e, "schluessel");
        const auto karte = zahl_feld(e, "karte");
        const auto kauf = zahl_feld(e, "kauf");
        if (!s || !karte || !kauf) continue;
        // Only an explicit true here, or an explicit false for `verfuegbar`, excludes an entry; a
        // missing field lets it through.
        if (const auto n = e.find("nur_lokal"); n != e.end() && *n == true) continue;
        if (const auto v = e.find("verfuegbar"); v != e.end() && *v == false) continue;
        if (schluessel && *s != *schluessel) continue;
        if (verwaltet.contains(*s)) continue;
        kandidaten.push_back({*s, *karte, *kauf});
        if (std::find(produkte.begin(), produkte.end(), *s) == produkte.end()) produkte.push_back(*s);
    }

    // Drawn anew for each search and used for the requests, the installed files' keys and the
    // folder walk alike. Keys from an earlier search are therefore of no use in a later one.
    const std::string salz = zufall_hex(16);
    const std::string sprache = sprache_lesen(kern);
    std::vector<Erkennung> listen;
    for (std::size_t i = 0; i < kandidaten.size(); ++i) {
        if (abbruch) throw fehler_code("abgebrochen");
        const Kandidat& k = kandidaten[i];
        json antwort;
        try {
            // The search's cancel flag also ends a request that hangs.
            antwort = api_anfrage(*kern.api, sprache, "erkennung/" + std::to_string(k.karte), token,
                                  Felder{{"salz", salz}}, {.abbruch = abbruch_leihen(abbruch)});
        } catch (const Fehler& f) {
            // The session is marked as expired before the error goes on to the caller.
            if (f.code == "anmeldung") {
                anmeldung_abgelaufen(kern, *token);
                throw;
            }
            // These end the search, since going on would report products as not found although
            // they were never checked. Other failures cost just this version its list; progress
            // still moves on.
            if (f.code == "netz" || f.code == "gesperrt" || f.code == "abgebrochen") throw;
            melden(static_cast<double>(i + 1) * 10.0 / static_cast<double>(kandidaten.size()));
            continue;  // no list for this version
        }
        // Stands outside the try block, so a malformed reply ends the search with "server" instead
        // of being skipped like a refused request.
        listen.push_back(erkennung_lesen(k.karte, k.kauf, k.schluessel, salz, antwort));
        melden(static_cast<double>(i + 1) * 10.0 / static_cast<double>(kandidaten.size()));
    }

    std::vector<Produktfund> funde;
    if (!listen.empty()) {
        // Path keys of what the records already list in this folder. Records for another game
        // folder are left out, because their files say nothing about this one.
        Fingerabdruecke eigene;
        const std::string ordner_klein = ascii_klein(*pfad);
        for (const auto& m : manifeste_lesen(a))
            if (ascii_klein(m.omsi) == ordner_klein)
                for (const auto& d : m.dateien) eigene.insert(pfad_schluessel(salz, d.pfad));
        try {
            funde = omsi_ordner_durchsuchen(*pfad, listen, salz, eigene, abbruch, melden, *kern.plattform.dateisystem,
                                            *kern.uhr);
        } catch (const Fehler&) {
            // Passes errors that already have a code through unchanged; without this clause the
            // next one could replace their code with "intern".
            throw;
        } catch (const std::exception& e) {
            throw fehler_mit_text("intern", e.what());
        }
    }

    std::map<std::string, Produktfund> beste;
    for (auto& f : funde) {
        auto it = beste.find(f.schluessel);
        if (it == beste.end()) beste.emplace(f.schluessel, std::move(f));
        else if (besser(f, it->second)) it->second = std::move(f);
    }

    geordnet liste = geordnet::array();
    kern.spielstart->suche.suchfunde.mit([&](KartenMap<Produktfund>& tabelle) {
        // The old finds are dropped only now, when the new ones are ready. A search that fails or
        // is cancelled earlier leaves the previous finds open to adoption.
        tabelle.clear();
        for (const auto& s : produkte) {
            geordnet p = geordnet::object();
            p["schluessel"] = s;
            const auto it = beste.find(s);
            // Happens when none of the product's versions yielded a list. The product still
            // appears in the answer, with zeros and no `karte`.
            if (it == beste.end()) {
                p["karte"] = nullptr;
                p["ergebnis"] = "keins";
                for (const char* n : {"gesamt", "passend", "abweichend", "fehlend"}) p[n] = 0;
            } else {
                const Produktfund& f = it->second;
                p["karte"] = f.karte;
                p["ergebnis"] = f.ergebnis;
                p["gesamt"] = f.gesamt;
                p["passend"] = f.passend;
                p["abweichend"] = f.abweichend;
                p["fehlend"] = f.fehlend;
                // Just the best version of a product is kept, under its own `karte`; asking to
                // adopt another version answers "unbekannt".
                if (f.ergebnis != "keins") tabelle[f.karte] = f;
            }
            liste.push_back(std::move(p));
        }
    });
    // Needed when there were no lists: the folder walk, which otherwise reports 100 itself, did
    // not run.
    melden(100);
    geordnet aus = geordnet::object();
    aus["produkte"] = std::move(liste);
    aus["durchsucht"] = produkte.size();
    return aus;
}

void suche_fortschritt(App& app, double prozent) {
    geordnet e = geordnet::object();
    if (std::isfinite(prozent)) e["prozent"] = prozent;
    else e["prozent"] = nullptr;
    try {
        ereignis_senden(app, "suche", e);
    } catch (...) {
        // a lost report costs nothing: the next one or the answer follows
    }
}

geordnet vorhandene_suchen(App& app, Kern& kern, const std::optional<std::string>& schluessel) {
    SuchStand& stand = kern.spielstart->suche;
    const Abbruch flag = neuer_abbruch();
    stand.such_abbruch.setzen(flag);
    // A later search takes the slot over; this one then leaves it alone when it ends.
    struct Leeren {
        SuchStand& stand;
        const Abbruch& flag;
        // Runs on a thrown error too, so a failed search leaves no stale flag behind. Flags are
        // compared by identity, under the slot's lock.
        ~Leeren() {
            stand.such_abbruch.mit([&](Abbruch& a) {
                if (a == flag) a = nullptr;
            });
        }
    } leeren{stand, flag};
    return vorhandene_suche(kern, schluessel, *flag, [&app](double p) { suche_fortschritt(app, p); });
}

void vorhandene_abbrechen(Kern& kern) {
    // Works on its own copy of the flag, so the search may end and empty the slot meanwhile. With
    // no search running the copy is null and nothing happens. The search notices the flag at its
    // next check and ends with "abgebrochen".
    if (const Abbruch flag = kern.spielstart->suche.such_abbruch.kopie()) flag->store(true);
}

}  // namespace tarnwick
