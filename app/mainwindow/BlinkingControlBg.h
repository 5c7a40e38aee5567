#pragma once

// The rounded rectangle behind a key cap: steady blue (forceStaticBg) or grey outside edit mode;
// in edit mode it fades between blue and grey on every tick (the key caps tick every 0.5 s). Each
// tick flips the phase, in edit mode or not. The colours do not follow light or dark. Ticks come
// from a timer that runs while the view is shown; tick() is public so tests drive it. Main thread.

#include <QColor>
#include <QWidget>

#include <cstdint>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace lumbra {

class BlinkingControlBg : public QWidget {
    Q_OBJECT
public:
    static QColor blue();
    static QColor grey();

    BlinkingControlBg(bool editMode, bool forceStaticBg, double cornerRadius, bool checked2 = false, int tickMs = 500,
                      QWidget* parent = nullptr);

    void setEditMode(bool editMode);
    void setForceStaticBg(bool forceStaticBg);
    void tick();
    bool checked2() const { return checked2_; }
    // The colour the rectangle settles on (the fade aside).
    QColor targetColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool editMode_, forceStaticBg_;
    double cornerRadius_;
    bool checked2_;
    QColor shown_;
    QTimer* timer_;
    QVariantAnimation* fade_;
};

// The duration text of a number of seconds: "1h 2m 3s", "2m 5s", "1s 250ms", "0s"; the milliseconds
// keep the sign of the value. Values that are not finite or whose whole part does not fit 64 bits
// give an empty text.
QString durationText(double seconds);

// The parts of that text alone: whole hours, minutes within the hour, seconds within the minute and
// the milliseconds of the fraction (all with the sign of the value); none outside the text's domain.
struct DurationParts {
    std::int64_t hours = 0, minutes = 0, seconds = 0, milliseconds = 0;
    bool operator==(const DurationParts&) const = default;
};
std::optional<DurationParts> durationParts(double seconds);

}  // namespace lumbra
