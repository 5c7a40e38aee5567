#pragma once

// A running copy or move of dropped files, as the main window's footer shows it: a verb ("Copying"),
// a label for the tooltip, and the fraction done (negative: the total size is unknown).

#include <string>

namespace lumbra {

struct CopyProgress {
    std::string verb;
    std::string label;
    double fraction = 0.0;

    friend bool operator==(const CopyProgress&, const CopyProgress&) = default;
};

}  // namespace lumbra
