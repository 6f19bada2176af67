// Appending to the line files of protected records: the unpack list "entpackt.liste" of the
// job folder and the copy journal "{karte}.liste". A line is appended whole with its line
// feed in one write, so a reader never sees half of one line run into the next.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "installation/geschuetzt.hpp"

namespace tarnwick {

// A line file that a run appends to many times: opened (and its folder created) with the
// first line, kept open until `schliessen` or the end of the object. Safe to share between
// threads; the sealing of a line happens outside its lock.
class Zeilenliste {
public:
    Zeilenliste(Schutz schutz, fs::path pfad);
    ~Zeilenliste();
    Zeilenliste(const Zeilenliste&) = delete;
    Zeilenliste& operator=(const Zeilenliste&) = delete;

    // Appends the protected line of a Datei or Entpackt. Throws Fehler "datei" (folder, open,
    // write) with the system's text, or the store's "schutz" or "daten".
    template <class T>
    void anhaengen(const T& datensatz);
    // Throws Fehler "datei" when closing reports an error.
    void schliessen();

private:
    void zeile_schreiben(std::string zeile);

    Schutz schutz_;
    fs::path pfad_;
    std::mutex m_;
    std::unique_ptr<Ausgabe> datei_;
};

// One line appended by its own opening and closing.
void entpackt_anhaengen(const Schutz& schutz, const fs::path& liste, const Entpackt& eintrag);
void datei_anhaengen(const Schutz& schutz, const fs::path& journal, const Datei& datei);

// The records of the copy journal, lines that do not read skipped; none for a missing file.
std::vector<Datei> zeilen_lesen(const Schutz& schutz, const fs::path& journal);

}  // namespace tarnwick
