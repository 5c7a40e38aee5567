/*
 * Lays out and paints buttons that show a label followed by a caret. caretSize defines the caret's
 * box, and both bodySize methods and the row layout build on it, so the size a button asks for
 * matches what it paints. InBetween blends its look from the previous to the current interaction
 * state, while Label hands its text to ButtStyle::Label and switches the caret with the hover
 * flag. The caret is measured and drawn in the application font, whatever font the button has.
 */
#include "Pavane/controls/buttons/PopOverButtonStyles.h"

#include "Pavane/controls/buttons/ButtonPaint.h"
#include "Pavane/controls/buttons/LabelButtonStyles.h"
#include "Pavane/controls/theming/SystemColors.h"
#include "Pavane/foundation/Localization.h"

#include <QApplication>

namespace pavane {

namespace {

QFont caretFont(QFont font) {
    font.setWeight(QFont::Thin);
    return font;
}

QString caretText() { return localizedQString("^"); }

// Label box and caret box side by side, vertically centred, inside `rect`.
struct Row {
    QRectF label, caret;
};

// With leading 5 and a label 40 wide in a rect starting at 0, the label spans 5 to 45 and the
// caret starts at 45. Spare width stays to the right of the caret.
Row rowIn(const QRectF& rect, const QSizeF& label, double leading) {
    const QSizeF caret = ButtStyle::PopOver::caretSize(QApplication::font());
    Row r;
    r.label = QRectF(rect.left() + leading, rect.center().y() - label.height() / 2, label.width(), label.height());
    r.caret = QRectF(r.label.right(), rect.center().y() - caret.height() / 2, caret.width(), caret.height());
    return r;
}

}  // namespace

QSizeF ButtStyle::PopOver::caretSize(const QFont& font) {
    const QSizeF text = QFontMetricsF(caretFont(font)).size(Qt::TextSingleLine, caretText());
    // A glyph of 8 by 14 gets a box of 13 by 16. paintCaret takes the same margins off again, so
    // the numbers must change in both places.
    return text + QSizeF(2 + 3, 2);
}

void ButtStyle::PopOver::paintCaret(QPainter& painter, const QRectF& box, bool pointsDown, double opacity, const QColor& color) {
    const QRectF text = box.adjusted(2, 0, -3, -2);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setFont(caretFont(QApplication::font()));
    painter.setPen(color);
    // The origin moves to the centre of the text so that the half turn leaves the glyph in its
    // box; the text rectangle is therefore given around (0, 0).
    painter.translate(text.center());
    if (pointsDown) painter.rotate(180);
    painter.drawText(QRectF(-text.width() / 2, -text.height() / 2, text.width(), text.height()),
                     Qt::AlignCenter | Qt::TextSingleLine, caretText());
    painter.restore();
}

// ---- InBetween ----

ButtStyle::PopOver::InBetween::InBetween(std::optional<Color> color, double defaultAlpha)
    : color_(std::move(color)), defaultAlpha_(defaultAlpha) {}

QSizeF ButtStyle::PopOver::InBetween::bodySize(const QSizeF& label) const {
    const QSizeF caret = caretSize(QApplication::font());
    // The 5 is the leading that paint passes to rowIn; if they differed, the caret would no longer
    // end at the button's right edge.
    return QSizeF(5 + label.width() + caret.width(), std::max(label.height(), caret.height()));
}

void ButtStyle::PopOver::InBetween::paint(QPainter& painter, const ButtonState& state) const {
    const double t = std::clamp(state.transition, 0.0, 1.0);
    const InteractionState now{state.enabled, state.hover, state.pressed};
    // Runs from 0 to 1 on entering and from 1 to 0 on leaving, and stays put when only pressed or
    // enabled changes.
    const double hover = mixValue(state.previous.hover ? 1.0 : 0.0, now.hover ? 1.0 : 0.0, t);
    const QRectF bars = state.rect.adjusted(0, 3, 0, -3);
    // The bars take their fill from the painter's brush, so one lambda serves both the plain
    // colour and the themed branch.
    auto drawBars = [&](QPainter& p) {
        p.fillRect(QRectF(bars.left(), bars.top(), 1, bars.height()), p.brush());
        p.fillRect(QRectF(bars.right() - 1, bars.top(), 1, bars.height()), p.brush());
    };
    const QColor tint = color_ ? resolvedIn(*color_, state.colorScheme) : state.foreground;
    if (color_) {
        painter.save();
        painter.setOpacity(painter.opacity() * hover);
        painter.setBrush(tint);
        drawBars(painter);
        painter.restore();
    } else {
        themedCrossfade(painter, state.colorScheme, Blender::lvl_5, Blender::lvl_5, 1.0, hover, drawBars);
    }
    // Pressed is tested before hover: with a default alpha of 0.5, a button both hovered and
    // pressed gets 0.7, not 1.0.
    auto labelAlpha = [&](const InteractionState& s) { return s.pressed ? 0.7 : s.hover ? 1.0 : defaultAlpha_; };
    const Row row = rowIn(state.rect, state.labelSize, 5);
    painter.save();
    painter.setOpacity(painter.opacity() * mixValue(labelAlpha(state.previous), labelAlpha(now), t));
    painter.setPen(tint);
    if (state.paintLabelIn) state.paintLabelIn(painter, row.label);
    painter.restore();
    // Only hover drives the caret's opacity, so pressing dims the label but not the caret.
    paintCaret(painter, row.caret, true, mixValue(0.5, 1.0, hover), tint);
}

// ---- Label ----

ButtStyle::PopOver::Label::Label(std::optional<Color> color, std::optional<int> decrement, Direction direction)
    : color_(std::move(color)), dec_(decrement), direction_(direction) {}

QSizeF ButtStyle::PopOver::Label::bodySize(const QSizeF& label) const {
    const QSizeF caret = caretSize(QApplication::font());
    return QSizeF(label.width() + caret.width(), std::max(label.height(), caret.height()));
}

void ButtStyle::PopOver::Label::paint(QPainter& painter, const ButtonState& state) const {
    const Row row = rowIn(state.rect, state.labelSize, 0);
    ButtStyle::Label::paintThemedLabel(painter, state, row.label, color_, dec_);
    paintCaret(painter, row.caret, direction_ == Direction::down, state.hover ? 1.0 : 0.5, state.foreground);
}

}  // namespace pavane
