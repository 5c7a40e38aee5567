#pragma once

// The main window's background: a rounded card (radius 24) with a faint stroke, filled with a
// solid colour when transparency is reduced (the user's "reduceTransparency", true when absent or
// unreadable, or the desktop's reduce-transparency option), otherwise with a translucent material.
// Without a compositor's blur the material is a nearly opaque sheen (see PanelCard). Follows the
// desktop option and the user default while shown. The desktop's options and
// the user defaults are the ones it is given (the process's by default). Main thread.

#include "platform/foundation/UserDefaults.h"
#include "platform/reactive/CancellableBag.h"
#include "platform/ui/Appearance.h"

#include <QWidget>

namespace lumbra {

class MainWndBlock : public QWidget {
    Q_OBJECT
public:
    static constexpr double cornerRadius = 24.0;

    explicit MainWndBlock(QWidget* parent = nullptr, platform::Appearance& appearance = platform::Appearance::shared(),
                          platform::UserDefaults& defaults = platform::UserDefaults::standard());

    // Whether the solid colour is painted now.
    bool showsSolidColor() const;
    // The user default "reduceTransparency" (true when absent or not a boolean).
    static bool userReduceTransparency(platform::UserDefaults& defaults = platform::UserDefaults::standard());

    bool reduceTransparency = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    platform::UserDefaults& defaults_;
    platform::CancellableBag watch_;
};

}  // namespace lumbra
