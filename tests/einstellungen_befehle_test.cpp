#include <gtest/gtest.h>

#include "einstellungen.hpp"
#include "hilfe/app_fake.hpp"
#include "hilfe/hilfe.hpp"

using namespace tarnwick;
using testhilfe::TempOrdner;
using R = Rueckgabe::Art;
namespace fs = std::filesystem;

namespace {

Befehlstabelle tabelle() {
    Befehlstabelle t;
    befehle_einstellungen(t);
    return t;
}

}  // namespace

TEST(OrdnerWaehlen, OpensOnlyInAnExistingFolder) {
    TempOrdner t;
    fs::create_directories(t / "Spiele");
    testhilfe::schreiben(t / "datei.txt", "x");
    fs::create_directory_symlink(t / "Spiele", t / "verweis");
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});

    struct Fall {
        const char* was;
        json argumente;
        std::optional<fs::path> beginn;
    };
    const Fall faelle[] = {
        {"no argument", json::object(), std::nullopt},
        {"null", {{"beginn", nullptr}}, std::nullopt},
        {"empty text", {{"beginn", ""}}, std::nullopt},
        {"a folder", {{"beginn", (t / "Spiele").string()}}, t / "Spiele"},
        {"a link to a folder", {{"beginn", (t / "verweis").string()}}, t / "verweis"},
        {"a file", {{"beginn", (t / "datei.txt").string()}}, std::nullopt},
        {"nothing there", {{"beginn", (t / "fehlt").string()}}, std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::AufnahmeApp app;
        app.ordner_antwort(std::optional<fs::path>(std::nullopt));
        Rueckgabe r = testhilfe::aufrufen(tabelle(), kern, app, "ordner_waehlen", f.argumente);
        EXPECT_EQ(r.art, R::Erfolg);
        EXPECT_EQ(r.json, "null");  // cancelled: no error
        EXPECT_EQ(app.dialoge(), (std::vector<std::optional<fs::path>>{f.beginn}));
    }
}

TEST(OrdnerWaehlen, AnswersTheChosenFolderAsText) {
    TempOrdner t;
    auto kern = kern_bauen(t / "daten", "http://127.0.0.1:1", KernDienste{});
    struct Fall {
        const char* was;
        std::variant<std::optional<fs::path>, std::string> dialog;
        R art;
        std::string antwort;
    };
    const Fall faelle[] = {
        {"chosen", std::optional<fs::path>("/spiele/OMSI 2"), R::Erfolg, R"("/spiele/OMSI 2")"},
        {"beyond ASCII", std::optional<fs::path>("/spiele/\xC3\x84rger"), R::Erfolg, "\"/spiele/\xC3\x84rger\""},
        // A Linux name need not be Unicode; the page gets the replacement character.
        {"not Unicode", std::optional<fs::path>("/spiele/a\xFF" "b"), R::Erfolg, "\"/spiele/a\xEF\xBF\xBD" "b\""},
        {"cancelled", std::optional<fs::path>(), R::Erfolg, "null"},
        {"the dialog fails", std::string("no display"), R::Fehler, R"({"code":"intern","text":"no display","wert":null})"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.was);
        testhilfe::AufnahmeApp app;
        app.ordner_antwort(f.dialog);
        Rueckgabe r = testhilfe::aufrufen(tabelle(), kern, app, "ordner_waehlen");
        EXPECT_EQ(r.art, f.art);
        EXPECT_EQ(r.json, f.antwort);
    }
    EXPECT_TRUE(befehlstabelle().finden("ordner_waehlen"));
}
