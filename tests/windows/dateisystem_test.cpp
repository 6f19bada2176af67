// The file system's Windows rules: names without case, drive and extended-length paths past
// MAX_PATH, the read-only attribute, links as reparse points and the private folder's list.
#include <gtest/gtest.h>

#include <aclapi.h>

#include <map>

#include "../plattform/umfeld.hpp"
#include "plattform/breit_windows.hpp"
#include "plattform/dateisystem.hpp"

using namespace tarnwick;
namespace fs = std::filesystem;

TEST(Dateisystem, WindowsPathsAndNamesWithoutCase) {
    EXPECT_EQ(plattform::pfadstil(), plattform::Pfadstil::windows);
    EXPECT_FALSE(plattform::gross_klein_getrennt());
    // 32767 characters is the limit for extended-length paths, not the 260 of MAX_PATH.
    EXPECT_EQ(plattform::laengster_pfad(), 32767u);
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "Datei.TXT", "x");
    // The file was written as "Datei.TXT", so this lookup succeeds only if the comparison ignores
    // case.
    EXPECT_TRUE(plattform::eintrag_da(t.pfad(), "datei.txt"));
    // Left to the callers, which compare the text.
    EXPECT_EQ(plattform::objekt_kennung(t / "Datei.TXT"), std::nullopt);
    EXPECT_EQ(plattform::gleiches_dateisystem(t.pfad(), t / "Datei.TXT"), std::nullopt);
    // Forward slashes and a relative "..": the system's own normalisation, before the prefix.
    fs::path schraeg(plattform::breit(umfeld::text(t.pfad())));
    // The path is rebuilt with forward slashes throughout. Windows takes a path with the
    // extended-length prefix literally and neither turns slashes nor resolves "..", so both must
    // be done before the prefix goes on.
    std::wstring s = schraeg.native();
    for (auto& c : s)
        if (c == L'\\') c = L'/';
    // No folder "x" was ever made, so "x/.." has to be resolved as text. The size of 1 is the
    // single byte written above.
    EXPECT_EQ(plattform::attribute(fs::path(s + L"/x/../Datei.TXT"))->groesse, 1u);
    // Case only: the same entry under its new spelling (Wine keeps the old one).
    EXPECT_FALSE(plattform::umbenennen_ohne_ersetzen(t / "Datei.TXT", t / "datei.txt"));
    auto namen = plattform::ordner_namen(t.pfad());
    ASSERT_TRUE(namen);
    if (!umfeld::unter_wine()) {
        // Comparing the whole list shows two things at once: the new spelling is there, and the
        // old one is not left beside it as a second entry.
        EXPECT_EQ(*namen, std::vector<std::string>{"datei.txt"});
    }
}

