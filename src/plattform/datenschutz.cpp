#include "plattform/datenschutz.hpp"

namespace tarnwick::plattform {
namespace {

class KeinDatenschutz final : public Datenschutz {
public:
    std::optional<std::string> schuetzen(std::string_view, std::string_view) override { return std::nullopt; }
    std::optional<std::string> oeffnen(std::string_view, std::string_view) override { return std::nullopt; }
};

}  // namespace

std::shared_ptr<Datenschutz> kein_datenschutz() {
    static const std::shared_ptr<Datenschutz> schutz = std::make_shared<KeinDatenschutz>();
    return schutz;
}

}  // namespace tarnwick::plattform
