#pragma once

// Plain text in which chosen parts carry their own styles (colour, bold, italic, font, letter
// spacing), drawn with one text layout and format ranges: never through HTML, so the text is
// always shown as it is.
//
//   auto text = StyledText("Open 3 files in Lumbra", {TextStyle::foregroundColor(grey)})
//                   .style(TextStyle::bold(), {"3 files"}, false)
//                   .style(TextStyle::highlight(accent), [](const QString& t) { return TextRange{0, 4}; });
//   auto label = new StyledTextView(text, parent);
//
// A style is stored under its key; a later style with the same key replaces an earlier one where
// both apply ("TextStyleForegroundColor" is shared by foregroundColor and highlight,
// "TextStyleItalic" by italic and italiccc, the font key by both font styles). Phrases style their
// first occurrence only; with ignoreCase the phrase is sought case-insensitively in the text itself
// (so letters whose lower case has another length, such as "İ", never shift the range). Ranges
// count UTF-16 code units; a range that is empty or reaches outside the text is ignored.
//
// Values: style() returns a new StyledText and leaves the receiver as it was.

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

#include <QFont>
#include <QString>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pavane {

struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
};

class PAVANE_EXPORT TextStyle {
public:
    static TextStyle foregroundColor(Color color);
    static TextStyle highlight(Color color);
    static TextStyle bold();
    static TextStyle italic();
    static TextStyle italiccc();
    static TextStyle font(QFont font);
    // A font made from a family name and a point size (made anew each time it is applied).
    static TextStyle font(QString name, double size);
    static TextStyle charSpacing(double points);

    const QString& key() const { return key_; }
    // Applies the style to a character format.
    void apply(QTextCharFormat& format, const QFont& base) const { apply_(format, base); }

    static constexpr const char* fontKey = "NSFont";

private:
    TextStyle(QString key, std::function<void(QTextCharFormat&, const QFont&)> apply)
        : key_(std::move(key)), apply_(std::move(apply)) {}
    QString key_;
    std::function<void(QTextCharFormat&, const QFont&)> apply_;
};

// Font(_:size:): a font of that family and point size (a non-positive or non-finite size: the
// default size).
PAVANE_EXPORT QFont makeFont(const QString& name, double size);

class PAVANE_EXPORT StyledText {
public:
    StyledText(QString verbatim, const std::vector<TextStyle>& styles);

    StyledText style(const TextStyle& style, const std::function<std::optional<TextRange>(const QString&)>& range) const;
    StyledText style(const TextStyle& style, const std::vector<QString>& phrases, bool ignoreCase) const;

    const QString& string() const { return text_; }

    // One run: a stretch of the text and the styles over it (one per key).
    struct Run {
        TextRange range;
        std::vector<TextStyle> styles;
    };
    std::vector<Run> runs() const;
    // The runs as format ranges for a text layout over the base font.
    QList<QTextLayout::FormatRange> formats(const QFont& base) const;

private:
    struct Span {
        TextRange range;
        TextStyle style;
    };
    StyledText with(const TextStyle& style, TextRange range) const;

    QString text_;
    // Applied in order; a later span wins over an earlier one of the same key.
    std::shared_ptr<const std::vector<Span>> spans_;
};

// Shows a StyledText on one line (wrapping when narrower), laid out once per text, font or width.
class PAVANE_EXPORT StyledTextView : public QWidget {
    Q_OBJECT
public:
    explicit StyledTextView(StyledText text, QWidget* parent = nullptr);
    ~StyledTextView() override;

    void setStyledText(StyledText text);
    const StyledText& styledText() const { return text_; }
    // The layout drawn (for tests and benchmarks).
    const QTextLayout& textLayout() const;

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double layoutFor(QTextLayout& layout, double width) const;

    StyledText text_;
    mutable std::unique_ptr<QTextLayout> layout_;
    mutable double laidOutWidth_ = -1;
};

}  // namespace pavane
