#pragma once

// The onboarding card's background: a rounded rectangle, solid while the system or the user
// reduces transparency, else the tool-tip material (a translucent fill), outlined in the primary
// colour at 0.1. The user's switch is the "reduceTransparency" user default, on while it is absent
// or not a Boolean; both switches are followed live (changed() is emitted), as is light/dark.
//
// Cost: the card's rim (its outline and rounded corners) is drawn once per size, device pixel
// ratio and colours into a kept image of the card's size (7.6 MB at 880 × 544 and ratio 2); a
// paint then lays the inside as one plain fill and copies only the rim's four bands. Any other
// size, ratio or colour draws the rim afresh and keeps that one instead.
//
// Main thread only.

#include "platform/reactive/CancellableBag.h"
#include "platform/ui/Appearance.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QRectF>

#include <optional>

class QPainter;

namespace platform {
class DefaultsValue;
class UserDefaults;
}  // namespace platform

namespace lumbra {

class PreludeCardBackground : public QObject {
    Q_OBJECT
public:
    PreludeCardBackground(double corner, QObject* parent = nullptr);
    // Over other appearance and defaults services (tests).
    PreludeCardBackground(double corner, platform::Appearance& appearance, platform::UserDefaults& defaults,
                          QObject* parent = nullptr);

    bool isSolid() const { return systemReduceTransparency_ || userReduceTransparency_; }
    double corner() const { return corner_; }
    // The fill in effect for a colour scheme.
    QColor fill(platform::ColorScheme scheme) const;
    void paint(QPainter& painter, const QRectF& rect, platform::ColorScheme scheme) const;

    static QColor solidFill(platform::ColorScheme scheme);
    // The stored "reduceTransparency": on unless it is a Boolean false.
    static bool userReducesTransparency(const std::optional<platform::DefaultsValue>& stored);

Q_SIGNALS:
    void changed();

private:
    // The whole card drawn at rect, on whatever lies below.
    void paintDirect(QPainter& painter, const QRectF& rect, const QColor& color, const QColor& outline) const;

    double corner_;
    // The card last drawn over transparency, kept for its rim (empty until the first paint).
    mutable QImage rim_;
    mutable QColor rimFill_;
    mutable QColor rimOutline_;
    bool systemReduceTransparency_ = false;
    bool userReduceTransparency_ = true;
    platform::CancellableBag subscriptions_;
};

}  // namespace lumbra
