// Installing and verifying, side by side with the standard tools: the launcher's download,
// unpack (hashing, protected list), copy (backups, journal), whole install and verification
// of generated packages from the stand-in studio on the loopback, against curl, unzip -q,
// cp -r and b3sum doing the same work in the same run, alternated, as ratios. Also the
// launcher's peak memory, the progress events per second that reach the page and how long a
// cancel takes to take effect in each step. Figures go to bench_installation.json and .txt
// beside the program, and a short table to the terminal.
//
//   bench_installation [--runden N] [--nur NAME] [--gross-mib M] [--ohne-abbruch] [--daten-loeschen]
//
// The packages (about 9 GB with files of 1 GiB) are generated once into
// "bench-installation/pakete" beside the program and reused; --daten-loeschen deletes them and
// ends. --nur NAME measures the packages whose names begin with NAME ("klein", "gross").
// The large files are 1 GiB unless the disk lacks room (then 512 or 256 MiB; the table
// says which) or --gross-mib says otherwise.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kind.hpp"
#include "paketbau.hpp"
#include "pakete.hpp"
#include "studio.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using bench::Paketart;

struct Prozess {
    double sekunden = 0;
    std::string ausgabe;  // standard output when caught
};

// Runs `teile` (found on PATH) in `ordner` (empty: here); its standard output is caught, or
// goes to the file `nach` (appended), or is dropped. Throws when it fails.
Prozess ausfuehren(const std::vector<std::string>& teile, const fs::path& ordner = {}, bool fangen = false,
                   const fs::path& nach = {}) {
    int rohr[2] = {-1, -1};
    if (fangen && ::pipe(rohr) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t aktionen;
    posix_spawn_file_actions_init(&aktionen);
    if (fangen) {
        posix_spawn_file_actions_adddup2(&aktionen, rohr[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&aktionen, rohr[0]);
    } else if (!nach.empty()) {
        posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, nach.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    } else {
        posix_spawn_file_actions_addopen(&aktionen, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (!ordner.empty()) posix_spawn_file_actions_addchdir_np(&aktionen, ordner.c_str());
    std::vector<std::string> kopie = teile;
    std::vector<char*> argv;
    for (auto& t : kopie) argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto beginn = std::chrono::steady_clock::now();
    const int fehler = posix_spawnp(&pid, argv[0], &aktionen, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&aktionen);
    Prozess p;
    if (fangen) {
        ::close(rohr[1]);
        char puffer[4096];
        for (ssize_t n; fehler == 0 && (n = ::read(rohr[0], puffer, sizeof puffer)) > 0;)
            p.ausgabe.append(puffer, static_cast<std::size_t>(n));
        ::close(rohr[0]);
    }
    if (fehler != 0) throw std::runtime_error("cannot start " + teile[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    p.sekunden = std::chrono::duration<double>(std::chrono::steady_clock::now() - beginn).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(teile[0] + " failed");
    return p;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

void loeschen(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// The figures of one package: samples per measure.
struct Messung {
    std::map<std::string, std::vector<double>> proben;
    void dazu(const std::string& name, double wert) { proben[name].push_back(wert); }
    double m(const std::string& name) const {
        auto it = proben.find(name);
        return it == proben.end() ? 0 : median(it->second);
    }
    bool hat(const std::string& name) const { return proben.count(name) > 0; }
};

class Lauf {
public:
    Lauf(fs::path selbst, fs::path ordner, int runden, bool abbruch)
        : selbst_(std::move(selbst)),
          ordner_(std::move(ordner)),
          arbeit_(ordner_ / "lauf"),
          runden_(runden),
          abbruch_(abbruch),
          pakete_(server_) {
        loeschen(arbeit_);
        fs::create_directories(arbeit_);
    }
    ~Lauf() { loeschen(arbeit_); }

    Messung messen(const Paketart& art, std::uint64_t karte, bool nur_speicher) {
        std::uint64_t inhalt = 0;
        for (const auto& d : bench::paket_dateien(art)) inhalt += d.groesse;
        // The disk is shared: the package, then two copies of its content at a time (ours:
        // the download and the unpacked files; the tools: unzip's tree and cp's), and room to spare.
        const fs::path pakete = ordner_ / "pakete";
        fs::create_directories(pakete);
        const std::uint64_t noetig =
            (fs::exists(bench::paket_pfad(art, pakete)) ? 0 : inhalt) + 2 * inhalt + (4ull << 30);
        if (fs::space(pakete).available < noetig)
            throw std::runtime_error("too little free disk for " + art.name + ": " + std::to_string(noetig >> 30) +
                                     " GiB wanted");
        const fs::path zip = bench::paket_sicherstellen(art, pakete);
        pakete_.anbieten_datei(art.name, zip);
        pakete_.vorbereitung(kauf(karte), art.name, {}, true);
        Messung m;
        std::fprintf(stderr, "bench: %s\n", art.name.c_str());
        if (nur_speicher) {
            unsere_installation(m, karte, "", 0);
            loeschen(arbeit_ / "daten");
            loeschen(arbeit_ / "omsi");
            return m;
        }
        for (int r = 0; r < runden_; ++r) {
            const auto unsere = [&] {
                unsere_installation(m, karte, "", 0);
                b3sum_vergleichen(art);
                for (int k = 0; k < 2; ++k) {
                    if ((r + k) % 2 == 0) {
                        unsere_pruefung(m, karte, -1);
                        b3sum_pruefung(m, art);
                    } else {
                        b3sum_pruefung(m, art);
                        unsere_pruefung(m, karte, -1);
                    }
                }
                if (r == 0 && abbruch_) unsere_pruefung(m, karte, 100);
                loeschen(arbeit_ / "daten");
                loeschen(arbeit_ / "omsi");
            };
            const auto werkzeuge = [&] { standardwerkzeuge(m, art, zip); };
            if (r % 2 == 0) {
                unsere();
                werkzeuge();
            } else {
                werkzeuge();
                unsere();
            }
        }
        if (abbruch_)
            for (const char* schritt : {"laden", "entpacken", "kopieren"}) {
                unsere_installation(m, karte, schritt, 100);
                loeschen(arbeit_ / "daten");
                loeschen(arbeit_ / "omsi");
            }
        return m;
    }

private:
    static std::uint64_t kauf(std::uint64_t karte) { return 900 + karte; }

    json kind(const std::vector<std::string>& argumente, Prozess& p) {
        std::vector<std::string> teile{selbst_.string(), "--kind"};
        teile.insert(teile.end(), argumente.begin(), argumente.end());
        p = ausfuehren(teile, {}, true);
        json j = json::parse(p.ausgabe);
        if (j.contains("fehler")) throw std::runtime_error("the launcher's run failed: " + j.dump());
        return j;
    }

    void unsere_installation(Messung& m, std::uint64_t karte, const std::string& schritt, int ms) {
        std::vector<std::string> a{"installieren",
                                   server_.adresse(),
                                   (arbeit_ / "daten").string(),
                                   (arbeit_ / "omsi").string(),
                                   std::to_string(karte),
                                   std::to_string(kauf(karte))};
        if (!schritt.empty()) {
            a.push_back(schritt);
            a.push_back(std::to_string(ms));
        }
        Prozess p;
        json j = kind(a, p);
        if (!schritt.empty()) {
            if (j.contains("abbruch_wirkung")) m.dazu("abbruch_" + schritt, j["abbruch_wirkung"].get<double>());
            return;
        }
        if (!j.value("fertig", false)) throw std::runtime_error("the install did not finish: " + j.dump());
        m.dazu("installation", j["gesamt"].get<double>());
        for (const char* s : {"laden", "entpacken", "kopieren"}) m.dazu(s, j.value(s, 0.0));
        m.dazu("installation_mib", j.value("spitze_kib", 0.0) / 1024.0);
        m.dazu("installation_ereignisse_pro_s", j["ereignisse_pro_s"].get<double>());
    }

    void unsere_pruefung(Messung& m, std::uint64_t karte, int ms) {
        std::vector<std::string> a{"pruefen", server_.adresse(), (arbeit_ / "daten").string(),
                                   (arbeit_ / "omsi").string(), std::to_string(karte)};
        if (ms >= 0) a.push_back(std::to_string(ms));
        Prozess p;
        std::vector<std::string> teile{selbst_.string(), "--kind"};
        teile.insert(teile.end(), a.begin(), a.end());
        p = ausfuehren(teile, {}, true);
        json j = json::parse(p.ausgabe);
        if (ms >= 0) {
            if (j.contains("abbruch_wirkung")) m.dazu("abbruch_pruefen", j["abbruch_wirkung"].get<double>());
            return;
        }
        if (j.contains("fehler") || j.value("fehlend", 1) != 0 || j.value("veraendert", 1) != 0)
            throw std::runtime_error("the check found faults: " + j.dump());
        m.dazu("pruefung", j["gesamt"].get<double>());
        m.dazu("pruefung_mib", j.value("spitze_kib", 0.0) / 1024.0);
        m.dazu("pruefung_ereignisse_pro_s", j["ereignisse_pro_s"].get<double>());
    }

    // b3sum over the installed files, a command line at a time as xargs would give them.
    Prozess b3sum(const Paketart& art, const fs::path& nach) {
        Prozess summe;
        std::vector<std::string> teile{"b3sum"};
        std::size_t laenge = 0;
        const auto los = [&] {
            Prozess p = ausfuehren(teile, arbeit_ / "omsi", false, nach);
            summe.sekunden += p.sekunden;
            teile.resize(1);
            laenge = 0;
        };
        for (const auto& d : bench::paket_dateien(art)) {
            teile.push_back(d.pfad);
            laenge += d.pfad.size() + 1;
            if (laenge > 100000) los();
        }
        if (teile.size() > 1) los();
        return summe;
    }

    void b3sum_pruefung(Messung& m, const Paketart& art) {
        Prozess p = b3sum(art, {});
        m.dazu("b3sum", p.sekunden);
    }

    // The record's checksums are bit for bit what b3sum says of the installed files.
    void b3sum_vergleichen(const Paketart& art) {
        const fs::path aus = arbeit_ / "b3sum.txt";
        loeschen(aus);
        b3sum(art, aus);
        const auto zeilen = [](const fs::path& p) {
            std::multiset<std::string> z;
            std::ifstream ein(p);
            for (std::string l; std::getline(ein, l);) z.insert(l);
            return z;
        };
        const auto b = zeilen(aus), unsere = zeilen(arbeit_ / "daten" / "pruefsummen.txt");
        if (b != unsere || b.size() != bench::paket_dateien(art).size())
            throw std::runtime_error("the record's checksums differ from b3sum's for " + art.name);
        loeschen(aus);
    }

    void standardwerkzeuge(Messung& m, const Paketart& art, const fs::path& zip) {
        const fs::path geladen = arbeit_ / "curl.zip", entpackt = arbeit_ / "unzip", kopie = arbeit_ / "cp";
        Prozess c = ausfuehren({"curl", "-sSf", "-o", geladen.string(), pakete_.adresse(art.name)});
        loeschen(geladen);
        Prozess u = ausfuehren({"unzip", "-q", zip.string(), "-d", entpackt.string()});
        Prozess k = ausfuehren({"cp", "-r", entpackt.string(), kopie.string()});
        loeschen(entpackt);
        loeschen(kopie);
        m.dazu("curl", c.sekunden);
        m.dazu("unzip", u.sekunden);
        m.dazu("cp", k.sekunden);
        m.dazu("werkzeuge", c.sekunden + u.sekunden + k.sekunden);
    }

    fs::path selbst_, ordner_, arbeit_;
    int runden_;
    bool abbruch_;
    studio::Server server_;
    studio::Pakete pakete_;
};

std::string zahl(double w, const char* format = "%.2f") {
    char puffer[32];
    std::snprintf(puffer, sizeof puffer, format, w);
    return puffer;
}

// The table, written with the figures beside the program; the table is returned.
std::string bericht(const std::map<std::string, Messung>& messungen, int runden, std::uint64_t gross_mib,
                    const fs::path& ordner) {
    json ergebnis = json::object();
    for (const auto& [paket, m] : messungen) {
        json j = json::object();
        for (const auto& [name, proben] : m.proben) j[name] = {{"median", median(proben)}, {"proben", proben}};
        ergebnis[paket] = j;
    }
    ergebnis["gross_mib"] = gross_mib;
    std::ostringstream t;
    t << "Installing and verifying (medians of " << runden
      << " alternated rounds; ratio = ours / tool, below 1 is faster; large files of " << gross_mib << " MiB)\n";
    char zeile[256];
    std::snprintf(zeile, sizeof zeile, "%-22s %-18s %9s %9s %7s %6s\n", "package", "step (tool)", "ours s", "tool s",
                  "ratio", "goal");
    t << zeile;
    const auto reihe = [&](const std::string& paket, const Messung& m, const std::string& name,
                           const std::string& unser, const std::string& werkzeug, const char* ziel) {
        if (!m.hat(unser) || !m.hat(werkzeug)) return;
        const double a = m.m(unser), b = m.m(werkzeug);
        std::snprintf(zeile, sizeof zeile, "%-22s %-18s %9.2f %9.2f %7.2f %6s\n", paket.c_str(), name.c_str(), a, b,
                      b > 0 ? a / b : 0, ziel);
        t << zeile;
        ergebnis[paket]["verhaeltnis_" + unser] = b > 0 ? a / b : 0;
    };
    for (const auto& [paket, m] : messungen) {
        if (!m.hat("curl")) continue;
        const bool gross = paket.starts_with("gross");
        reihe(paket, m, "download (curl)", "laden", "curl", "");
        reihe(paket, m, "unpack (unzip -q)", "entpacken", "unzip", "");
        reihe(paket, m, "copy (cp -r)", "kopieren", "cp", "");
        reihe(paket, m, "install (sum)", "installation", "werkzeuge", gross ? "1.2" : "1.0");
        reihe(paket, m, "verify (b3sum)", "pruefung", "b3sum", "1.0");
    }
    t << "\nOurs: peak memory (MiB), progress events per second, cancel to effect (s, goal 0.5) in each step\n";
    std::snprintf(zeile, sizeof zeile, "%-22s %8s %8s %7s %7s %7s %7s %7s %7s\n", "package", "install", "verify",
                  "ev/s i", "ev/s v", "load", "unpack", "copy", "verify");
    t << zeile;
    for (const auto& [paket, m] : messungen) {
        const auto w = [&](const std::string& n) { return m.hat(n) ? zahl(m.m(n), "%.1f") : std::string("-"); };
        const auto s = [&](const std::string& n) { return m.hat(n) ? zahl(m.m(n), "%.3f") : std::string("-"); };
        std::snprintf(zeile, sizeof zeile, "%-22s %8s %8s %7s %7s %7s %7s %7s %7s\n", paket.c_str(),
                      w("installation_mib").c_str(), w("pruefung_mib").c_str(),
                      w("installation_ereignisse_pro_s").c_str(), w("pruefung_ereignisse_pro_s").c_str(),
                      s("abbruch_laden").c_str(), s("abbruch_entpacken").c_str(), s("abbruch_kopieren").c_str(),
                      s("abbruch_pruefen").c_str());
        t << zeile;
    }
    std::ofstream(ordner / "bench_installation.json") << ergebnis.dump(2) << "\n";
    std::ofstream(ordner / "bench_installation.txt") << t.str();
    return t.str();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "--kind") return bench::kind_main(argc, argv);
    int runden = 3;
    bool abbruch = true, nur_loeschen = false;
    std::string nur;
    std::uint64_t wunsch_mib = 0;  // 0: as the disk allows
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--runden" && i + 1 < argc) runden = std::max(1, std::atoi(argv[++i]));
        else if (a == "--nur" && i + 1 < argc) nur = argv[++i];
        else if (a == "--ohne-abbruch") abbruch = false;
        else if (a == "--gross-mib" && i + 1 < argc) wunsch_mib = std::max(1, std::atoi(argv[++i]));
        else if (a == "--daten-loeschen") nur_loeschen = true;
        else {
            std::fprintf(stderr,
                         "usage: bench_installation [--runden N] [--nur NAME] [--gross-mib M] [--ohne-abbruch] "
                         "[--daten-loeschen]\n");
            return 2;
        }
    }
    const fs::path selbst = fs::read_symlink("/proc/self/exe");
    const fs::path ordner = selbst.parent_path() / "bench-installation";
    if (nur_loeschen) {
        loeschen(ordner);
        return 0;
    }
    // The large files are 1 GiB each; where the shared disk lacks room for that (the package
    // stored and deflated, and two copies of its content at a time), smaller ones.
    std::uint64_t gross_mib = wunsch_mib;
    const fs::path pakete = ordner / "pakete";
    // What the packages of large files of `m` MiB already hold on the disk.
    const auto vorhanden = [&](std::uint64_t m) {
        std::uint64_t n = 0;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pakete, ec))
            if (e.path().filename().string().starts_with("gross-" + std::to_string(m) + "-")) n += e.file_size(ec);
        return n;
    };
    if (!gross_mib) {
        std::error_code ec;
        fs::create_directories(pakete, ec);
        std::uint64_t frei = fs::space(pakete, ec).available;
        for (std::uint64_t m : {1024u, 512u, 256u}) frei += vorhanden(m);
        gross_mib = 256;
        for (std::uint64_t m : {1024u, 512u})
            if (frei >= 14 * (m << 20) + (8ull << 30)) {  // and room left for the others on the disk
                gross_mib = m;
                break;
            }
    }
    // Packages of another size of large file are of no use to this run.
    {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(pakete, ec)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with("gross-") && !name.starts_with("gross-" + std::to_string(gross_mib) + "-"))
                fs::remove(e.path(), ec);
        }
    }
    const std::string g = "gross-" + std::to_string(gross_mib);
    // The packages as the issue gives them, then a tenth of each for the memory comparison.
    const std::vector<std::pair<Paketart, bool>> arten{
        {{"klein-gespeichert", true, false, 1}, false},
        {{"klein-deflate", true, true, 1}, false},
        {{g + "-gespeichert", false, false, 1, gross_mib}, false},
        {{g + "-deflate", false, true, 1, gross_mib}, false},
        {{"klein-zehntel", true, false, 10}, true},
        {{g + "-zehntel", false, false, 10, gross_mib}, true},
    };
    std::map<std::string, Messung> messungen;
    const auto berichten = [&] { return bericht(messungen, runden, gross_mib, selbst.parent_path()); };
    try {
        Lauf lauf(selbst, ordner, runden, abbruch);
        std::uint64_t karte = 0;
        for (const auto& [art, nur_speicher] : arten) {
            ++karte;
            if (!nur.empty() && !art.name.starts_with(nur)) continue;
            messungen[art.name] = lauf.messen(art, karte, nur_speicher);
            berichten();  // after each package, so that a later failure keeps what was measured
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_installation: %s\n", e.what());
        return 1;
    }
    std::fputs(berichten().c_str(), stdout);
    return 0;
}
