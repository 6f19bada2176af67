// The staff area's ticket attachments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kanal/befehle.hpp"

namespace tarnwick {

struct Kern;

// The kinds the staff area opens: fewer than the customers' attachments may have.
inline constexpr std::string_view ADMIN_ANHANG_ENDUNGEN[] = {"pdf", "jpg", "jpeg", "png", "txt", "log"};

// GET "admin/tickets/anhang/<kennung>", otherwise as the customer's attachment download.
void admin_anhang(Kern& kern, const std::string& kennung);

// `admin_anhang`.
std::vector<Befehl> admin_anhang_befehle();

}  // namespace tarnwick
