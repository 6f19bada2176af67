#include <gtest/gtest.h>

#include "hilfe/hilfe.hpp"
#include "plattform/laufwerke.hpp"
#include "plattform/registry.hpp"

using namespace tarnwick::plattform;
using testhilfe::TempOrdner;

namespace {

// The shape Steam writes on Linux, with a comment, a platform condition and escapes.
const char* const registry_vdf = R"("Registry"
{
	"HKCU"
	{
		"Software"
		{
			"Valve"
			{
				"Steam"
				{
					// written by the client
					"SteamPath"		"/home/kim/.local/share/Steam"
					"language"		"german" [$LINUX]
					"Quote"		"a \"b\" c"
					"Apps"
					{
						"252530"
						{
							"Installed"		"1"
						}
					}
				}
			}
		}
	}
	"HKLM"
	{
		"SOFTWARE"
		{
			"Valve"
			{
				"Steam"
				{
					"InstallPath"		"C:\\Program Files (x86)\\Steam"
				}
			}
		}
	}
}
)";

}  // namespace

TEST(VdfRegistry, ReadsStringValuesOfTheTree) {
    TempOrdner t;
    testhilfe::schreiben(t / "registry.vdf", registry_vdf);
    auto r = vdf_registry(t / "registry.vdf");
    struct Fall {
        Hauptschluessel wurzel;
        const char* schluessel;
        const char* name;
        std::optional<std::string> wert;
    };
    const Fall faelle[] = {
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath", "/home/kim/.local/share/Steam"},
        {Hauptschluessel::HKCU, "software\\VALVE\\steam", "steampath", "/home/kim/.local/share/Steam"},
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "language", "german"},
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "Quote", "a \"b\" c"},
        {Hauptschluessel::HKLM, "SOFTWARE\\Valve\\Steam", "InstallPath", "C:\\Program Files (x86)\\Steam"},
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam\\Apps\\252530", "Installed", "1"},
        // A key is not a string value; other roots and missing names give nothing.
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "Apps", std::nullopt},
        {Hauptschluessel::HKLM, "Software\\Valve\\Steam", "SteamPath", std::nullopt},
        {Hauptschluessel::HKCR, "Software\\Valve\\Steam", "SteamPath", std::nullopt},
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam", "fehlt", std::nullopt},
        {Hauptschluessel::HKCU, "Software\\Valve\\Steam\\Fehlt", "SteamPath", std::nullopt},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(std::string(f.schluessel) + " " + f.name);
        EXPECT_EQ(r->text(f.wurzel, f.schluessel, f.name), f.wert);
    }
}

TEST(VdfRegistry, BrokenOrMissingFilesGiveNothing) {
    TempOrdner t;
    const std::pair<const char*, std::string> faelle[] = {
        {"unterminated quote", R"("Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "SteamPath" "/x)"},
        {"unbalanced braces", R"("Registry" { "HKCU" { "Software" { "Valve" { "Steam" { "SteamPath" "/x" } } })"},
        {"value not UTF-8", "\"Registry\" { \"HKCU\" { \"Software\" { \"Valve\" { \"Steam\" { \"SteamPath\" \"/\xff\" } } } } }"},
    };
    for (const auto& [name, inhalt] : faelle) {
        SCOPED_TRACE(name);
        testhilfe::schreiben(t / "r.vdf", inhalt);
        EXPECT_EQ(vdf_registry(t / "r.vdf")->text(Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath"),
                  std::nullopt);
    }
    EXPECT_EQ(vdf_registry(t / "fehlt.vdf")->text(Hauptschluessel::HKCU, "Software", "x"), std::nullopt);
    // A folder where the file should be.
    std::filesystem::create_directories(t / "ordner.vdf");
    EXPECT_EQ(vdf_registry(t / "ordner.vdf")->text(Hauptschluessel::HKCU, "Software", "x"), std::nullopt);
}

TEST(SystemRegistry, ReadsSteamsFileInTheUsersSteamRootEachTime) {
    TempOrdner t;
    testhilfe::Umgebung home("HOME", t.pfad().c_str());
    EXPECT_EQ(system_registry().text(Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath"), std::nullopt);
    testhilfe::schreiben(t / ".steam" / "registry.vdf", registry_vdf);
    EXPECT_EQ(system_registry().text(Hauptschluessel::HKCU, "Software\\Valve\\Steam", "SteamPath"),
              "/home/kim/.local/share/Steam");
}

TEST(FesteLaufwerke, DiskFileSystemsThatAreNotRemovable) {
    TempOrdner t;
    // sysfs: a partition's entry lies inside its disk's entry, which carries the flag.
    std::filesystem::create_directories(t / "devices" / "sda" / "sda3");
    std::filesystem::create_directories(t / "devices" / "sdb" / "sdb1");
    testhilfe::schreiben(t / "devices" / "sda" / "removable", "0\n");
    testhilfe::schreiben(t / "devices" / "sdb" / "removable", "1\n");
    std::filesystem::create_directories(t / "block");
    std::filesystem::create_directory_symlink("../devices/sda/sda3", t / "block" / "sda3");
    std::filesystem::create_directory_symlink("../devices/sdb/sdb1", t / "block" / "sdb1");

    const char* mounts =
        "overlay / overlay rw,relatime 0 0\n"
        "proc /proc proc rw,nosuid 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sda3 /mnt/spiele\\040platte ntfs3 rw 0 0\n"
        "/dev/sdb1 /media/stick vfat rw 0 0\n"
        "//server/freigabe /mnt/netz cifs rw 0 0\n"
        "/dev/sr0 /media/cd iso9660 ro 0 0\n"
        "/dev/sda3 /mnt/spiele\\040platte ntfs3 rw 0 0\n"
        "tank/daten /tank zfs rw 0 0\n"
        "/dev/nvme0n1p1 /boot/efi vfat rw 0 0\n"
        "kaputt\n";
    EXPECT_EQ(feste_laufwerke_aus(mounts, t / "block"),
              (std::vector<std::string>{"/", "/boot/efi", "/mnt/spiele platte", "/tank"}));
    // This machine's own table always yields its root.
    auto hier = feste_laufwerke();
    ASSERT_FALSE(hier.empty());
    EXPECT_EQ(hier.front(), "/");
}
