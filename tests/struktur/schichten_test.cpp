// The dependency rule as a test: each folder of src/ includes only itself and the folders its
// CMake target links (directly or through others), the platform layer only itself, and no file
// outside the shell and the platform's system variants includes GTK, WebKit or a system
// header of POSIX or Windows.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "hilfe/hilfe.hpp"

namespace fs = std::filesystem;

namespace {

std::string lesen(const fs::path& p) {
    std::ifstream ein(p);
    std::stringstream s;
    s << ein.rdbuf();
    return s.str();
}

// folder -> the folders its target links, read from the CMake files.
std::map<std::string, std::set<std::string>> verweise() {
    std::map<std::string, std::set<std::string>> aus;
    const std::regex aufruf(R"(target_link_libraries\(\s*tarnwick_(\w+)\s+(?:PUBLIC|PRIVATE|INTERFACE)([^)]*)\))");
    const std::regex ziel(R"(tarnwick_(\w+))");
    std::vector<fs::path> dateien{testhilfe::quelle("cmake/huelle.cmake")};
    for (const auto& e : fs::directory_iterator(testhilfe::quelle("src")))
        if (fs::exists(e.path() / "CMakeLists.txt")) dateien.push_back(e.path() / "CMakeLists.txt");
    for (const auto& d : dateien) {
        const std::string text = lesen(d);
        for (std::sregex_iterator it(text.begin(), text.end(), aufruf), ende; it != ende; ++it) {
            auto& liste = aus[(*it)[1]];
            const std::string rest = (*it)[2];
            for (std::sregex_iterator z(rest.begin(), rest.end(), ziel); z != ende; ++z) liste.insert((*z)[1]);
        }
    }
    return aus;
}

std::set<std::string> huelle(const std::map<std::string, std::set<std::string>>& graph, const std::string& von) {
    std::set<std::string> gesehen;
    std::vector<std::string> offen{von};
    while (!offen.empty()) {
        std::string n = offen.back();
        offen.pop_back();
        if (!gesehen.insert(n).second) continue;
        if (auto it = graph.find(n); it != graph.end()) offen.insert(offen.end(), it->second.begin(), it->second.end());
    }
    return gesehen;
}

bool systemvariante(const fs::path& p) {
    const std::string n = p.stem().string();
    return n.ends_with("_linux") || n.ends_with("_windows") || n.ends_with("_gtk");
}

const std::regex EIGENER(R"(^\s*#\s*include\s*"([^"/]+)/)");
const std::regex SYSTEM(R"(^\s*#\s*include\s*<([^>]+)>)");

bool verboten(const std::string& kopf) {
    static const std::regex muster(
        R"(^(unistd|fcntl|dirent|poll|spawn|pthread|signal|dlfcn|termios|pwd|grp|netdb|iconv|windows|winsock2|ws2tcpip|shlobj|dpapi|wincred|tlhelp32)\.h$|^(sys|arpa|netinet|gtk|gdk|webkit2|glib|gio|libsecret|X11|JavaScriptCore|libsoup)/)");
    return std::regex_search(kopf, muster);
}

}  // namespace

TEST(Schichten, EachFolderIncludesOnlyWhatItsTargetLinks) {
    const auto graph = verweise();
    ASSERT_FALSE(graph.empty());
    for (const auto& ordner : fs::directory_iterator(testhilfe::quelle("src"))) {
        if (!ordner.is_directory()) continue;
        const std::string name = ordner.path().filename().string();
        ASSERT_TRUE(graph.count(name) || name == "plattform") << name << " has no target in the CMake files";
        const auto erlaubt = huelle(graph, name);
        for (const auto& datei : fs::recursive_directory_iterator(ordner.path())) {
            const auto endung = datei.path().extension();
            if (endung != ".cpp" && endung != ".hpp") continue;
            // The program's entry is the executable, which links the shell as well.
            if (name == "programm" && datei.path().filename() == "main.cpp") continue;
            std::istringstream zeilen(lesen(datei.path()));
            for (std::string zeile; std::getline(zeilen, zeile);) {
                std::smatch m;
                if (std::regex_search(zeile, m, EIGENER)) {
                    const std::string ziel = m[1];
                    if (name == "plattform") {
                        EXPECT_EQ(ziel, "plattform") << datei.path() << ": the platform layer includes " << zeile;
                    } else {
                        EXPECT_TRUE(erlaubt.count(ziel)) << datei.path() << " includes " << zeile
                                                        << " but tarnwick_" << name << " does not link tarnwick_" << ziel;
                    }
                }
                if (name != "huelle" && !systemvariante(datei.path()) && std::regex_search(zeile, m, SYSTEM)) {
                    EXPECT_FALSE(verboten(m[1])) << datei.path() << " includes the system header " << zeile;
                }
            }
        }
    }
}

TEST(Schichten, TheRuleSeesAWrongInclude) {
    EXPECT_TRUE(verboten("unistd.h"));
    EXPECT_TRUE(verboten("sys/stat.h"));
    EXPECT_TRUE(verboten("gtk/gtk.h"));
    EXPECT_TRUE(verboten("webkit2/webkit2.h"));
    EXPECT_TRUE(verboten("windows.h"));
    EXPECT_FALSE(verboten("string"));
    EXPECT_FALSE(verboten("nlohmann/json.hpp"));
    EXPECT_FALSE(verboten("openssl/evp.h"));
    std::smatch m;
    const std::string zeile = "#include \"kern/kern.hpp\"";
    ASSERT_TRUE(std::regex_search(zeile, m, EIGENER));
    EXPECT_EQ(m[1], "kern");
    const auto graph = verweise();
    EXPECT_FALSE(huelle(graph, "grundlage").count("kern"));
    EXPECT_TRUE(huelle(graph, "programm").count("plattform"));
}
