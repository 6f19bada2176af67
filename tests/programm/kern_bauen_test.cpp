#include <gtest/gtest.h>

#include "grundlage/dateien.hpp"
#include "hilfe/datenschutz.hpp"
#include "hilfe/hilfe.hpp"
#include "hilfe/schluesselbund_fake.hpp"
#include "installation/ablage.hpp"
#include "installation/auftraege.hpp"
#include "konto/konto.hpp"
#include "programm/kern_bauen.hpp"
#include "server/api.hpp"
#include "server/stand.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;

namespace {

struct GelesenerAuftragsstapel {
    std::vector<std::pair<int, std::string>> gelesen;  // id, state
    std::vector<std::pair<int, std::string>> gespeichert;

    class Auftrag : public GespeicherterAuftrag {
    public:
        Auftrag(GelesenerAuftragsstapel& a, int id, std::string zustand) : a_(a), id_(id), zustand_(std::move(zustand)) {}
        std::string zustand() const override { return zustand_; }
        void speichern_als(const std::string& zustand) override { a_.gespeichert.emplace_back(id_, zustand); }

    private:
        GelesenerAuftragsstapel& a_;
        int id_;
        std::string zustand_;
    };

    void einrichten(KernDienste& d) {
        d.auftraege_lesen = [this](const fs::path&) {
            GespeicherteAuftraege aus;
            for (auto& [id, zustand] : gelesen) aus.push_back(std::make_unique<Auftrag>(*this, id, zustand));
            return aus;
        };
    }
};

}  // namespace

TEST(KernBauen, SavedJobsArePaused) {
    TempOrdner t;
    GelesenerAuftragsstapel a;
    a.gelesen = {{1, "laeuft"}, {2, "wartet"}, {3, "fehler"}, {4, "angehalten"}};
    KernDienste d;
    a.einrichten(d);
    kern_bauen(t.pfad(), "http://127.0.0.1:1", d);
    EXPECT_EQ(a.gespeichert, (std::vector<std::pair<int, std::string>>{{1, "angehalten"}, {2, "angehalten"}}));
}

TEST(KernBauen, OmsiSearchOnlyWhenPathMissing) {
    struct Fall {
        const char* name;
        std::optional<std::string> datei;
        std::vector<std::string> kandidaten;
        bool sucht;
        std::optional<std::string> pfad;
        bool geschrieben;
    };
    const Fall faelle[] = {
        {"no file", std::nullopt, {"/spiele/OMSI 2", "/andere"}, true, "/spiele/OMSI 2", true},
        {"null path", R"({"omsi_pfad":null,"sprache":"de"})", {"/s"}, true, "/s", true},
        {"nothing found", std::nullopt, {}, true, std::nullopt, false},
        {"empty text", R"({"omsi_pfad":"","sprache":"de"})", {"/s"}, false, "", false},
        {"set", R"({"omsi_pfad":"/mein","sprache":"de"})", {"/s"}, false, "/mein", false},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        TempOrdner t;
        if (f.datei) testhilfe::schreiben(t / "einstellungen.json", *f.datei);
        auto vorher = datei_lesen(t / "einstellungen.json");
        bool gesucht = false;
        KernDienste d;
        d.omsi_finden = [&] {
            gesucht = true;
            return f.kandidaten;
        };
        auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", d);
        EXPECT_EQ(gesucht, f.sucht);
        EXPECT_EQ(kern->einstellungen->kopie().omsi_pfad, f.pfad);
        EXPECT_EQ(datei_lesen(t / "einstellungen.json") != vorher, f.geschrieben);
        if (f.geschrieben) {
            EXPECT_EQ(einstellungen_laden(t.pfad()).omsi_pfad, f.pfad);
        }
    }
}

TEST(KernBauen, DataFolderThatCannotBeCreated) {
    TempOrdner t;
    testhilfe::schreiben(t / "datei", "x");
    KernDienste d;
    d.omsi_finden = [] { return std::vector<std::string>{"/spiel"}; };
    d.plattform.schluesselbund = std::make_shared<testhilfe::SpeicherSchluesselbund>();
    d.plattform.schluesselbund->schreiben("Tarnwick Launcher", "geraetetoken", std::string(64, 'a'));
    auto kern = kern_bauen(t / "datei/daten", "http://127.0.0.1:5/", d);
    // The start goes on: the path stays in memory, the rest is built.
    EXPECT_EQ(kern->einstellungen->kopie().omsi_pfad, "/spiel");
    EXPECT_EQ(kern->api->adresse, "http://127.0.0.1:5");
    EXPECT_EQ(token_lesen(*kern), std::string(64, 'a'));
    EXPECT_EQ(kern->daten, kern->datensatz_ordner);
}

TEST(KernBauen, InitialParts) {
    TempOrdner t;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    EXPECT_FALSE(token_lesen(*kern));
    EXPECT_TRUE(sprache_lesen(*kern) == "de" || sprache_lesen(*kern) == "en");
    EXPECT_TRUE(kern->auftraege->laufende.kopie().empty());
    EXPECT_FALSE(kern->konto->browser_abbruch.kopie());
    EXPECT_FALSE(kern->auftraege->slot.belegt());
    EXPECT_FALSE(kern->server->banner_weg.load());
    EXPECT_TRUE(fs::is_directory(t.pfad()));
}

TEST(KernBauen, SavedJobRecordsArePausedWithTheUsersProtection) {
    TempOrdner t;
    KernDienste d;
    d.plattform.datenschutz = testhilfe::eigener_datenschutz();
    Ablage ablage{t.pfad(), {d.plattform.datenschutz, &plattform::system_dateisystem()}};
    Auftrag a;
    a.karte = 3;
    a.titel = {"", ""};
    a.zustand = Zustand::laeuft;
    auftrag_speichern(ablage, a);
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", d);
    EXPECT_EQ(auftrag_lesen(ablage, 3)->zustand, Zustand::angehalten);
    EXPECT_EQ(kern->plattform.datenschutz, d.plattform.datenschutz);
    // The core state's records are the same.
    EXPECT_EQ(auftrag_lesen(tarnwick::ablage(*kern), 3)->zustand, Zustand::angehalten);
}
