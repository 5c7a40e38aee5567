#pragma once

// The background of the application's frameless windows: a rounded card with a translucent,
// material-like fill that follows the light or dark appearance, drawn by the window's root view
// (the windows themselves have a transparent background).

class QPainter;
class QRectF;

namespace lumbra {

struct PanelCard {
    static constexpr double cornerRadius = 14.0;
    // Paints the card filling `rect`.
    static void paint(QPainter& painter, const QRectF& rect, bool dark);
};

}  // namespace lumbra
