#pragma once

// One paragraph of release-note markdown (bold words, links), laid out and drawn by the widget
// itself on a QTextDocument: no text edit per label.
//
// The text is built once per change of its fields (markdown, line height, font size and weight,
// colours, type size) and kept: measuring and painting reuse it. Building parses the markdown
// (GitHub dialect, raw HTML kept as text, so a paragraph can never pull in images or markup) and then:
//   - every block gets the line-height multiple and word wrapping;
//   - every character gets the system font at baseFontSize × the type-size factor and the weight;
//   - link runs are drawn in linkColor, all other text in textColor;
//   - strongly emphasised runs get the bold font of the same size and, when given, boldColor.
// Anything the parser makes of unbalanced markers or control characters is drawn as text.
// Callers pass one paragraph per label: blank-line breaks do not survive as line breaks.
//
// heightForWidth() is exactly the height the text needs at that width, rounded up to a whole
// pixel. A plain paragraph (the usual case: no list, quote or other block structure) is shaped once
// per text and only broken into lines again for each width asked, so a layout asking many widths
// while it settles does not shape the text each time; the document itself is then laid out only at
// the width the label is given.
//
// Over a link the pointer is a pointing hand; a click on a link's glyphs opens it through the
// desktop's handler (never a shell), any other click goes on to the parent. Each link is an
// accessible child of the label (role link, its address as name, press opens it).
//
// Main thread only.

#include <QColor>
#include <QFont>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QTextDocument;
class QTextLayout;

namespace lumbra {

// The desktop's text size steps; "large" is the standard (factor 1).
enum class DynamicTypeSize {
    xSmall, small, medium, large, xLarge, xxLarge, xxxLarge,
    accessibility1, accessibility2, accessibility3, accessibility4, accessibility5
};
// The font factor of a type size: 0.85 … 1.3 for the ordinary steps, 1.5 … 2.6 for the
// accessibility ones.
double dynamicTypeFactor(DynamicTypeSize size);

class TightAttributedLabel : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double lineHeightMultiple = 1.0;
        double baseFontSize = 12;
        QFont::Weight fontWeight = QFont::Normal;
        QColor textColor;
        QColor linkColor;
        std::optional<QColor> boldColor;
        DynamicTypeSize dynamicTypeSize = DynamicTypeSize::large;
    };

    // One link: its address and where its glyphs are, in the label's coordinates.
    struct LinkAccessibilityElement {
        QUrl url;
        QRectF frame;
    };

    TightAttributedLabel(QString markdown, Style style, QWidget* parent = nullptr);
    ~TightAttributedLabel() override;

    void setMarkdown(const QString& markdown);
    void setStyle(const Style& style);
    const QString& markdown() const { return markdown_; }
    const Style& style() const { return style_; }

    // The font every character starts from (before bold runs).
    QFont font() const;
    // The text as drawn.
    const QTextDocument& document() const;
    QString plainText() const;

    // The link under a point in the label, if the point is on a link's glyphs.
    std::optional<QUrl> linkURL(const QPointF& point) const;
    // Every link run, in text order.
    std::vector<LinkAccessibilityElement> linkElements() const;

    // How links are opened (tests); by default the desktop's handler.
    void setLinkOpener(std::function<void(const QUrl&)> opener) { opener_ = std::move(opener); }
    void openLink(const QUrl& url) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void rebuild();
    void layOutAt(qreal width) const;
    // The paragraph shaped once, for breaking into lines at any width; null when the document is
    // not one plain paragraph (then the document itself is measured).
    QTextLayout* paragraphLines() const;

    QString markdown_;
    Style style_;
    std::unique_ptr<QTextDocument> document_;
    // Heights already measured for the current text: (width, height), the latest last.
    mutable std::vector<std::pair<int, int>> measured_;
    mutable std::unique_ptr<QTextLayout> paragraphLines_;
    mutable bool paragraphLinesChecked_ = false;
    std::function<void(const QUrl&)> opener_;
};

}  // namespace lumbra
