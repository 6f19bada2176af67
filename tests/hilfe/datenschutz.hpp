// Data protection for tests: the real Linux protection under a key of its own, so that each
// call stands for another user and nothing touches the user's key.
#pragma once

#include <memory>

#include "plattform/datenschutz.hpp"

namespace testhilfe {

// A fresh key in a private folder that lives as long as the returned object.
std::shared_ptr<tarnwick::plattform::Datenschutz> eigener_datenschutz();

}  // namespace testhilfe
