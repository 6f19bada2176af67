// The cases that hold on both systems, run against the Linux variants here and against the
// Windows variants under Wine (tests/windows). What only one system does stays beside its
// own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "plattform/datenschutz.hpp"
#include "plattform/dateisystem.hpp"
#include "plattform/laufwerke.hpp"
#include "plattform/netz.hpp"
#include "plattform/prozesse.hpp"
#include "plattform/schluesselbund.hpp"
#include "plattform/system.hpp"
#include "plattform/zeichen.hpp"
#include "umfeld.hpp"

using namespace tarnwick;
using plattform::Nachschau;
namespace fs = std::filesystem;

namespace {

Nachschau warten_auf_ende(plattform::Pid pid) {
    Nachschau blick;
    umfeld::warten_bis([&] {
        blick = plattform::prozess_ansehen(pid);
        return blick.lage != Nachschau::Lage::laeuft;
    });
    return blick;
}

// A name of its own per run, so that runs side by side never meet in the store.
std::string eigener_name(const std::string& was) {
    return "Tarnwick Test " + was + " " + std::to_string(plattform::eigene_pid());
}

}  // namespace

// ---- UTF-16, as the Windows calls take and give text ----

TEST(Utf16, BothDirectionsAndTheIllFormedRest) {
    struct Fall {
        std::string utf8;
        std::u16string utf16;
    };
    const Fall faelle[] = {
        {"", u""},
        {"abc", u"abc"},
        {"Stra\xC3\x9F" "e", u"Stra\u00DFe"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x9A\x8C", u"\U0001F68C"},  // a bus, beyond the first plane: a surrogate pair
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(plattform::utf16_aus_utf8(f.utf8), f.utf16) << f.utf8;
        EXPECT_EQ(plattform::utf8_aus_utf16(f.utf16), f.utf8) << f.utf8;
    }
    // Ill-formed UTF-8 arrives as U+FFFD; an unpaired surrogate is refused, or replaced.
    EXPECT_EQ(plattform::utf16_aus_utf8("a\xFF" "b"), u"a\uFFFDb");
    const std::u16string einzeln{u'a', static_cast<char16_t>(0xD800), u'b'};
    const std::u16string verkehrt{static_cast<char16_t>(0xDC00), static_cast<char16_t>(0xD800)};
    EXPECT_EQ(plattform::utf8_aus_utf16(einzeln), std::nullopt);
    EXPECT_EQ(plattform::utf8_aus_utf16(verkehrt), std::nullopt);
    EXPECT_EQ(plattform::utf8_aus_utf16_ersetzt(einzeln), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(plattform::utf8_aus_utf16_ersetzt(verkehrt), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---- Environment and the user's folders ----

TEST(Umgebung, SetEmptyUnsetAndNonAscii) {
    const std::string name = "TARNWICK_TEST_WERT";
    {
        umfeld::Umgebung u(name, "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
        EXPECT_EQ(plattform::umgebung_text(name.c_str()), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");
        EXPECT_TRUE(plattform::umgebung_gesetzt(name.c_str()));
    }
    {
        umfeld::Umgebung u(name, "");
        EXPECT_EQ(plattform::umgebung_text(name.c_str()), "");
        EXPECT_TRUE(plattform::umgebung_gesetzt(name.c_str()));
    }
    {
        umfeld::Umgebung u(name, std::nullopt);
        EXPECT_EQ(plattform::umgebung_text(name.c_str()), std::nullopt);
        EXPECT_FALSE(plattform::umgebung_gesetzt(name.c_str()));
    }
    // Longer than any first guess of a buffer.
    const std::string lang(5000, 'x');
    umfeld::Umgebung u(name, lang);
    EXPECT_EQ(plattform::umgebung_text(name.c_str()), lang);
}

TEST(Umgebung, LocalAppDataIsTakenAsItStands) {
    umfeld::TempOrdner t;
    const fs::path ordner = t / "Daten \xC3\xA4";
    umfeld::Umgebung u("LOCALAPPDATA", umfeld::text(ordner));
    EXPECT_EQ(plattform::lokale_daten(), ordner);
}

TEST(Umgebung, TemporaryFolderExists) {
    const fs::path temp = plattform::temp_ordner();
    EXPECT_TRUE(fs::is_directory(temp)) << umfeld::text(temp);
    const fs::path eigen = plattform::benutzer_temp_ordner();
    EXPECT_TRUE(eigen == temp || eigen.parent_path() == temp) << umfeld::text(eigen);
}

// ---- The credential store ----

TEST(Schluesselbund, WriteReadReplaceDelete) {
    auto bund = plattform::system_schluesselbund();
    const std::string dienst = eigener_name("Tresor");
    const std::string token(64, 'a');
    bund->loeschen(dienst, "geraetetoken");
    EXPECT_EQ(bund->lesen(dienst, "geraetetoken"), std::nullopt);

    bund->schreiben(dienst, "geraetetoken", token);
    EXPECT_EQ(bund->lesen(dienst, "geraetetoken"), token);
    const std::string neu = "0123456789ABCDEFabcdef" + std::string(42, 'F');
    bund->schreiben(dienst, "geraetetoken", neu);
    EXPECT_EQ(bund->lesen(dienst, "geraetetoken"), neu);

    bund->loeschen(dienst, "geraetetoken");
    EXPECT_EQ(bund->lesen(dienst, "geraetetoken"), std::nullopt);
    EXPECT_NO_THROW(bund->loeschen(dienst, "geraetetoken"));  // nothing there: no failure
}

TEST(Schluesselbund, EntriesOfOtherServicesAndUsersNeverMix) {
    auto bund = plattform::system_schluesselbund();
    const std::string a = eigener_name("A"), b = eigener_name("B");
    bund->schreiben(a, "geraetetoken", "eins");
    bund->schreiben(b, "geraetetoken", "zwei");
    bund->schreiben(a, "anderer", "drei");
    bund->schreiben("", "geraetetoken", "leer");  // the empty service name is a name too
    EXPECT_EQ(bund->lesen(a, "geraetetoken"), "eins");
    EXPECT_EQ(bund->lesen(b, "geraetetoken"), "zwei");
    EXPECT_EQ(bund->lesen(a, "anderer"), "drei");
    EXPECT_EQ(bund->lesen("", "geraetetoken"), "leer");
    bund->loeschen(a, "geraetetoken");
    EXPECT_EQ(bund->lesen(b, "geraetetoken"), "zwei");
    EXPECT_EQ(bund->lesen(a, "anderer"), "drei");
    for (const auto& [d, n] : {std::pair{b, "geraetetoken"}, {a, "anderer"}, {std::string(), "geraetetoken"}})
        bund->loeschen(d, n);
}

TEST(Schluesselbund, NonAsciiSecretRoundTrips) {
    auto bund = plattform::system_schluesselbund();
    const std::string dienst = eigener_name("Text \xC3\xA4");
    const std::string geheimnis = "\xC3\xA4\xC3\xB6\xC3\xBC \xF0\x9F\x9A\x8C";
    bund->schreiben(dienst, "geraetetoken", geheimnis);
    EXPECT_EQ(bund->lesen(dienst, "geraetetoken"), geheimnis);
    bund->loeschen(dienst, "geraetetoken");
}

// ---- Data protection ----

TEST(Datenschutz, SealedBytesOpenOnlyWhenWholeAndWithTheirEntropy) {
    auto schutz = plattform::benutzer_datenschutz();
    const std::string entropie = "tarnwick-testentropie";
    for (const std::string& klartext : {std::string(), std::string("{\"karte\":7}"), std::string(100000, '\x01')}) {
        auto versiegelt = schutz->schuetzen(klartext, entropie);
        ASSERT_TRUE(versiegelt) << klartext.size();
        EXPECT_NE(*versiegelt, klartext);
        EXPECT_EQ(schutz->oeffnen(*versiegelt, entropie), klartext);
        EXPECT_EQ(schutz->oeffnen(*versiegelt, "andere"), std::nullopt);
        EXPECT_EQ(schutz->oeffnen(*versiegelt, ""), std::nullopt);
        // Wine's data protection keeps no check value over the sealed bytes; Windows does.
        if (!umfeld::unter_wine()) {
            std::string geaendert = *versiegelt;
            geaendert[geaendert.size() / 2] ^= 0x01;
            EXPECT_EQ(schutz->oeffnen(geaendert, entropie), std::nullopt);
        }
        EXPECT_EQ(schutz->oeffnen(versiegelt->substr(0, versiegelt->size() - 1), entropie), std::nullopt);
    }
    EXPECT_EQ(schutz->oeffnen("", entropie), std::nullopt);
    EXPECT_EQ(schutz->oeffnen("keine versiegelten Bytes", entropie), std::nullopt);
}

// ---- Processes ----

TEST(Prozesse, ArgumentsArriveAsGiven) {
    umfeld::TempOrdner t;
    const fs::path datei = t / "argumente.txt";
    const std::vector<std::string> argumente = {
        "einfach", "mit Leerzeichen", "", "\"zitiert\"", "a\\\"b", "endet\\", "endet mit \\", "\\\\server\\share",
        "\xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC", "/D=C:\\Programme\\openOMSI", "--tab\there",
    };
    std::error_code fehler;
    auto pid = plattform::prozess_starten(umfeld::befehl_argumente(datei, argumente), fehler);
    ASSERT_TRUE(pid) << fehler.message();
    EXPECT_EQ(plattform::prozess_warten(*pid).code, 0);
    std::string erwartet;
    for (const auto& a : argumente) erwartet += a + "\n";
    EXPECT_EQ(umfeld::lesen(datei), erwartet);
}

TEST(Prozesse, EnvironmentAdditionsAndTheWorkingFolder) {
    umfeld::TempOrdner t;
    umfeld::Umgebung geerbt("TARNWICK_GEERBT", "alt");
    struct Fall {
        std::string name;
        std::vector<std::pair<std::string, std::string>> zusatz;
        std::string erwartet;
    };
    const Fall faelle[] = {
        {"TARNWICK_GEERBT", {}, "alt"},
        {"TARNWICK_GEERBT", {{"TARNWICK_GEERBT", "neu"}}, "neu"},
        {"OMSI_ROOT", {{"OMSI_ROOT", "C:\\Spiele\\OMSI 2 \xC3\xA4"}}, "C:\\Spiele\\OMSI 2 \xC3\xA4"},
        {"TARNWICK_FEHLT", {}, "-"},
    };
    int i = 0;
    for (const auto& f : faelle) {
        const fs::path datei = t / ("umgebung" + std::to_string(i++));
        auto befehl = umfeld::befehl_umgebung(f.name, datei);
        befehl.umgebung = f.zusatz;
        std::error_code fehler;
        auto pid = plattform::prozess_starten(befehl, fehler);
        ASSERT_TRUE(pid) << fehler.message();
        plattform::prozess_ernten(*pid);
        EXPECT_EQ(umfeld::lesen(datei), f.erwartet) << f.name;
    }

    const fs::path ordner = t / "Arbeits Ordner \xC3\xA4";
    fs::create_directories(ordner);
    auto befehl = umfeld::befehl_ordner(t / "ordner.txt");
    befehl.arbeitsordner = ordner;
    std::error_code fehler;
    auto pid = plattform::prozess_starten(befehl, fehler);
    ASSERT_TRUE(pid) << fehler.message();
    plattform::prozess_ernten(*pid);
    auto gesehen = umfeld::lesen(t / "ordner.txt");
    ASSERT_TRUE(gesehen);
    std::error_code ec;
    EXPECT_TRUE(fs::equivalent(umfeld::pfad(*gesehen), ordner, ec)) << *gesehen;
}

TEST(Prozesse, ExitCodesAreSeenOnceAndTheChildIsThenGone) {
    for (std::uint32_t code : {0u, 3u, 255u}) {
        std::error_code fehler;
        auto pid = plattform::prozess_starten(umfeld::befehl_ende(code), fehler);
        ASSERT_TRUE(pid) << fehler.message();
        auto blick = warten_auf_ende(*pid);
        EXPECT_EQ(blick.lage, Nachschau::Lage::beendet);
        EXPECT_EQ(blick.code, static_cast<std::int32_t>(code));
        // Reaped: no longer a child of ours.
        EXPECT_EQ(plattform::prozess_ansehen(*pid).lage, Nachschau::Lage::fehler);
    }
}

TEST(Prozesse, EndingTakesTheHelpersItStartedAlong) {
    umfeld::TempOrdner t;
    const fs::path merker = t / "enkel";
    std::error_code fehler;
    auto pid = plattform::prozess_starten(umfeld::befehl_enkel(merker), fehler);
    ASSERT_TRUE(pid) << fehler.message();
    ASSERT_TRUE(umfeld::warten_bis([&] {
        auto text = umfeld::lesen(merker);
        return text && text->find('\n') != std::string::npos;
    }));
    const auto enkel = static_cast<plattform::Pid>(std::stoul(*umfeld::lesen(merker)));
    EXPECT_EQ(plattform::prozess_ansehen(*pid).lage, Nachschau::Lage::laeuft);
    EXPECT_TRUE(umfeld::lebt(enkel));

    EXPECT_FALSE(plattform::prozess_beenden(*pid));
    EXPECT_EQ(plattform::prozess_warten(*pid).lage, Nachschau::Lage::beendet);
    EXPECT_TRUE(umfeld::warten_bis([&] { return !umfeld::lebt(enkel); }));
}

TEST(Prozesse, StartFailuresAndStrangersGiveTheSystemsError) {
    umfeld::TempOrdner t;
    std::error_code fehler;
    auto befehl = umfeld::befehl_warten();
    befehl.programm = t / "fehlt.exe";
    EXPECT_EQ(plattform::prozess_starten(befehl, fehler), std::nullopt);
    EXPECT_EQ(fehler, std::errc::no_such_file_or_directory) << fehler.message();
    EXPECT_FALSE(plattform::erhoehung_verlangt(fehler));

    auto blick = plattform::prozess_ansehen(plattform::eigene_pid());
    EXPECT_EQ(blick.lage, Nachschau::Lage::fehler);
    EXPECT_EQ(blick.grund, std::errc::no_child_process);
    EXPECT_TRUE(plattform::erhoehung_verlangt(std::error_code(740, std::system_category())));
}

TEST(Prozesse, TheListHoldsTheLauncherAndItsChildWithItsArguments) {
    std::error_code fehler;
    auto befehl = umfeld::befehl_warten();
    auto pid = plattform::prozess_starten(befehl, fehler);
    ASSERT_TRUE(pid) << fehler.message();
    std::optional<std::vector<plattform::ProzessEintrag>> liste;
    EXPECT_TRUE(umfeld::warten_bis([&] {
        liste = plattform::prozessliste();
        return liste && std::any_of(liste->begin(), liste->end(), [&](const auto& e) { return e.pid == *pid; });
    }));
    ASSERT_TRUE(liste);
    EXPECT_TRUE(std::is_sorted(liste->begin(), liste->end(), [](const auto& a, const auto& b) { return a.pid < b.pid; }));
    EXPECT_TRUE(std::any_of(liste->begin(), liste->end(), [](const auto& e) { return e.pid == plattform::eigene_pid(); }));
    for (const auto& e : *liste) EXPECT_TRUE(plattform::gueltiges_utf8(e.name));

    std::optional<std::vector<std::string>> argumente;
    EXPECT_TRUE(umfeld::warten_bis([&] {
        argumente = plattform::befehlsargumente_lesen(*pid);
        return argumente && argumente->size() == befehl.argumente.size() + 1;
    }));
    ASSERT_TRUE(argumente);
    EXPECT_EQ(std::vector<std::string>(argumente->begin() + 1, argumente->end()), befehl.argumente);
    auto zeile = plattform::befehlszeile_lesen(*pid);
    ASSERT_TRUE(zeile);
    EXPECT_NE(zeile->find(befehl.argumente.back()), std::string::npos) << *zeile;
    EXPECT_TRUE(plattform::exe_pfad(*pid));
    EXPECT_EQ(plattform::system_prozesse().exe_pfad(*pid), plattform::exe_pfad(*pid)) << "the seam asks the same";
    EXPECT_FALSE(plattform::prozess_endet(*pid));

    EXPECT_FALSE(plattform::prozess_beenden(*pid));
    plattform::prozess_ernten(*pid);
    EXPECT_EQ(plattform::befehlszeile_lesen(*pid), std::nullopt);
    EXPECT_TRUE(plattform::prozess_endet(*pid));
}

TEST(Prozesse, WindowsProgramsByTheirPeSignature) {
    umfeld::TempOrdner t;
    auto kopf = [](std::uint32_t ab) {
        std::string k(64, '\0');
        k[0] = 'M';
        k[1] = 'Z';
        for (int i = 0; i < 4; ++i) k[0x3C + i] = static_cast<char>(ab >> (8 * i) & 0xFF);
        return k;
    };
    struct Fall {
        std::string name, inhalt;
        bool pe;
    };
    const Fall faelle[] = {
        {"gut.exe", kopf(64) + "PE" + std::string(2, '\0') + std::string(100, 'x'), true},
        {"weiter.exe", kopf(200) + std::string(136, 'x') + "PE" + std::string(2, '\0'), true},
        {"ohne_pe.exe", kopf(64) + "NE" + std::string(2, '\0'), false},
        {"jenseits.exe", kopf(5000) + "PE" + std::string(2, '\0'), false},
        {"kurz.exe", "MZ", false},
        {"skript.sh", "#!/bin/sh\n" + std::string(100, ' '), false},
        {"leer.exe", "", false},
    };
    for (const auto& f : faelle) {
        umfeld::schreiben(t / f.name, f.inhalt);
        EXPECT_EQ(plattform::ist_windows_programm(t / f.name), f.pe) << f.name;
    }
    fs::create_directories(t / "ordner.exe");
    EXPECT_FALSE(plattform::ist_windows_programm(t / "ordner.exe"));
    EXPECT_FALSE(plattform::ist_windows_programm(t / "fehlt.exe"));
}

// ---- Drives and free space ----

TEST(Laufwerke, FixedDrivesAreSortedOnceEach) {
    auto wurzeln = plattform::feste_laufwerke();
    ASSERT_FALSE(wurzeln.empty());
    EXPECT_TRUE(std::is_sorted(wurzeln.begin(), wurzeln.end()));
    EXPECT_EQ(std::adjacent_find(wurzeln.begin(), wurzeln.end()), wurzeln.end());
    for (const auto& w : wurzeln) EXPECT_TRUE(fs::is_directory(umfeld::pfad(w))) << w;
}

TEST(Laufwerke, FreeSpaceAndRootOfAnExistingPathOnly) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "datei", "x");
    for (const fs::path& p : {t.pfad(), t / "datei"}) {
        auto frei = plattform::freier_platz(p);
        ASSERT_TRUE(frei) << umfeld::text(p);
        EXPECT_GT(*frei, 0u);
        auto wurzel = plattform::volumen_wurzel(p);
        ASSERT_TRUE(wurzel) << umfeld::text(p);
        // The root is where the path's volume begins: a part of its full form.
        const std::string voll = umfeld::text(fs::weakly_canonical(p));
        EXPECT_EQ(plattform::ascii_klein(voll).rfind(plattform::ascii_klein(umfeld::text(*wurzel)), 0), 0u)
            << voll << " " << umfeld::text(*wurzel);
    }
    EXPECT_EQ(plattform::freier_platz(t / "fehlt"), std::nullopt);
    EXPECT_EQ(plattform::volumen_wurzel(t / "fehlt"), std::nullopt);
}

// ---- The file system ----

namespace {

std::error_code nur_lesen_setzen(const fs::path& p) {
    std::error_code ec;
    fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove, ec);
    return ec;
}

std::string bytes(std::size_t n) {
    std::string aus(n, '\0');
    for (std::size_t i = 0; i < n; ++i) aus[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return aus;
}

const std::string umlaute =
    "Gr\xC3\xBC\xC3\x9F"
    "e \xE2\x82\xAC";

}  // namespace

TEST(Dateisystem, AttributesOfFilesFoldersAndTheMissing) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "datei", "12345");
    fs::create_directory(t / umlaute);
    for (auto* abfrage : {&plattform::attribute, &plattform::attribute_gefolgt}) {
        auto datei = abfrage(t / "datei");
        ASSERT_TRUE(datei);
        EXPECT_EQ(datei->art, plattform::Dateiart::datei);
        EXPECT_EQ(datei->groesse, 5u);
        EXPECT_FALSE(datei->nur_lesen);
        auto ordner = abfrage(t / umlaute);
        ASSERT_TRUE(ordner);
        EXPECT_EQ(ordner->art, plattform::Dateiart::ordner);
        EXPECT_EQ(abfrage(t / "fehlt"), std::nullopt);
    }
    ASSERT_FALSE(nur_lesen_setzen(t / "datei"));
    EXPECT_TRUE(plattform::attribute(t / "datei")->nur_lesen);
    EXPECT_FALSE(plattform::schreibschutz_aufheben(t / "datei"));
    EXPECT_FALSE(plattform::attribute(t / "datei")->nur_lesen);
    EXPECT_FALSE(plattform::schreibschutz_aufheben(t / "datei"));  // nothing to do
    EXPECT_TRUE(plattform::schreibschutz_aufheben(t / "fehlt"));
    EXPECT_FALSE(plattform::ausfuehrbar_machen(t / "datei"));
    EXPECT_TRUE(plattform::ausfuehrbar_machen(t / "fehlt"));
    EXPECT_TRUE(plattform::eintrag_da(t.pfad(), umlaute));
    EXPECT_FALSE(plattform::eintrag_da(t.pfad(), "fehlt"));
}

TEST(Dateisystem, RenamingReplacesOrRefusesToReplace) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "neu", "neu");
    umfeld::schreiben(t / umlaute, "alt");
    EXPECT_FALSE(plattform::umbenennen(t / "neu", t / umlaute));
    EXPECT_EQ(umfeld::lesen(t / umlaute), "neu");
    EXPECT_FALSE(fs::exists(t / "neu"));
    EXPECT_TRUE(plattform::umbenennen(t / "neu", t / "irgendwo"));  // gone already
    EXPECT_TRUE(plattform::umbenennen(t / umlaute, t / "fehlt" / "x"));
    EXPECT_EQ(umfeld::lesen(t / umlaute), "neu");

    umfeld::schreiben(t / "zweite", "zweite");
    EXPECT_EQ(plattform::umbenennen_ohne_ersetzen(t / "zweite", t / umlaute), std::errc::file_exists);
    EXPECT_EQ(umfeld::lesen(t / umlaute), "neu");
    EXPECT_EQ(umfeld::lesen(t / "zweite"), "zweite");
    EXPECT_FALSE(plattform::umbenennen_ohne_ersetzen(t / "zweite", t / "dritte"));
    EXPECT_EQ(umfeld::lesen(t / "dritte"), "zweite");
    umfeld::schreiben(t / "ordner" / "innen", "i");
    EXPECT_FALSE(plattform::umbenennen_ohne_ersetzen(t / "ordner", t / "verschoben"));
    EXPECT_EQ(umfeld::lesen(t / "verschoben" / "innen"), "i");
}

