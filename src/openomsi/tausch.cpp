/*
 * Replaces the program entries of an openOMSI folder with those of a staged release, or puts the
 * old ones back. openomsi_update_uebernehmen leads: it runs the checks that only read, then lets
 * dateien_tauschen rename and write, and has fassung_nach_tausch look at the result. The
 * Tauschprotokoll ties the steps together, since dateien_tauschen notes each change in it,
 * tausch_zuruecknehmen plays it backwards after a failure, and the report of a successful swap is
 * sorted from it. The list one swap writes is what programmdateien_lesen gives the next, which is
 * how program entries are told from other content of the folder. Backups stay in the folder after
 * a success.
 */
#include "openomsi/tausch.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

#include "grundlage/dateien.hpp"
#include "grundlage/pfad.hpp"
#include "grundlage/text.hpp"
#include "installation/pfade.hpp"
#include "openomsi/exe_fassung.hpp"
#include "openomsi/fassung.hpp"
#include "openomsi/installationen.hpp"
#include "spielstart/laufen.hpp"

namespace tarnwick {
namespace fs = std::filesystem;
namespace {

std::string name_von(const fs::path& pfad) { return pfad.has_filename() ? pfad_text(pfad.filename()) : std::string(); }

// Something stands at the path, a link whose target is gone included.
bool da(const fs::path& pfad) { return plattform::attribute(pfad).has_value(); }

// Looks at what a link points to. An error, such as a missing path or a link without a target,
// also answers false, because the status then has no directory type.
bool ist_ordner_gefolgt(const fs::path& pfad) {
    std::error_code ec;
    return fs::is_directory(fs::status(pfad, ec));
}

bool ist_datei_gefolgt(const fs::path& pfad) {
    std::error_code ec;
    return fs::is_regular_file(fs::status(pfad, ec));
}

// Only a regular file is read: a pipe of that name would wait for a writer for ever.
std::optional<std::string> datei_inhalt(const fs::path& pfad, std::size_t hoechstens) {
    if (!ist_datei_gefolgt(pfad)) return std::nullopt;
    return datei_lesen(pfad, hoechstens);
}

// A decimal number as an unsigned 32-bit value, a leading "+" allowed.
std::optional<std::uint32_t> zahl_lesen(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // The empty test is needed because all_of holds for empty text, so "" and a lone "+" would
    // pass as numbers. A second sign, as in "++5", fails here.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint32_t zahl = 0;
    auto [ende, fehler] = std::from_chars(text.data(), text.data() + text.size(), zahl);
    // Digits beyond 32 bits end here: "4294967295" is read, "4294967296" is out of range and gives
    // none.
    if (fehler != std::errc() || ende != text.data() + text.size()) return std::nullopt;
    return zahl;
}

Fehler tauschfehler(std::string_view name, const std::error_code& fehler) {
    return fehler_mit_text("openomsi_tausch", std::string(name) + ": " + fehler.message());
}

// Creates or empties the file and writes `inhalt`. `geoeffnet` is set once the old content is
// gone, so that an undo knows it must put it back.
std::error_code schreiben(Dateisystem& ds, const fs::path& pfad, std::string_view inhalt, bool* geoeffnet = nullptr) {
    std::error_code fehler;
    auto aus = ds.oeffnen(pfad, Schreibart::neu, fehler);
    if (!aus) return fehler;
    if (geoeffnet) *geoeffnet = true;
    fehler = aus->schreiben(inhalt);
    // The file is closed even after a failed write. The write's error is reported first; if there
    // was none, a failure that shows up only on closing still counts.
    const std::error_code zu = aus->schliessen();
    return fehler ? fehler : zu;
}

bool enthaelt_ascii(const std::vector<std::string>& namen, std::string_view name) {
    return std::any_of(namen.begin(), namen.end(), [&](const std::string& n) { return ascii_gleich(n, name); });
}

// Sets the present entry of `ziel`'s name aside and notes it; none when nothing is there.
std::optional<std::pair<fs::path, fs::path>> beiseite_legen(const fs::path& ordner, std::string_view name,
                                                            std::set<std::string>& vergeben, Dateisystem& ds) {
    // The entry is looked up in the spelling it has on disk, while the backup is named after the
    // requested name. With "Data.dll" requested and "data.DLL" present, the backup is
    // "Data.dll.old-update", and the first path returned keeps "data.DLL" for the undo.
    const fs::path alt = ordner / pfad_aus_text(vorhandene_schreibung(ordner, name));
    if (!da(alt)) return std::nullopt;
    fs::path sicherung = sicherungsname(ordner / pfad_aus_text(name), vergeben);
    if (auto fehler = ds.umbenennen(alt, sicherung)) throw tauschfehler(name, fehler);
    return std::pair{alt, std::move(sicherung)};
}

}  // namespace

std::optional<std::vector<plattform::Pid>> UpdateDienste::prozesse(std::string_view ordner) const {
    return prozesse_im_ordner ? prozesse_im_ordner(ordner) : tarnwick::prozesse_im_ordner(prozessdienst, ordner);
}

geordnet openomsi_tausch_schreiben(const OpenomsiTausch& tausch) {
    geordnet aus = geordnet::object();
    aus["ersetzt"] = tausch.ersetzt;
    aus["neu"] = tausch.neu;
    aus["beiseite"] = tausch.beiseite;
    return aus;
}

std::vector<std::string> programmdateien_lesen(const fs::path& ordner) {
    // A list that cannot be used gives no names, so the caller then treats each entry in the
    // folder as one that no update put there.
    auto inhalt = datei_inhalt(ordner / OPENOMSI_MARKE, PROGRAMMDATEIEN_GRENZE);
    if (!inhalt || !gueltiges_utf8(*inhalt)) return {};
    std::vector<std::string> namen;
    std::string_view rest = *inhalt;
    while (!rest.empty()) {
        const std::size_t ende = rest.find('\n');
        std::string_view zeile = rest.substr(0, ende);
        // The last line may lack its line feed: the rest then becomes empty and the loop ends
        // after this line.
        rest = ende == std::string_view::npos ? std::string_view() : rest.substr(ende + 1);
        if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
        zeile = trimmen(zeile);
        // The names are later joined to the installation folder and their entries set aside, so a
        // line that names the folder itself, its parent or a path through other folders must not
        // become a name.
        if (zeile.empty() || zeile == "." || zeile == ".." || zeile.find_first_of("/\\") != std::string_view::npos)
            continue;
        namen.emplace_back(zeile);
    }
    return namen;
}

std::set<std::string> alte_sicherungen(const fs::path& ordner) {
    std::set<std::string> menge;
    auto namen = plattform::ordner_namen(ordner);
    if (!namen) return menge;
    for (const auto& n : *namen) {
        // Lower case is the form sicherungsname compares and inserts, so the set has to hold
        // nothing else.
        std::string klein = kleinschreiben(n);
        if (klein.ends_with(SICHERUNG_ENDUNG)) menge.insert(std::move(klein));
    }
    return menge;
}

fs::path sicherungsname(const fs::path& pfad, std::set<std::string>& vergeben) {
    const std::string name = name_von(pfad);
    const std::string basis = kleinschreiben(name);
    // Finds the highest backup number in use; 0 means no backup yet. For "a.dll", a set with
    // "a.dll.old-update" gives 1 and the new name "a.dll.2.old-update"; with "a.dll.5.old-update"
    // as well it gives 5 and the new name "a.dll.6.old-update". Gaps are not filled.
    std::uint64_t hoechste = 0;
    for (const auto& m : vergeben) {
        if (!m.ends_with(SICHERUNG_ENDUNG)) continue;
        const std::string_view stamm(m.data(), m.size() - SICHERUNG_ENDUNG.size());
        if (stamm == basis) hoechste = std::max<std::uint64_t>(hoechste, 1);
        else if (stamm.size() > basis.size() + 1 && stamm.starts_with(basis) && stamm[basis.size()] == '.')
            if (auto n = zahl_lesen(stamm.substr(basis.size() + 1))) hoechste = std::max<std::uint64_t>(hoechste, *n);
    }
    // A name handed out already is never handed out again: the rename would replace that backup
    // (after the largest number the set holds, or where lower-casing joins two names).
    for (;;) {
        std::string kandidat = name;
        if (hoechste != 0) kandidat += "." + std::to_string(hoechste + 1);
        kandidat += SICHERUNG_ENDUNG;
        // The insert both tests and reserves the name. After "a.dll.4294967295.old-update" the
        // next is 4294967296, which zahl_lesen cannot read back; a later call therefore starts at
        // the same number, finds it taken here and moves on to 4294967297.
        if (vergeben.insert(kleinschreiben(kandidat)).second) return pfad.parent_path() / pfad_aus_text(kandidat);
        ++hoechste;
    }
}

bool pfad_entfernen(const fs::path& pfad, Dateisystem& ds) {
    auto art = plattform::attribute(pfad);
    if (!art) return true;
    if (art->art == plattform::Dateiart::ordner) return !baum_loeschen(pfad, ds);
    if (!ds.loeschen(pfad)) return true;
    // A failed delete still counts as done when the entry is gone by now, for instance because
    // another process removed it.
    return !da(pfad);
}

std::string vorhandene_schreibung(const fs::path& ordner, std::string_view name) {
    return vorhandener_name(ordner, name).value_or(std::string(name));
}

void openomsi_offen_pruefen(const fs::path& ordner, const UpdateDienste& dienste) {
    auto pids = dienste.prozesse(pfad_text(ordner));
    // An unreadable process list stops the update just as a running process does; only the missing
    // "pids" value tells the two apart.
    if (!pids) throw fehler_code("openomsi_offen");
    if (!pids->empty()) throw fehler_wert_setzen(fehler_code("openomsi_offen"), json{{"pids", *pids}});
}

void dateien_tauschen(const fs::path& ordner, const fs::path& staging, const std::vector<std::string>& namen,
                      const std::vector<std::string>& veraltet, std::string_view alt_version,
                      Tauschprotokoll& protokoll, Dateisystem& ds) {
    // Read once and then passed to each step, so that backups made during this swap are also known
    // and two entries cannot get the same backup name.
    std::set<std::string> vergeben = alte_sicherungen(ordner);

    // Opening empties the file, so the caller must have read the earlier content before this call;
    // the flag tells the undo to restore it even if the write fails halfway.
    if (auto fehler = schreiben(ds, ordner / OPENOMSI_VORHER, alt_version, &protokoll.vorher_geschrieben))
        throw tauschfehler(OPENOMSI_VORHER, fehler);

    const fs::path liste = ordner / OPENOMSI_MARKE;
    std::error_code ec;
    if (fs::exists(fs::status(liste, ec))) {
        fs::path sicherung = sicherungsname(liste, vergeben);
        // Renamed, not overwritten, so the undo can bring the earlier list back unchanged. The
        // journal takes the backup only after the rename succeeded; otherwise the undo would look
        // for a file that was never moved.
        if (auto fehler = ds.umbenennen(liste, sicherung)) throw tauschfehler(OPENOMSI_MARKE, fehler);
        protokoll.liste_sicherung = std::move(sicherung);
    }

    for (const auto& name : namen) {
        const fs::path ziel = ordner / pfad_aus_text(name);
        auto alt = beiseite_legen(ordner, name, vergeben, ds);
        // The journal entry has to come between the two renames. If the move from staging fails,
        // the old entry is already set aside and the undo must know its backup, while `gelegt` is
        // still false and keeps the undo from deleting anything at the target.
        protokoll.tauschschritte.push_back({ziel, alt ? std::optional(alt->second) : std::nullopt,
                                            alt ? alt->first : ziel, false});
        if (auto fehler = ds.umbenennen(staging / pfad_aus_text(name), ziel)) throw tauschfehler(name, fehler);
        protokoll.tauschschritte.back().gelegt = true;
    }

    // These entries keep `gelegt` false, which later marks them as set aside without a
    // replacement. A name with nothing on disk leaves no journal entry.
    for (const auto& name : veraltet)
        if (auto alt = beiseite_legen(ordner, name, vergeben, ds))
            protokoll.tauschschritte.push_back({ordner / pfad_aus_text(name), alt->second, alt->first, false});

    // The new list comes after the moves and holds only the names of this release, one per line;
    // obsolete names drop out of it.
    std::string text;
    for (const auto& name : namen) text += name + "\n";
    if (auto fehler = schreiben(ds, liste, text, &protokoll.liste_geschrieben)) throw tauschfehler(OPENOMSI_MARKE, fehler);
}

void fassung_nach_tausch(const fs::path& ordner, std::string_view ziel_version) {
    // A missing executable or one without a version fails just like a different version, and the
    // caller then undoes the whole swap.
    auto exe = openomsi_exe_finden(pfad_text(ordner));
    if (!exe || !exe->version || fassung_vergleichen(*exe->version, ziel_version) != Vergleich::gleich)
        throw fehler_mit_text("openomsi_fassung", std::string(ziel_version));
}

bool tausch_zuruecknehmen(const Tauschprotokoll& protokoll, const fs::path& ordner,
                          const std::optional<std::string>& vorher, Dateisystem& ds) {
    // The call stands left of `&& alles` in each line below, so that it runs even after an earlier
    // failure; the other way round, the first failed step would skip the rest of the undo.
    bool alles = true;
    for (auto it = protokoll.tauschschritte.rbegin(); it != protokoll.tauschschritte.rend(); ++it) {
        // The new entry has to go before the backup returns, since both may claim the same name.
        // Steps that only set an entry aside skip this and just rename it back.
        if (it->gelegt) alles = pfad_entfernen(it->zielpfad, ds) && alles;
        if (it->sicherungspfad) alles = !ds.umbenennen(*it->sicherungspfad, it->alter_pfad) && alles;
    }
    const fs::path liste = ordner / OPENOMSI_MARKE;
    // Same order as for the entries: the new list is removed first, then the earlier one takes its
    // name again.
    if (protokoll.liste_geschrieben) alles = pfad_entfernen(liste, ds) && alles;
    if (protokoll.liste_sicherung) alles = !ds.umbenennen(*protokoll.liste_sicherung, liste) && alles;
    if (protokoll.vorher_geschrieben) {
        const fs::path datei = ordner / OPENOMSI_VORHER;
        alles = (vorher ? !schreiben(ds, datei, *vorher) : pfad_entfernen(datei, ds)) && alles;
    }
    return alles;
}

OpenomsiTausch openomsi_update_uebernehmen(const fs::path& ordner, const fs::path& staging, std::string_view ziel_version,
                                           std::string_view alt_version, const UpdateDienste& dienste) {
    std::vector<std::string> namen;
    {
        std::error_code ec;
        fs::directory_iterator it(staging, ec);
        if (ec) throw fehler_aus("openomsi_entpacken", ec);
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            namen.push_back(pfad_text(it->path().filename()));
        }
        // A failed increment may turn the iterator into the end iterator, so the loop can finish
        // without seeing the error. Without this second look, a partial listing would pass for the
        // whole release.
        if (ec) throw fehler_aus("openomsi_entpacken", ec);
    }
    std::sort(namen.begin(), namen.end());
    if (namen.empty()) throw fehler_mit_text("openomsi_archiv", "leer");

