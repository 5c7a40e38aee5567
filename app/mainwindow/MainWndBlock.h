#pragma once

// The main window's background: a rounded card (radius 24) with a faint stroke, filled with a
// solid colour when transparency is reduced (the user's "reduceTransparency", true when absent or
// unreadable, or the desktop's reduce-transparency option), otherwise with a translucent material.
// Without a compositor's blur the material is a nearly opaque sheen (see PanelCard). Follows the
// desktop option while shown; the user default is read at every paint. Main thread.

#include <QWidget>

namespace lumbra {

class MainWndBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 24.0;

    explicit MainWndBlock(QWidget* parent = nullptr);

    // Whether the solid colour is painted now.
    bool showsSolidColor() const;
    // The user default "reduceTransparency" (true when absent or not a boolean).
    static bool userReduceTransparency();

    bool reduceTransparency = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumbra
