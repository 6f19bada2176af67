#include "hilfe/datenschutz.hpp"

#include <unistd.h>

#include "hilfe/hilfe.hpp"
#include "plattform/datenschutz_linux.hpp"

namespace testhilfe {
namespace {

class EigenerDatenschutz final : public tarnwick::plattform::Datenschutz {
public:
    EigenerDatenschutz() : innen_(tarnwick::plattform::schluessel_datenschutz(ordner_ / "schluessel", ::geteuid())) {}
    std::optional<std::string> schuetzen(std::string_view text, std::string_view entropie) override {
        return innen_->schuetzen(text, entropie);
    }
    std::optional<std::string> oeffnen(std::string_view bytes, std::string_view entropie) override {
        return innen_->oeffnen(bytes, entropie);
    }

private:
    TempOrdner ordner_;
    std::shared_ptr<tarnwick::plattform::Datenschutz> innen_;
};

}  // namespace

std::shared_ptr<tarnwick::plattform::Datenschutz> eigener_datenschutz() { return std::make_shared<EigenerDatenschutz>(); }

}  // namespace testhilfe