TEST(Dateisystem, CopiesCarryContentAndReadOnlyAndFailuresLeaveNothing) {
    umfeld::TempOrdner t;
    const std::string gross = bytes(3 * (1u << 20) + 17);  // past the copy's buffer
    umfeld::schreiben(t / umlaute, gross);
    umfeld::schreiben(t / "ziel", "alter Inhalt, der laenger ist");
    EXPECT_FALSE(plattform::kopieren(t / umlaute, t / "ziel"));
    EXPECT_EQ(umfeld::lesen(t / "ziel"), gross);
    EXPECT_FALSE(plattform::attribute(t / "ziel")->nur_lesen);

    umfeld::schreiben(t / "geschuetzt", "g");
    ASSERT_FALSE(nur_lesen_setzen(t / "geschuetzt"));
    EXPECT_FALSE(plattform::kopieren(t / "geschuetzt", t / "kopie"));
    EXPECT_EQ(umfeld::lesen(t / "kopie"), "g");
    EXPECT_TRUE(plattform::attribute(t / "kopie")->nur_lesen);
    plattform::schreibschutz_aufheben(t / "geschuetzt");
    plattform::schreibschutz_aufheben(t / "kopie");

    EXPECT_TRUE(plattform::kopieren(t / "fehlt", t / "nie"));
    fs::create_directory(t / "ordner");
    EXPECT_EQ(plattform::kopieren(t / "ordner", t / "nie"), std::errc::is_a_directory);
    EXPECT_TRUE(plattform::kopieren(t / "ziel", t / "fehlt" / "nie"));
    EXPECT_FALSE(fs::exists(t / "nie"));
    // Onto itself, also by another spelling: refused, and the file keeps its content.
    EXPECT_TRUE(plattform::kopieren(t / "ziel", t / "ziel"));
    EXPECT_TRUE(plattform::kopieren(t / "ziel", t / "ordner" / ".." / "ziel"));
    EXPECT_EQ(umfeld::lesen(t / "ziel"), gross);
}