    auto exe = std::find_if(namen.begin(), namen.end(), [](const std::string& n) { return ascii_gleich(n, OPENOMSI_EXE); });
    if (exe == namen.end()) throw fehler_mit_text("openomsi_archiv", "ohne openomsi.exe");
    const ExeFassung fassung = exe_fassung_lesen(staging / pfad_aus_text(*exe));
    // The staged executable must name the product, carry a version equal to the target and have no
    // "-pr" in it; the last is tested separately, so it refuses the release even when the
    // comparison says equal.
    const bool passt = fassung.produkt && ascii_gleich(*fassung.produkt, OPENOMSI_PRODUKT) && fassung.version &&
                       fassung_vergleichen(*fassung.version, ziel_version) == Vergleich::gleich &&
                       fassung.version->find("-pr") == std::string::npos;
    if (!passt)
        throw fehler_mit_text("openomsi_archiv", fassung.produkt.value_or("") + " " + fassung.version.value_or(""));

    const std::vector<std::string> frueher = programmdateien_lesen(ordner);
    // Names from the previous update's list may be replaced whatever they are. For the others, a
    // folder in the way is refused, and so is a staged folder where anything stands: a staged
    // "data" meets an unlisted folder "data" and gives "Ordner data". A staged file over an
    // unlisted file passes and the old file is set aside.
    for (const auto& name : namen) {
        if (enthaelt_ascii(frueher, name)) continue;
        const fs::path dort = ordner / pfad_aus_text(vorhandene_schreibung(ordner, name));
        auto staged = plattform::attribute(staging / pfad_aus_text(name));
        const bool staged_ordner = staged && staged->art == plattform::Dateiart::ordner;
        if (ist_ordner_gefolgt(dort) || (staged_ordner && da(dort))) throw fehler_mit_text("openomsi_archiv", "Ordner " + name);
    }

