// The studio's public catalogue, kept as "katalog.json" for working offline.
#pragma once

#include "grundlage/fehler.hpp"

namespace tarnwick {

struct Kern;

// The command `katalog`: the server's reply (stored as "katalog.json"), else the stored copy
// whatever JSON it holds, else {"katalog": {"produkte": []}}. Never fails.
json katalog(Kern& kern);

}  // namespace tarnwick