TEST(Dateisystem, DeletingFilesAndEmptyFoldersOnly) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / umlaute, "x");
    umfeld::schreiben(t / "voll" / "innen", "x");
    fs::create_directory(t / "leer");
    EXPECT_FALSE(plattform::loeschen(t / umlaute));
    EXPECT_FALSE(fs::exists(t / umlaute));
    EXPECT_TRUE(plattform::loeschen(t / umlaute));
    EXPECT_EQ(plattform::loeschen(t / "leer"), std::errc::is_a_directory);
    EXPECT_EQ(plattform::ordner_loeschen(t / "voll"), std::errc::directory_not_empty);
    EXPECT_EQ(plattform::ordner_loeschen(t / "voll" / "innen"), std::errc::not_a_directory);
    EXPECT_TRUE(fs::exists(t / "voll" / "innen"));
    EXPECT_FALSE(plattform::ordner_loeschen(t / "leer"));
    EXPECT_FALSE(fs::exists(t / "leer"));
    EXPECT_TRUE(plattform::ordner_loeschen(t / "leer"));
}

TEST(Dateisystem, FoldersAreMadeWithTheirParents) {
    umfeld::TempOrdner t;
    const fs::path tief = t / umlaute / "b" / "c";
    EXPECT_FALSE(plattform::ordner_anlegen(tief));
    EXPECT_TRUE(fs::is_directory(tief));
    EXPECT_FALSE(plattform::ordner_anlegen(tief));  // there already
    umfeld::schreiben(t / "datei", "x");
    EXPECT_TRUE(plattform::ordner_anlegen(t / "datei"));
    EXPECT_TRUE(plattform::ordner_anlegen(t / "datei" / "unter"));

    const fs::path privat = t / "p1" / "p2";
    EXPECT_FALSE(plattform::ordner_privat_anlegen(privat));
    EXPECT_TRUE(fs::is_directory(privat));
    EXPECT_FALSE(plattform::ordner_privat_anlegen(privat));
    EXPECT_EQ(plattform::ordner_privat_anlegen(t / "datei"), std::errc::not_a_directory);
    if (!umfeld::unter_wine()) {  // Wine keeps no access lists of its own
        EXPECT_TRUE(plattform::privater_ordner(t / "p1"));
        EXPECT_TRUE(plattform::privater_ordner(privat));
    }
}

