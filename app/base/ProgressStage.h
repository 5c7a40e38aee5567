#pragma once

// The indexing progress shown by the main window's progress button.

#include <string>

namespace lumbra {

struct ProgressStage {
    bool shown = false;
    double progress = 0.0;  // 0 to 1
    std::string message;

    friend bool operator==(const ProgressStage&, const ProgressStage&) = default;
};

}  // namespace lumbra
