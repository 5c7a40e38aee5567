#pragma once

// The footer's indexing button: shown only while the progress stage is shown. Its face is a slowly
// turning glyph (one turn in 4 s, starting 0.05 s after it shows; still when the desktop asks for
// reduced motion) and "updating" text; a click opens, or closes, a 300-pt popover that explains the
// update. Removing the button closes the popover. Reduced motion is the appearance's it is given
// (the desktop's by default). Main thread.

#include "app/base/ProgressStage.h"

#include "platform/ui/Appearance.h"

#include <QAbstractButton>
#include <QPointer>

class QVariantAnimation;

namespace lumbra {

class ProgressButtonNew : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProgressButtonNew(QWidget* parent = nullptr, platform::Appearance& appearance = platform::Appearance::shared());
    ~ProgressButtonNew() override;

    // Shows or hides the button from the stage (only `shown` is read).
    void setStage(const ProgressStage& stage);
    bool isPopoverShown() const;
    QWidget* popover() const { return popover_; }
    double angle() const { return angle_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void togglePopover();
    void retitle();

    platform::Appearance& appearance_;
    QVariantAnimation* spin_ = nullptr;
    QPointer<QWidget> popover_;
    double angle_ = 0;
};

}  // namespace lumbra