TEST(Dateisystem, PrivateFoldersAreMadeOrClosedToOthers) {
    umfeld::TempOrdner t;
    EXPECT_FALSE(plattform::privaten_ordner_sichern(t / umlaute));
    EXPECT_TRUE(fs::is_directory(t / umlaute));
    fs::create_directory(t / "offen");
    fs::permissions(t / "offen", fs::perms::all);
    EXPECT_FALSE(plattform::privaten_ordner_sichern(t / "offen"));
    if (!umfeld::unter_wine()) {
        EXPECT_TRUE(plattform::privater_ordner(t / umlaute));
        EXPECT_TRUE(plattform::privater_ordner(t / "offen"));
    }
    umfeld::schreiben(t / "datei", "x");
    EXPECT_EQ(plattform::privaten_ordner_sichern(t / "datei"), std::errc::not_a_directory);
    EXPECT_TRUE(plattform::privaten_ordner_sichern(t / "fehlt" / "unter"));
    EXPECT_FALSE(plattform::privater_ordner(t / "datei"));
    EXPECT_FALSE(plattform::privater_ordner(t / "fehlt"));
}

TEST(Dateisystem, ListingsTellNameKindSizeAndTime) {
    umfeld::TempOrdner t;
    const fs::path datei_pfad = t / "o" / umfeld::pfad(umlaute);
    umfeld::schreiben(datei_pfad, "12345");
    fs::create_directory(t / "o" / "unter");
    // Whole seconds: the library sets no fraction on Windows (its own test sets one).
    const auto zeit = std::chrono::sys_seconds(std::chrono::seconds(1'000'000'000));
    fs::last_write_time(datei_pfad, fs::file_time_type::clock::from_sys(zeit));
    auto liste = plattform::ordner_auflisten(t / "o");
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 2u);
    std::sort(liste->begin(), liste->end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    const auto& datei = (*liste)[0];
    EXPECT_EQ(datei.name, umlaute);
    EXPECT_EQ(datei.art, plattform::Dateiart::datei);
    EXPECT_EQ(datei.groesse, 5u);
    EXPECT_FALSE(datei.nur_lesen);
    EXPECT_TRUE(datei.lesbar);
    EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(datei.geaendert), zeit);
    EXPECT_EQ((*liste)[1].name, "unter");
    EXPECT_EQ((*liste)[1].art, plattform::Dateiart::ordner);

    auto namen = plattform::ordner_namen(t / "o");
    ASSERT_TRUE(namen);
    std::sort(namen->begin(), namen->end());
    EXPECT_EQ(*namen, (std::vector<std::string>{umlaute, "unter"}));
    EXPECT_EQ(plattform::ordner_auflisten(t / "o" / "unter")->size(), 0u);
    EXPECT_EQ(plattform::ordner_namen(t / "o" / "unter")->size(), 0u);
    for (const fs::path& p : {t / "fehlt", datei_pfad}) {
        EXPECT_FALSE(plattform::ordner_auflisten(p, plattform::Ordnerverweis::folgen)) << umfeld::text(p);
        EXPECT_FALSE(plattform::ordner_namen(p)) << umfeld::text(p);
    }
}

TEST(Dateisystem, WholeFilesWithinALimitAndTheirFirstBytes) {
    umfeld::TempOrdner t;
    const std::string inhalt = bytes(200000);
    umfeld::schreiben(t / umlaute, inhalt);
    fs::create_directory(t / "ordner");
    std::string gelesen;
    EXPECT_FALSE(plattform::datei_lesen(t / umlaute, inhalt.size(), gelesen));
    EXPECT_EQ(gelesen, inhalt);
    EXPECT_EQ(plattform::datei_lesen(t / umlaute, inhalt.size() - 1, gelesen), std::errc::file_too_large);
    EXPECT_EQ(gelesen, "");
    EXPECT_EQ(plattform::datei_lesen(t / "ordner", 100, gelesen), std::errc::is_a_directory);
    EXPECT_EQ(plattform::datei_lesen(t / "fehlt", 100, gelesen), std::errc::no_such_file_or_directory);
    EXPECT_EQ(plattform::datei_lesen(t / umlaute, inhalt.size()), inhalt);
    EXPECT_EQ(plattform::datei_lesen(t / "fehlt", 100), std::nullopt);

    EXPECT_EQ(plattform::datei_anfang(t / umlaute, 4), inhalt.substr(0, 4));
    umfeld::schreiben(t / "kurz", "ab");
    EXPECT_EQ(plattform::datei_anfang(t / "kurz", 64), "ab");
    EXPECT_EQ(plattform::datei_anfang(t / "ordner", 4), std::nullopt);
    EXPECT_EQ(plattform::datei_anfang(t / "fehlt", 4), std::nullopt);
}

TEST(Dateisystem, ReadingOnAndAtAnOffsetKeepApart) {
    umfeld::TempOrdner t;
    const std::string inhalt = bytes(100000);
    umfeld::schreiben(t / umlaute, inhalt);
    std::error_code fehler;
    auto datei = plattform::Lesedatei::oeffnen(t / umlaute, fehler);
    ASSERT_TRUE(datei) << fehler.message();
    EXPECT_EQ(datei->groesse(), inhalt.size());
    char puffer[10];
    ASSERT_EQ(datei->lesen(puffer, 10, fehler), 10u);
    EXPECT_EQ(std::string(puffer, 10), inhalt.substr(0, 10));
    ASSERT_EQ(datei->lesen_ab(50000, puffer, 10, fehler), 10u);
    EXPECT_EQ(std::string(puffer, 10), inhalt.substr(50000, 10));
    EXPECT_EQ(datei->lesen_ab(inhalt.size() - 4, puffer, 10, fehler), 4u);  // fewer only at the end
    EXPECT_EQ(datei->lesen_ab(inhalt.size() + 5, puffer, 10, fehler), 0u);
    EXPECT_FALSE(fehler);
    ASSERT_EQ(datei->lesen(puffer, 10, fehler), 10u);  // on where it left off
    EXPECT_EQ(std::string(puffer, 10), inhalt.substr(10, 10));
    std::string rest(inhalt.size(), '\0');
    std::size_t gelesen = 0;
    while (std::size_t n = datei->lesen(rest.data() + gelesen, rest.size() - gelesen, fehler)) gelesen += n;
    EXPECT_FALSE(fehler);
    EXPECT_EQ(rest.substr(0, gelesen), inhalt.substr(20));
    EXPECT_FALSE(plattform::Lesedatei::oeffnen(t / "fehlt", fehler));
    EXPECT_EQ(fehler, std::errc::no_such_file_or_directory);
}

// The walk over outside folders reads through the file-system interface: regular files only,
// and a listing that fails tells why.
TEST(Dateisystem, TheInterfaceReadsRegularFilesAndListsWithTheReason) {
    umfeld::TempOrdner t;
    const std::string inhalt = bytes(70000);
    umfeld::schreiben(t / umlaute, inhalt);
    fs::create_directory(t / "ordner");
    plattform::Dateisystem& ds = plattform::system_dateisystem();
    std::error_code fehler;
    auto ein = ds.lesen_oeffnen(t / umlaute, fehler);
    ASSERT_TRUE(ein) << fehler.message();
    std::string gelesen(inhalt.size() + 10, '\0');
    std::size_t n = 0;
    while (std::size_t k = ein->lesen(gelesen.data() + n, gelesen.size() - n, fehler)) n += k;
    EXPECT_FALSE(fehler);
    EXPECT_EQ(gelesen.substr(0, n), inhalt);
    EXPECT_FALSE(ds.lesen_oeffnen(t / "ordner", fehler));
    EXPECT_EQ(fehler, std::errc::is_a_directory);
    EXPECT_FALSE(ds.lesen_oeffnen(t / "fehlt", fehler));
    EXPECT_EQ(fehler, std::errc::no_such_file_or_directory);

    const auto liste = ds.auflisten(t.pfad(), plattform::Ordnerverweis::nicht_folgen, fehler);
    ASSERT_TRUE(liste);
    EXPECT_FALSE(fehler);
    EXPECT_EQ(liste->size(), 2u);
    EXPECT_FALSE(ds.auflisten(t / "fehlt", plattform::Ordnerverweis::nicht_folgen, fehler));
    EXPECT_TRUE(fehler);
    EXPECT_FALSE(fehler.message().empty());
}

TEST(Dateisystem, WritingNewAppendedFreshAndReplacedWhole) {
    umfeld::TempOrdner t;
    using plattform::Schreibart;
    std::error_code fehler;
    auto schreiben = [&](const fs::path& p, Schreibart art, const std::string& text) {
        auto datei = plattform::Schreibdatei::oeffnen(p, art, fehler);
        ASSERT_TRUE(datei) << fehler.message();
        EXPECT_FALSE(datei->schreiben(text));
        EXPECT_FALSE(datei->flushen());
        EXPECT_FALSE(datei->schliessen());
        EXPECT_FALSE(datei->schliessen());  // once is enough
    };
    schreiben(t / umlaute, Schreibart::neu, "langer Anfang");
    schreiben(t / umlaute, Schreibart::neu, "eins");
    EXPECT_EQ(umfeld::lesen(t / umlaute), "eins");
    schreiben(t / umlaute, Schreibart::anhaengen, " zwei");
    schreiben(t / "angehaengt", Schreibart::anhaengen, "neu");
    EXPECT_EQ(umfeld::lesen(t / umlaute), "eins zwei");
    EXPECT_EQ(umfeld::lesen(t / "angehaengt"), "neu");
    schreiben(t / umlaute, Schreibart::frisch, "frisch");  // a stale file at the name goes
    EXPECT_EQ(umfeld::lesen(t / umlaute), "frisch");
    EXPECT_FALSE(plattform::Schreibdatei::oeffnen(t / "fehlt" / "x", Schreibart::frisch, fehler));
    EXPECT_TRUE(fehler);
    fs::create_directory(t / "ordner");  // not removed to make room
    EXPECT_FALSE(plattform::Schreibdatei::oeffnen(t / "ordner", Schreibart::frisch, fehler));
    EXPECT_EQ(fehler, std::errc::is_a_directory);
    EXPECT_TRUE(fs::is_directory(t / "ordner"));

    auto& ds = plattform::system_dateisystem();
    umfeld::schreiben(t / "ziel.json", "alt");
    umfeld::schreiben(t / "ziel.json.neu", "liegen geblieben");
    EXPECT_FALSE(ds.ersetzen(t / "ziel.json", t / "ziel.json.neu", "ganz neu"));
    EXPECT_EQ(umfeld::lesen(t / "ziel.json"), "ganz neu");
    EXPECT_FALSE(fs::exists(t / "ziel.json.neu"));
    EXPECT_TRUE(ds.ersetzen(t / "fehlt" / "ziel.json", t / "fehlt" / "ziel.json.neu", "x"));
}

// ---- The loopback listener ----

TEST(Netz, ListenerTakesAConnectionAndSpeaksWithoutWaiting) {
    auto lauscher = plattform::system_netz()->lauschen();
    ASSERT_GT(lauscher->port(), 0);
    EXPECT_EQ(lauscher->annehmen(), nullptr);  // nobody yet, and no wait

    umfeld::Klient klient(lauscher->port());
    std::unique_ptr<plattform::Verbindung> verbindung;
    ASSERT_TRUE(umfeld::warten_bis([&] { return (verbindung = lauscher->annehmen()) != nullptr; }));
    EXPECT_EQ(verbindung->lesen(), "");  // nothing has arrived: empty, not the end

    const std::string anfrage = "GET /rueckruf?code=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    klient.senden(anfrage);
    std::string gelesen;
    ASSERT_TRUE(umfeld::warten_bis([&] {
        auto teil = verbindung->lesen();
        if (teil) gelesen += *teil;
        return gelesen.size() >= anfrage.size();
    }));
    EXPECT_EQ(gelesen, anfrage);

    // More than the system buffers at once: the client reads while it is sent.
    const std::string antwort = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok" + std::string(300000, ' ');
    auto empfangen = std::async(std::launch::async, [&] { return klient.empfangen(antwort.size()); });
    verbindung->senden(antwort);
    ASSERT_EQ(empfangen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(empfangen.get(), antwort);

    klient.schliessen();
    EXPECT_TRUE(umfeld::warten_bis([&] { return verbindung->lesen() == std::nullopt; }));
    verbindung->senden("nach dem Ende");  // a peer that went away is no failure
}
