#include "rahmen/fenster.hpp"

#include <gtest/gtest.h>

#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"
#include "programm/kern_bauen.hpp"

using namespace tarnwick;
using R = Rueckgabe::Art;

TEST(FensterMenue, HandsTheMenuToTheWindowThread) {
    testhilfe::TempOrdner t;
    auto kern = kern_bauen(t.pfad(), "http://127.0.0.1:1", KernDienste{});
    Befehlstabelle tabelle;
    tabelle.hinzufuegen(fenster_befehle());

    struct Fall {
        const char* was;
        std::optional<std::variant<std::uint64_t, std::string>> fenster;  // window "main"
        std::optional<std::string> hauptthread_fehler;
        R art;
        std::string antwort;
    };
    const Fall faelle[] = {
        {"no window main", std::nullopt, std::nullopt, R::Fehler, R"({"code":"fenster","text":"","wert":null})"},
        {"no native handle", std::variant<std::uint64_t, std::string>{std::string("kein Handle")}, std::nullopt, R::Fehler,
         R"({"code":"fenster","text":"kein Handle","wert":null})"},
        {"main thread refuses", std::variant<std::uint64_t, std::string>{std::uint64_t{42}}, "beendet", R::Fehler,
         R"({"code":"fenster","text":"beendet","wert":null})"},
        {"handed over", std::variant<std::uint64_t, std::string>{std::uint64_t{42}}, std::nullopt, R::Erfolg, "null"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::AufnahmeApp app;
        app.fenster_setzen("kasse", std::uint64_t{7});  // another window never counts
        if (f.fenster) app.fenster_setzen("main", *f.fenster);
        if (f.hauptthread_fehler) app.hauptthread_fehler(*f.hauptthread_fehler);
        Rueckgabe r = testhilfe::aufrufen(tabelle, kern, app, "fenster_menue", json{{"anMaus", false}});
        EXPECT_EQ(r.art, f.art);
        EXPECT_EQ(r.json, f.antwort);
        if (f.art == R::Erfolg) EXPECT_EQ(app.menues(), (std::vector<std::pair<std::uint64_t, bool>>{{42, false}}));
        else EXPECT_TRUE(app.menues().empty());
    }

    testhilfe::AufnahmeApp app;
    app.fenster_setzen("main", std::uint64_t{9});
    EXPECT_EQ(testhilfe::aufrufen(tabelle, kern, app, "fenster_menue", json{{"anMaus", true}}).json, "null");
    EXPECT_EQ(app.menues(), (std::vector<std::pair<std::uint64_t, bool>>{{9, true}}));
    // The program's table holds the command.
    EXPECT_TRUE(befehlstabelle().finden("fenster_menue"));
}
