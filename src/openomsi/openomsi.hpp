// The add-on openOMSI: version rules, the server's switch, the release feed and the lists
// of faulty versions.
#pragma once

#include "openomsi/fassung.hpp"
#include "openomsi/quellen.hpp"
#include "openomsi/release.hpp"
#include "openomsi/schalter.hpp"
#include "openomsi/stand.hpp"
