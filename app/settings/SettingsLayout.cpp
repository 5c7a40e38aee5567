/*
 * Makes fonts and widgets for the settings pages from the application's current font, palette and
 * translations. Fonts and texts are fixed when made, so a page must be rebuilt to take up a new
 * language, while palette roles are resolved at drawing. The widgets made without a parent belong
 * to the caller until a layout or parent takes them.
 */
#include "app/settings/SettingsLayout.h"

#include "Pavane/foundation/Localization.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace lumbra::settingsui {

namespace {
QFont sized(double delta, QFont::Weight weight = QFont::Normal) {
    QFont f = QApplication::font();
    // The floor of 6 points keeps the size positive, which setPointSizeF() requires; a font sized
    // in pixels reports -1 here.
    f.setPointSizeF(std::max(6.0, f.pointSizeF() + delta));
    f.setWeight(weight);
    return f;
}
}  // namespace

QFont calloutFont() { return sized(-1); }
QFont headlineFont() { return sized(0, QFont::DemiBold); }
QFont title2Font() { return sized(4); }

QLabel* plainText(const QString& value, bool secondary, QWidget* parent) {
    auto* label = new QLabel(value, parent);
    // Drawn with the palette's role, not a colour copied from it, so it follows a change of theme.
    if (secondary) label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* text(std::string_view key, bool secondary, QWidget* parent) {
    return plainText(pavane::localizedQString(key), secondary, parent);
}

QWidget* titleBlock(std::string_view titleKey, std::string_view subtitleKey) {
    auto* block = new QWidget;
    auto* v = new QVBoxLayout(block);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    v->addWidget(text(titleKey));
    QLabel* sub = text(subtitleKey, true);
    sub->setFont(calloutFont());
    sub->setWordWrap(true);
    v->addWidget(sub);
    return block;
}

QFrame* groupBox(QVBoxLayout*& layout) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("settingsGroupBox"));
    // The selector names this one object because QLabel is itself a QFrame: a bare QFrame rule
    // would draw a border around the labels inside the box.
    box->setStyleSheet(QStringLiteral(
        "QFrame#settingsGroupBox { background: palette(alternate-base); border: 1px solid palette(midlight);"
        " border-radius: 7px; }"));
    layout = new QVBoxLayout(box);
    // No vertical margin or spacing: rows supply their own height.
    layout->setContentsMargins(15, 0, 15, 0);
    layout->setSpacing(0);
    return box;
}

QFrame* divider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: palette(midlight);"));
    return line;
}

}  // namespace lumbra::settingsui
