#pragma once

// The footer's indexing button, shown only while the progress stage is shown (only `shown` is
// read). Its face, BtnInterface, is a glyph turning once every 4 s from 0.05 s after it shows
// (still when the desktop asks for reduced motion; yellow in the dark scheme, red in the light)
// and the "updating" text in the primary colour; the button around it is painted by PellBtnStyle
// (the secondary colour faintly while hovered, a little more while pressed). A click opens, or
// closes, the hint: a 300-pt popover below the button with its arrow on the button's edge, whose
// texts are made at each opening (so in the language of the moment). The button fades in when
// the stage shows it and out when the stage hides it (at once while not on screen), closing the
// hint. Reduced motion is the appearance's it is given (the desktop's by default). Main thread.

#include "app/base/ProgressStage.h"

#include "Pavane/foundation/PopoverButtons.h"
#include "platform/ui/Appearance.h"

#include <QPointer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace pavane {
class StyledButton;
}  // namespace pavane

namespace lumbra {

// The button's face: the turning glyph and the "updating" text.
class BtnInterface : public QWidget {
    Q_OBJECT
public:
    explicit BtnInterface(platform::Appearance& appearance, QWidget* parent = nullptr);

    bool isAnimating() const { return animating_; }
    double angle() const { return angle_; }
    // The glyph's colour in the scheme in effect.
    static QColor glyphColor();
    QString text() const { return text_; }
    void retitle();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    platform::Appearance& appearance_;
    QVariantAnimation* spin_;
    QString text_;
    bool animating_ = false;
    double angle_ = 0;
};

class ProgressButtonNew : public QWidget {
    Q_OBJECT
public:
    static constexpr int fadeMs = 200;
    static constexpr int hintWidth = 300;

    explicit ProgressButtonNew(QWidget* parent = nullptr, platform::Appearance& appearance = platform::Appearance::shared());
    ~ProgressButtonNew() override;

    // Shows (fading in) or hides (fading out) the button from the stage.
    void setStage(const ProgressStage& stage);
    bool isPopoverShown() const;
    pavane::SystemPopover* popover() const { return popover_; }
    pavane::StyledButton* button() const { return button_; }
    BtnInterface* face() const { return face_; }
    double angle() const;
    // The fade of the last show or hide (tests step it).
    QVariantAnimation* fade() const { return fade_; }
    // Opens the hint, or closes the open one (what a click does).
    void togglePopover();

private:
    QWidget* makeHint() const;

    pavane::StyledButton* button_;
    BtnInterface* face_;
    QPointer<pavane::SystemPopover> popover_;
    QGraphicsOpacityEffect* opacity_;
    QVariantAnimation* fade_;
    bool shown_ = false;
};

}  // namespace lumbra
