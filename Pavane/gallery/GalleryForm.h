#pragma once

// The gallery's form: every control of the library on one scrolling page, with the state the
// controls are bound to. The gallery program shows it; the smoke test paints it in both schemes.

#include "Pavane/foundation/Color.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace pavane::gallery {

// What the controls of the form are bound to (owned by the form).
struct GalleryState {
    bool toggles[6] = {true, false, true, false, true, false};
    int page = 0;
    int rows = 20;
    std::optional<QString> zelChoice;
    std::optional<int> wheelValue = 42;
    pavane::Color colour = pavane::Color(0.1, 0.4, 0.9);
};

// Hears a line for each value the user chooses ("colour #rrggbb", "choice <text>"), so a script
// driving the gallery can check what a control wrote.
using GalleryReport = std::function<void(const QString& line)>;

// The form; `dark` gives it a dark palette. Controls a script drives are named "gallery.<what>".
QWidget* buildGalleryForm(bool dark, QWidget* parent = nullptr, GalleryReport report = {});

}  // namespace pavane::gallery
