#include "installation/auftraege.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

TEST(Auftraege, PercentageBands) {
    struct Fall {
        Schritt schritt;
        double anteil;
        double prozent;
    };
    const Fall faelle[] = {
        {Schritt::vorbereiten, 0, 0}, {Schritt::vorbereiten, 1, 4},   {Schritt::laden, 0.5, 37},
        {Schritt::laden, -1, 4},      {Schritt::laden, 2, 70},        {Schritt::entpacken, 0.5, 80},
        {Schritt::entfernen, 1, 92},  {Schritt::kopieren, 0.25, 94},  {Schritt::kopieren, NAN, 92},
        {Schritt::fertig, 0, 100},    {Schritt::fertig, -3, 100},
    };
    for (const auto& f : faelle)
        EXPECT_DOUBLE_EQ(gesamt_prozent(f.schritt, f.anteil), f.prozent) << schritt_wort(f.schritt) << " " << f.anteil;
}

Auftrag auftrag(const fs::path& zwischen) {
    Auftrag a;
    a.karte = 12;
    a.zwischen = zwischen.string();
    a.schritt = Schritt::laden;
    a.zustand = Zustand::fehler;
    a.fehler = fehler_mit_text("netz", "weg");
    a.reparatur = std::vector<std::string>{"maps/a"};
    a.prozent = 21.5;
    return a;
}

TEST(Auftraege, ReportsOfWorkingAndSavedJobs) {
    testhilfe::TempOrdner t;
    Auftrag a = auftrag(t.pfad());
    AuftragStand s = auftrag_stand(a, 0.5, 7, 9, 3.5);
    EXPECT_EQ(s.prozent, 37);
    EXPECT_EQ(s.geladen, 7u);
    EXPECT_EQ(s.rate, 3.5);
    EXPECT_TRUE(s.reparatur);
    EXPECT_EQ(s.fehler, a.fehler);
    EXPECT_EQ(stand_json(s).dump(),
              R"({"karte":12,"zustand":"fehler","schritt":"laden","prozent":37.0,"geladen":7,"gesamt":9,"rate":3.5,)"
              R"("reparatur":true,"fehler":{"code":"netz","text":"weg","wert":null}})");

    // Not working: the saved percentage, the part file's bytes and the package size.
    AuftragStand g = auftrag_stand_gespeichert(a);
    EXPECT_EQ(g.prozent, 21.5);
    EXPECT_EQ(g.geladen, 0u);
    EXPECT_EQ(g.gesamt, 0u);
    testhilfe::schreiben(t / "12/paket.zip.teil", std::string(123, 'x'));
    a.gesamt_zip = 1000;
    g = auftrag_stand_gespeichert(a);
    EXPECT_EQ(g.geladen, 123u);
    EXPECT_EQ(g.gesamt, 1000u);
    EXPECT_EQ(g.rate, 0);
}

TEST(Auftraege, TableAndCancel) {
    testhilfe::AufnahmeApp app;
    Auftraege auftraege;
    Abbruch a = auftraege.registrieren(5);
    ASSERT_TRUE(a);
    EXPECT_FALSE(auftraege.registrieren(5));
    EXPECT_TRUE(auftraege.jemand_registriert());
    auftraege.abbrechen(6);  // no such job: nothing
    EXPECT_FALSE(a->load());
    auftraege.abbrechen(5);
    EXPECT_TRUE(a->load());
    auftraege.austragen(5);
    EXPECT_FALSE(auftraege.jemand_registriert());
    EXPECT_TRUE(auftraege.registrieren(5));

    // A report is kept as the last one and sent.
    AuftragStand s;
    s.karte = 5;
    s.prozent = 50;
    auftrag_fortschritt(app, std::make_shared<Auftraege>())(s);
    auftrag_melden(app, auftraege, s);
    EXPECT_EQ(auftraege.stand(5), s);
    EXPECT_FALSE(auftraege.stand(6));
    auto ereignisse = app.ereignisse("auftrag");
    ASSERT_EQ(ereignisse.size(), 2u);
    EXPECT_EQ(ereignisse[1]["prozent"], 50.0);

    EXPECT_NO_THROW(abbruch_pruefen(std::atomic<bool>(false)));
    EXPECT_THROW(abbruch_pruefen(std::atomic<bool>(true)), Fehler);
}

TEST(Auftraege, CancellingWakesAJobThatWaitsForTheSlot) {
    Auftraege auftraege;
    auto halter = auftraege.slot.nehmen();
    Abbruch a = auftraege.registrieren(5);
    std::promise<bool> bekommen;
    auto zukunft = bekommen.get_future();
    std::thread wartet([&] { bekommen.set_value(static_cast<bool>(auftraege.slot.nehmen(a.get()))); });
    testhilfe::warten_bis([&] { return auftraege.slot.wartende() == 1; }, "the job to wait");
    auftraege.abbrechen(5);
    EXPECT_FALSE(testhilfe::abwarten(zukunft, "the waiting job to give up"));
    wartet.join();
    EXPECT_TRUE(auftraege.slot.belegt());  // still the first holder's
}

TEST(Auftraege, ReportsAtMostEvery200Milliseconds) {
    KunstUhr uhr;
    Meldetakt takt(uhr);
    EXPECT_TRUE(takt.faellig());  // the first at once
    EXPECT_FALSE(takt.faellig());
    uhr.vorstellen(199ms);
    EXPECT_FALSE(takt.faellig());
    uhr.vorstellen(1ms);
    EXPECT_TRUE(takt.faellig());
    uhr.vorstellen(150ms);
    EXPECT_FALSE(takt.faellig());
    uhr.vorstellen(1s);
    EXPECT_TRUE(takt.faellig());
    EXPECT_FALSE(takt.faellig());
}

}  // namespace