// Runs one folder and its files through the whole cycle of creating, writing, copying, renaming,
// listing and deleting. Each step uses what the one before it left, so their order matters.
TEST(Dateisystem, EveryOperationPastMaxPath) {
    umfeld::TempOrdner t;
    fs::path tief = t.pfad();
    // Ten names of 30 letters, "aaa..." to "jjj...", each with a separator, add 310 characters.
    // That exceeds MAX_PATH (260) however short the temporary folder's own path is.
    for (int i = 0; i < 10; ++i) tief /= std::wstring(30, static_cast<wchar_t>(L'a' + i));
    ASSERT_GT(tief.native().size(), static_cast<std::size_t>(MAX_PATH));
    // None of the ten levels exists yet, so one call has to create the whole chain. These
    // operations return an error code, and false means that there was no error.
    ASSERT_FALSE(plattform::ordner_anlegen(tief));
    auto& ds = plattform::system_dateisystem();
    EXPECT_FALSE(ds.ersetzen(tief / L"datei", tief / L"datei.neu", "inhalt"));
    EXPECT_EQ(plattform::datei_lesen(tief / L"datei", 100), "inhalt");
    EXPECT_FALSE(plattform::kopieren(tief / L"datei", tief / L"kopie"));
    EXPECT_FALSE(plattform::umbenennen(tief / L"kopie", tief / L"umbenannt"));
    // "inhalt" has 6 bytes, so the content came through both the copy and the rename.
    EXPECT_EQ(plattform::attribute(tief / L"umbenannt")->groesse, 6u);
    // The two entries are "datei" and "umbenannt". A leftover "datei.neu" from the replacement, or
    // a "kopie" that outlived its rename, would raise the count.
    EXPECT_EQ(plattform::ordner_auflisten(tief)->size(), 2u);
    EXPECT_TRUE(plattform::freier_platz(tief));
    // Both files go first, so that the folder is empty when it is deleted itself.
    EXPECT_FALSE(plattform::loeschen(tief / L"umbenannt"));
    EXPECT_FALSE(plattform::loeschen(tief / L"datei"));
    EXPECT_FALSE(plattform::ordner_loeschen(tief));
    // The check uses the extended-length form because a plain path of this length could fail for
    // its length alone and look like a deleted folder.
    EXPECT_FALSE(fs::exists(plattform::langer_pfad(tief)));
    // A path given in its extended-length form already stays as it is.
    const fs::path mit_vorsatz(plattform::langer_pfad(tief));
    // Only the deepest folder was deleted above, so its nine parents still exist and this call has
    // just the last level to make.
    EXPECT_FALSE(plattform::ordner_anlegen(mit_vorsatz));
    EXPECT_EQ(plattform::attribute(mit_vorsatz)->art, plattform::Dateiart::ordner);
}

TEST(Dateisystem, ReadOnlyFilesStayUntilTheAttributeIsCleared) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "fest", "fest");
    // The archive attribute is set as well so that the later check can tell clearing one bit from
    // resetting them all.
    ASSERT_TRUE(SetFileAttributesW((t / "fest").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE));
    // Deleting must report the refusal and not quietly clear the attribute itself; that is a
    // separate call which the caller has to make.
    EXPECT_EQ(plattform::loeschen(t / "fest"), std::errc::permission_denied);
    if (!umfeld::unter_wine()) {  // Wine running as root opens it anyway
        std::error_code fehler;
        EXPECT_FALSE(plattform::Schreibdatei::oeffnen(t / "fest", plattform::Schreibart::neu, fehler));
        EXPECT_EQ(fehler, std::errc::permission_denied);
    }
    EXPECT_FALSE(plattform::schreibschutz_aufheben(t / "fest"));
    // Only the read-only attribute goes.
    EXPECT_EQ(GetFileAttributesW((t / "fest").c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_ARCHIVE));
    // The same call that was refused above now succeeds, so the attribute was the only obstacle.
    EXPECT_FALSE(plattform::loeschen(t / "fest"));
}