    // Only regular files become obsolete. With "a.dll", "b.dll" and a folder "alt" listed earlier
    // and only "a.dll" among the new names, "b.dll" is set aside and "alt" stays. The list's own
    // name is left out because dateien_tauschen handles that file separately.
    std::vector<std::string> veraltet;
    for (const auto& name : frueher)
        if (!enthaelt_ascii(namen, name) && !ascii_gleich(name, OPENOMSI_MARKE) &&
            ist_datei_gefolgt(ordner / pfad_aus_text(vorhandene_schreibung(ordner, name))))
            veraltet.push_back(name);

    // Asked after the other checks and just before the first change, to keep the time short in
    // which a program could still start from the folder.
    openomsi_offen_pruefen(ordner, dienste);
    // Has to be read before dateien_tauschen, which empties this file in its first step.
    const std::optional<std::string> vorher = datei_inhalt(ordner / OPENOMSI_VORHER, PROGRAMMDATEIEN_GRENZE);

    Tauschprotokoll protokoll;
    std::optional<Fehler> fehler;
    try {
        dateien_tauschen(ordner, staging, namen, veraltet, alt_version, protokoll, dienste.ds);
        // Inside the try block, so that a wrong version after complete moves is undone like a
        // failed rename.
        fassung_nach_tausch(ordner, ziel_version);
    } catch (const Fehler& f) {
        fehler = f;
    } catch (const std::exception& e) {
        // Whatever broke off the swap, what it changed goes back.
        fehler = fehler_aus("intern", e);
    }
    if (fehler) {
        // The original error goes on only when the folder is back as it was; otherwise the code
        // changes, so that the caller can tell a half-changed installation from an untouched one.
        if (tausch_zuruecknehmen(protokoll, ordner, vorher, dienste.ds)) throw *fehler;
        throw fehler_mit_text("openomsi_halb", fehler->text);
    }

    OpenomsiTausch tausch;
    for (const auto& s : protokoll.tauschschritte) {
        // After a swap without failure, `gelegt` is false only for obsolete entries, so it is
        // tested first: they have a backup too and would otherwise count as replaced.
        auto& liste = !s.gelegt ? tausch.beiseite : s.sicherungspfad ? tausch.ersetzt : tausch.neu;
        liste.push_back(name_von(s.zielpfad));
    }
    return tausch;
}

}  // namespace tarnwick
