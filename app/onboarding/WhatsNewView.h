#pragma once

// The release-notes window's content: a header (application icon, "whatsnew_title", the running
// version), the releases in a scrolling list (a divider between two), and a footer with the
// feature-request button and the close button (the default button: Return presses it).
//
// Background: a solid colour while the system or the user reduces transparency, else the material
// fill. The user's switch is the "reduceTransparency" user default, which reads as on while it is
// absent or not a Boolean, and is followed live, as are the system's switch and light/dark.
//
// onRate is kept for the window's sake; nothing here calls it (there is no store to rate in).
// Main thread only.

#include "app/onboarding/WhatsNewData.h"

#include "platform/reactive/CancellableBag.h"
#include "platform/ui/Appearance.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace platform {
class DefaultsValue;
class UserDefaults;
}  // namespace platform

namespace lumbra {

class WhatsNewView : public QWidget {
    Q_OBJECT
public:
    WhatsNewView(std::vector<Release> releases, std::function<void()> onDismiss, std::function<void()> onRate,
                 QWidget* parent = nullptr);
    // With other appearance and defaults services (tests).
    WhatsNewView(std::vector<Release> releases, std::function<void()> onDismiss, std::function<void()> onRate,
                 platform::Appearance& appearance, platform::UserDefaults& defaults, QWidget* parent = nullptr);

    const std::vector<Release>& releases() const { return releases_; }
    bool usesSolidBackground() const { return systemReduceTransparency_ || userReduceTransparency_; }
    QColor backgroundColor() const;

    // The stored "reduceTransparency" value: on unless it is a Boolean false.
    static bool userReduceTransparency(const std::optional<platform::DefaultsValue>& stored);
    static QColor solidBackground(platform::ColorScheme scheme);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildList();
    void requestFeature();

    std::vector<Release> releases_;
    std::function<void()> onDismiss_;
    std::function<void()> onRate_;
    platform::Appearance& appearance_;
    platform::ColorScheme scheme_;
    bool systemReduceTransparency_ = false;
    bool userReduceTransparency_ = true;
    QVBoxLayout* listLayout_ = nullptr;
    QWidget* list_ = nullptr;
    platform::CancellableBag subscriptions_;
};

}  // namespace lumbra
