#pragma once

// The application's own button looks, painted by Pavane's StyledButton:
// - MenuBtnStyle: a menu row; the accent colour behind the label under the pointer (at 0.7 while
//   pressed); in the light scheme the label turns white then, in the dark scheme it stays primary.
// - PellBtnStyle: a quiet icon button; the secondary colour at 0.1 behind it under the pointer,
//   0.2 while pressed; the label in the secondary colour.
// - BigButtonStyle (gray, orange): a large rounded face (radius 8) in two colours, hovered or not,
//   the label in black at 18 pt; a disabled button is drawn at half opacity and ignores the
//   pointer; hover and enabled changes fade over 0.2 s.
// Styles add no padding: makeStyledButton() sizes the button to label plus padding. Main thread.

#include "Pavane/controls/buttons/StyledButton.h"

#include <QColor>

#include <memory>

namespace lumbra {

class MenuBtnStyle : public pavane::ButtonStyle {
public:
    void paint(QPainter& painter, const pavane::ButtonState& state) const override;
    // The label's colour for a state.
    static QColor labelColor(const pavane::ButtonState& state);
    // The face behind the label; transparent when idle.
    static QColor faceColor(const pavane::ButtonState& state);
};

class PellBtnStyle : public pavane::ButtonStyle {
public:
    void paint(QPainter& painter, const pavane::ButtonState& state) const override;
    static QColor faceColor(const pavane::ButtonState& state);
};

class BigButtonStyle : public pavane::ButtonStyle {
public:
    BigButtonStyle(QColor hovered, QColor idle) : hovered_(hovered), idle_(idle) {}
    static std::shared_ptr<const BigButtonStyle> gray();
    static std::shared_ptr<const BigButtonStyle> orange();

    void paint(QPainter& painter, const pavane::ButtonState& state) const override;
    int stateAnimationMs() const override { return 200; }
    QColor hoveredColor() const { return hovered_; }
    QColor idleColor() const { return idle_; }

private:
    QColor hovered_, idle_;
};

// A button with a style, sized to its label plus `padH` and `padV` on each side.
pavane::StyledButton* makeStyledButton(const QString& text, std::shared_ptr<const pavane::ButtonStyle> style,
                                        int padH, int padV, QWidget* parent = nullptr);

}  // namespace lumbra