TEST(Dateisystem, ListedTimesBefore1970AndTheirFraction) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "alt", "x");
    // 90.25 s before 1970, in 100 ns steps since 1601.
    const std::uint64_t schritte = 116'444'736'000'000'000ull - 902'500'000ull;
    {
        // The handle lives only in this inner block, so it is gone before the folder is listed. It
        // shares access with nobody (share mode 0), and the right to write attributes is all that
        // SetFileTime needs.
        plattform::Griff g(
            CreateFileW((t / "alt").c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(g);
        // FILETIME holds the 64-bit count as two halves, the low one first. The first cast keeps
        // the lower 32 bits, the shift brings down the upper ones.
        FILETIME zeit{static_cast<DWORD>(schritte), static_cast<DWORD>(schritte >> 32)};
        // The null pointers leave the creation and access times alone; only the last write time is
        // set.
        ASSERT_TRUE(SetFileTime(g.get(), nullptr, nullptr, &zeit));
    }
    auto liste = plattform::ordner_auflisten(t.pfad());
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    // 902,500,000 steps of 100 ns are 90.25 s, hence -90250 ms. Losing the fraction would give
    // -90000 or -91000, depending on the rounding.
    EXPECT_EQ(std::chrono::floor<std::chrono::milliseconds>(liste->front().geaendert.time_since_epoch()).count(),
              -90250);
}

TEST(Dateisystem, LinksAreNeitherFollowedNorDeletedThrough) {
    umfeld::TempOrdner t;
    umfeld::schreiben(t / "echt" / "a", "a");
    const bool angelegt =
        CreateSymbolicLinkW((t / "verweis").c_str(), (t / "echt").c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
    // Success from the call is not enough: the link must also be visible afterwards, or the checks
    // below would have nothing to look at.
    if (!angelegt || GetFileAttributesW((t / "verweis").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "no symbolic links here (Wine makes none that it shows)";
    EXPECT_EQ(plattform::attribute(t / "verweis")->art, plattform::Dateiart::link);
    EXPECT_EQ(plattform::attribute_gefolgt(t / "verweis")->art, plattform::Dateiart::ordner);
    // A link to a folder is refused unless the caller asks to follow it. With "folgen" the one
    // entry listed is "a" from the target.
    EXPECT_FALSE(plattform::ordner_auflisten(t / "verweis"));
    EXPECT_EQ(plattform::ordner_auflisten(t / "verweis", plattform::Ordnerverweis::folgen)->size(), 1u);
    std::map<std::string, plattform::Dateiart> arten;
    auto liste = plattform::ordner_auflisten(t.pfad());
    ASSERT_TRUE(liste);
    // Collected by name, so the checks do not depend on the order of the listing.
    for (const auto& e : *liste) arten[e.name] = e.art;
    EXPECT_EQ(arten["verweis"], plattform::Dateiart::link);
    EXPECT_EQ(arten["echt"], plattform::Dateiart::ordner);
    // A copy onto a link to its source would empty the source.
    ASSERT_TRUE(CreateSymbolicLinkW((t / "datei_verweis").c_str(), (t / "echt" / "a").c_str(),
                                    SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));
    EXPECT_EQ(plattform::kopieren(t / "echt" / "a", t / "datei_verweis"), std::errc::invalid_argument);
    // The refused copy must also leave the link itself in place, not replace it with an ordinary
    // file.
    EXPECT_EQ(plattform::attribute(t / "datei_verweis")->art, plattform::Dateiart::link);
    // This refusal and the next must leave the link untouched, since it is still needed for the
    // deletion below.
    EXPECT_EQ(plattform::ordner_loeschen(t / "verweis"), std::errc::not_a_directory);
    EXPECT_EQ(plattform::privaten_ordner_sichern(t / "verweis"), std::errc::too_many_symbolic_link_levels);
    EXPECT_FALSE(plattform::loeschen(t / "verweis"));  // the link, not what it names
    // fs::exists follows links and would also be false for one whose target is gone. The next
    // check rules that out by reading the target's file.
    EXPECT_FALSE(fs::exists(t / "verweis"));
    EXPECT_EQ(umfeld::lesen(t / "echt" / "a"), "a");
}

TEST(Dateisystem, PrivateFolderHasTheUserAloneInItsList) {
    if (umfeld::unter_wine()) GTEST_SKIP() << "Wine keeps no access lists of its own";
    umfeld::TempOrdner t;
    ASSERT_FALSE(plattform::privaten_ordner_sichern(t / "privat"));
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    // acl points into the memory that sd owns. Only sd is freed, and acl must not be read after
    // that.
    ASSERT_EQ(GetNamedSecurityInfoW((t / "privat").c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                    &acl, nullptr, &sd),
              static_cast<DWORD>(ERROR_SUCCESS));
    SECURITY_DESCRIPTOR_CONTROL kontrolle = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, &kontrolle, &revision);
    EXPECT_TRUE(kontrolle & SE_DACL_PROTECTED);  // nothing inherited from above
    ASSERT_TRUE(acl);
    // The count alone does not say whom the entry names, only that nobody else has one.
    EXPECT_EQ(acl->AceCount, 1);
    LocalFree(sd);
    EXPECT_TRUE(plattform::privater_ordner(t / "privat"));
    // The counterexample: an ordinary temporary folder must not pass, or the check above would
    // prove nothing.
    EXPECT_FALSE(plattform::privater_ordner(t.pfad()));
}
