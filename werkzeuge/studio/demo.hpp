// The demo answers of `studio-server`: a small studio with one account and a few products.
#pragma once

#include "studio.hpp"

namespace studio {

void demo_einrichten(Server& server);

}  // namespace studio
