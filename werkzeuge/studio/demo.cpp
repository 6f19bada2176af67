#include "demo.hpp"

namespace studio {

void demo_einrichten(Server& server) {
    (void)server;
}

}  // namespace studio
