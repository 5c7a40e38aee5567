#pragma once

// The small building blocks the settings pages share: the rounded group box, the divider, the
// title-and-subtitle block of a row, and the fonts the pages use (callout, headline). Texts are
// keys looked up when the block is made. Main thread.

#include <QFont>
#include <QString>

#include <string_view>

class QFrame;
class QLabel;
class QVBoxLayout;
class QWidget;

namespace lumbra::settingsui {

QFont calloutFont();
QFont headlineFont();
QFont title2Font();

// A label of a key's text; `secondary` draws it in the secondary text colour.
QLabel* text(std::string_view key, bool secondary = false, QWidget* parent = nullptr);
QLabel* plainText(const QString& text, bool secondary = false, QWidget* parent = nullptr);
// The title over its callout subtitle (spacing 4), the subtitle wrapping as it needs.
QWidget* titleBlock(std::string_view titleKey, std::string_view subtitleKey);
// A rounded box in the window's alternate colour with a thin border; its layout is `layout`.
QFrame* groupBox(QVBoxLayout*& layout);
QFrame* divider();

}  // namespace lumbra::settingsui
