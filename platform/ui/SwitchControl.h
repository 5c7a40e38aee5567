#pragma once

// The switch: an on/off control drawn as a pill with a round knob (the look desktop settings use
// for a setting that takes effect at once). A checkable button: clicking, Space and setChecked()
// flip it and emit toggled(); setChecked() with the current value emits nothing. The "on" track
// takes the palette's highlight (accent) colour; disabled switches are drawn at half opacity.
// 38 × 22 points. Main thread.

#include "platform_ui_export.h"

#include <QAbstractButton>

namespace platform {

class PLATFORM_UI_EXPORT SwitchControl : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchControl(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

}  // namespace platform
