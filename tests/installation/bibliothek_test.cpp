#include "installation/bibliothek.hpp"

#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/installation_umfeld.hpp"
#include "demo.hpp"
#include "konto/konto.hpp"

using namespace tarnwick;
using testhilfe::InstallationUmfeld;
using testhilfe::eintrag;
using studio::Antwort;

namespace {

Manifest manifest(std::uint64_t karte, const std::string& version) {
    Manifest m;
    m.karte = karte;
    m.kauf = 40 + karte;
    m.produkt = "prod";
    m.titel = {"Lokal", "Local"};
    m.version = version;
    m.installiert_am = 1700000000;
    m.omsi = "/spiel";
    m.groesse = 9;
    m.dateien = {{"maps/a", 4, "s"}, {"maps/b", 5, "s"}};
    m.beigaben = {"liesmich.txt"};
    return m;
}

struct Bibliothek : InstallationUmfeld {
    void installiert(const Manifest& m) { geschuetzt_json_schreiben(ablage().schutz, manifest_pfad(daten, m.karte), m); }
    void liefern(const json& inhalte) { server.setze("GET", "/konto/api/bibliothek", Antwort::ok({{"inhalte", inhalte}})); }
    json laden() { return rufen("bibliothek"); }
    // The entry of `karte` in the list.
    static json von(const json& liste, std::uint64_t karte) {
        for (const auto& e : liste["inhalte"])
            if (e["karte"] == karte) return e;
        ADD_FAILURE() << "no entry " << karte;
        return nullptr;
    }
};

TEST(Bibliothek, OnlineTheListWithTheLocalState) {
    Bibliothek u;
    json liste = json::array({eintrag(1, "1.1"), eintrag(2, "1.0"), eintrag(3, "2.0")});
    liste[2].erase("version");
    u.liefern(liste);
    u.installiert(manifest(1, "1.0"));
    u.installiert(manifest(2, "1.0"));
    u.installiert(manifest(3, "1.0"));
    u.installiert(manifest(8, "0.9"));  // installed here, not in the account's list

    json b = u.laden();
    EXPECT_EQ(b["offline"], false);
    ASSERT_EQ(b["inhalte"].size(), 4u);
    EXPECT_EQ(Bibliothek::von(b, 1)["lokal"]["update"], true);
    EXPECT_EQ(Bibliothek::von(b, 2)["lokal"]["update"], false);
    EXPECT_EQ(Bibliothek::von(b, 3)["lokal"]["update"], false);  // the entry offers no version
    json lokal = Bibliothek::von(b, 1)["lokal"];
    EXPECT_EQ(lokal, (json{{"installiert", true}, {"version", "1.0"}, {"update", true}, {"groesse", 9},
                           {"dateien", 2}, {"installiert_am", 1700000000}, {"omsi", "/spiel"},
                           {"beigaben", {"liesmich.txt"}}, {"auftrag", nullptr}}));
    // The server's keys pass unchanged.
    EXPECT_EQ(Bibliothek::von(b, 1)["bereich"], "karte");
    json nur_lokal = b["inhalte"][3];
    EXPECT_EQ(nur_lokal["karte"], 8);
    EXPECT_EQ(nur_lokal["nur_lokal"], true);
    EXPECT_EQ(nur_lokal["kauf"], 48);
    EXPECT_EQ(nur_lokal["titel"], (json{{"de", "Lokal"}, {"en", "Local"}}));
    EXPECT_EQ(nur_lokal["version"], "0.9");
    EXPECT_EQ(nur_lokal["bild"], (json{{"de", nullptr}, {"en", nullptr}}));
    EXPECT_EQ(nur_lokal["lokal"]["update"], false);
    EXPECT_EQ(nur_lokal["lokal"]["installiert"], true);

    // The German route with the token; the cache holds the list as received.
    auto anfragen = u.server.anfragen("/konto/api/bibliothek");
    ASSERT_EQ(anfragen.size(), 1u);
    EXPECT_EQ(anfragen[0].kopfwert("x-launcher-token"), std::string(64, 'a'));
    EXPECT_EQ(json_lesen(u.daten / "bibliothek.json"), liste);
}

TEST(Bibliothek, NotInstalledAndJobs) {
    Bibliothek u;
    u.liefern(json::array({eintrag(1, "1"), eintrag(2, "1"), eintrag(3, "1")}));
    // 2 has a paused job on disk; 3 a live report in the core state.
    Auftrag a;
    a.karte = 2;
    a.titel = {"", ""};
    a.zwischen = u.zwischen().string();
    a.schritt = Schritt::laden;
    a.zustand = Zustand::angehalten;
    a.prozent = 20;
    a.gesamt_zip = 1000;
    auftrag_speichern(u.ablage(), a);
    testhilfe::schreiben(u.zwischen() / "2/paket.zip.teil", std::string(250, 'x'));
    AuftragStand live;
    live.karte = 3;
    live.zustand = Zustand::laeuft;
    live.schritt = Schritt::entpacken;
    live.prozent = 80;
    u.kern->auftraege->staende.mit([&](KartenMap<AuftragStand>& m) { m[3] = live; });

    json b = u.laden();
    EXPECT_EQ(Bibliothek::von(b, 1)["lokal"], (json{{"installiert", false}, {"version", nullptr}, {"update", false},
                                                  {"groesse", nullptr}, {"dateien", nullptr}, {"installiert_am", nullptr},
                                                  {"omsi", nullptr}, {"beigaben", json::array()}, {"auftrag", nullptr}}));
    json pausiert = Bibliothek::von(b, 2)["lokal"]["auftrag"];
    EXPECT_EQ(pausiert["zustand"], "angehalten");
    EXPECT_EQ(pausiert["schritt"], "laden");
    EXPECT_EQ(pausiert["prozent"], 20.0);
    EXPECT_EQ(pausiert["geladen"], 250);
    EXPECT_EQ(pausiert["gesamt"], 1000);
    EXPECT_EQ(Bibliothek::von(b, 3)["lokal"]["auftrag"]["zustand"], "laeuft");
    EXPECT_EQ(Bibliothek::von(b, 3)["lokal"]["auftrag"]["prozent"], 80.0);
}

TEST(Bibliothek, OfflineFromTheCache) {
    Bibliothek u;
    u.liefern(json::array({eintrag(1, "1.1")}));
    u.laden();
    u.installiert(manifest(1, "1.0"));
    for (auto antwort : {Antwort::fehler("server", "", 500), Antwort{502, "<html>"}}) {
        u.server.setze("GET", "/konto/api/bibliothek", antwort);
        json b = u.laden();
        EXPECT_EQ(b["offline"], true);
        ASSERT_EQ(b["inhalte"].size(), 1u);
        EXPECT_EQ(b["inhalte"][0]["lokal"]["update"], true);  // computed now
    }
    // No cache and no connection: an empty list.
    fs::remove(u.daten / "bibliothek.json");
    u.server.stoppen();
    json b = u.laden();
    EXPECT_EQ(b["offline"], true);
    ASSERT_EQ(b["inhalte"].size(), 1u);  // only what is installed here
    EXPECT_EQ(b["inhalte"][0]["nur_lokal"], true);
}

TEST(Bibliothek, SignInEndsAndAsksNothingWithoutIt) {
    {
        Bibliothek u;
        u.liefern(json::array({eintrag(1, "1")}));
        u.laden();
        u.server.setze("GET", "/konto/api/bibliothek", Antwort::fehler("anmeldung", "abgelaufen", 401));
        try {
            u.laden();
            ADD_FAILURE() << "no error";
        } catch (const Fehler& f) {
            EXPECT_EQ(f, fehler_wert_setzen(fehler_mit_text("anmeldung", "abgelaufen"), 401));
        }
        EXPECT_FALSE(fs::exists(u.daten / "bibliothek.json"));
        EXPECT_FALSE(token_lesen(*u.kern));
        // Signed out now: refused at once, nothing asked.
        u.server.vergessen();
        EXPECT_EQ(u.fehlercode("bibliothek", 0), "anmeldung");
        EXPECT_TRUE(u.server.anfragen().empty());
    }
    Bibliothek u;
    u.bibliothek(json::array({eintrag(1, "1")}));
    konto_vergessen(*u.kern);
    EXPECT_EQ(u.fehlercode("bibliothek", 0), "anmeldung");
    EXPECT_TRUE(u.server.anfragen().empty());
}

TEST(Bibliothek, RepliesOfOtherShapes) {
    Bibliothek u;
    u.installiert(manifest(8, "1"));
    u.server.setze("GET", "/konto/api/bibliothek", Antwort::ok());  // no "inhalte"
    json b = u.laden();
    ASSERT_EQ(b["inhalte"].size(), 1u);
    EXPECT_EQ(b["inhalte"][0]["karte"], 8);
    // A list that is no array comes back unchanged; an element that is no object too.
    u.server.setze("GET", "/konto/api/bibliothek", Antwort::ok({{"inhalte", {{"x", 1}}}}));
    EXPECT_EQ(u.laden()["inhalte"], (json{{"x", 1}}));
    u.server.setze("GET", "/konto/api/bibliothek", Antwort::ok({{"inhalte", {5, eintrag(8, "2")}}}));
    b = u.laden();
    ASSERT_EQ(b["inhalte"].size(), 2u);
    EXPECT_EQ(b["inhalte"][0], 5);
    EXPECT_EQ(b["inhalte"][1]["lokal"]["update"], true);
}

}  // namespace

TEST(Bibliothek, TheDemoStudioListsItsAccountsLibrary) {
    InstallationUmfeld u(false);
    studio::demo_einrichten(u.server);
    EXPECT_EQ(u.fehlercode("bibliothek", 0), "anmeldung");
    u.rufen("anmelden", {{"mail", "demo@tarnwick.de"}, {"passwort", "tarnwick"}});
    json b = u.rufen("bibliothek");
    ASSERT_EQ(b["inhalte"].size(), 3u);
    for (const auto& e : b["inhalte"]) {
        EXPECT_TRUE(e["karte"].is_number_unsigned());
        EXPECT_TRUE(e["kauf"].is_number_unsigned());
        EXPECT_EQ(e["lokal"]["installiert"], false);
    }
    // Two versions of one product share their key, so installing one replaces the other.
    EXPECT_EQ(b["inhalte"][0]["schluessel"], b["inhalte"][1]["schluessel"]);
}
