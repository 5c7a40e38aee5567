/*
 * Holds text with styles laid over ranges of it, and draws the result. A TextStyle pairs a key
 * with a function that edits a QTextCharFormat, and of several styles with one key on the same
 * character the last one wins. StyledText keeps an ordered list of spans shared between copies;
 * its styling methods return a new value and leave the old one unchanged. runs() flattens
 * overlapping spans into consecutive stretches, formats() turns those into Qt format ranges, and
 * StyledTextView lays them out, caching the layout until text, font or size changes.
 */
#include "Pavane/controls/views/StyledText.h"

#include <QEvent>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <set>

namespace pavane {

TextStyle TextStyle::foregroundColor(Color color) {
    return TextStyle("TextStyleForegroundColor", [color](QTextCharFormat& f, const QFont&) { f.setForeground(color.ns()); });
}
// Colours the letters, not their background. It shares its key with foregroundColor, so the later
// of the two replaces the other.
TextStyle TextStyle::highlight(Color color) { return foregroundColor(std::move(color)); }
TextStyle TextStyle::bold() {
    return TextStyle("TextStyleBold", [](QTextCharFormat& f, const QFont&) { f.setFontWeight(QFont::Bold); });
}
TextStyle TextStyle::italic() {
    return TextStyle("TextStyleItalic", [](QTextCharFormat& f, const QFont&) { f.setFontItalic(true); });
}
TextStyle TextStyle::italiccc() { return italic(); }
// Only families and point size are taken over, so the weight and slant of `font` are dropped, and
// bold() and italic() combine with it. A font sized in pixels reports no positive point size and
// leaves the size as it was.
TextStyle TextStyle::font(QFont font) {
    return TextStyle(fontKey, [font](QTextCharFormat& f, const QFont&) {
        f.setFontFamilies(font.families().isEmpty() ? QStringList{font.family()} : font.families());
        if (font.pointSizeF() > 0) f.setFontPointSize(font.pointSizeF());
    });
}
TextStyle TextStyle::font(QString name, double size) {
    return TextStyle(fontKey, [name, size](QTextCharFormat& f, const QFont&) {
        const QFont made = makeFont(name, size);
        f.setFontFamilies({made.family()});
        f.setFontPointSize(made.pointSizeF());
    });
}
TextStyle TextStyle::charSpacing(double points) {
    const double spacing = std::isfinite(points) ? std::clamp(points, -1000.0, 1000.0) : 0.0;
    return TextStyle("TextKerning", [spacing](QTextCharFormat& f, const QFont&) {
        // Without this the number would be read as a percentage, the default spacing type of a
        // character format.
        f.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        f.setFontLetterSpacing(spacing);
    });
}

// A size that is zero, negative or not finite leaves Qt's default size in place; larger ones are
// capped at 10000.
QFont makeFont(const QString& name, double size) {
    QFont font(name);
    if (std::isfinite(size) && size > 0) font.setPointSizeF(std::min(size, 10000.0));
    return font;
}

StyledText::StyledText(QString verbatim, const std::vector<TextStyle>& styles) : text_(std::move(verbatim)) {
    auto spans = std::make_shared<std::vector<Span>>();
    // One style per key over the whole text: the last one given.
    std::vector<TextStyle> unique;
    // A repeated key replaces the earlier style in its place: bold, red, blue becomes bold, blue.
    for (const TextStyle& s : styles) {
        auto it = std::find_if(unique.begin(), unique.end(), [&](const TextStyle& u) { return u.key() == s.key(); });
        if (it != unique.end()) *it = s;
        else unique.push_back(s);
    }
    if (!text_.isEmpty())
        for (const TextStyle& s : unique) spans->push_back({{0, text_.size()}, s});
    // Empty text still gets a list, though an empty one, because with() and runs() dereference it.
    spans_ = std::move(spans);
}

StyledText StyledText::with(const TextStyle& style, TextRange range) const {
    // An invalid range leaves the text unchanged. The end is tested by subtraction so that start +
    // length cannot overflow: in a text of 10, start 8 with length 3 fails as 3 > 2.
    if (range.start < 0 || range.length <= 0 || range.start > text_.size() || range.length > text_.size() - range.start) return *this;
    StyledText copy = *this;
    // The list may be shared with other copies, so it is duplicated before the new span is added.
    auto spans = std::make_shared<std::vector<Span>>(*spans_);
    spans->push_back({range, style});
    copy.spans_ = std::move(spans);
    return copy;
}

StyledText StyledText::style(const TextStyle& style, const std::function<std::optional<TextRange>(const QString&)>& range) const {
    const auto r = range ? range(text_) : std::nullopt;
    return r ? with(style, *r) : *this;
}

// Styles only the first occurrence of each phrase and skips phrases that do not occur. The
// positions stay valid for `result` because styling never alters the text.
StyledText StyledText::style(const TextStyle& style, const std::vector<QString>& phrases, bool ignoreCase) const {
    StyledText result = *this;
    for (const QString& phrase : phrases) {
        if (phrase.isEmpty()) continue;
        // Sought in the text itself, so the range found is a range of this very text.
        const qsizetype at = text_.indexOf(phrase, 0, ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive);
        if (at >= 0) result = result.with(style, {at, phrase.size()});
    }
    return result;
}

// Cuts the text at every span's start and end, then finds the styles in force on each stretch.
// With bold over all 10 characters and red on {3, 4}, the cuts 0, 3, 7, 10 give bold, bold with
// red, and bold again.
std::vector<StyledText::Run> StyledText::runs() const {
    std::vector<Run> out;
    if (text_.isEmpty()) return out;
    std::set<qsizetype> cuts{0, text_.size()};
    for (const Span& s : *spans_) {
        cuts.insert(s.range.start);
        cuts.insert(s.range.start + s.range.length);
    }
    std::vector<qsizetype> bounds(cuts.begin(), cuts.end());
    std::vector<const Span*> previous;
    for (size_t i = 0; i + 1 < bounds.size(); ++i) {
        const qsizetype a = bounds[i], b = bounds[i + 1];
        // The last span of each key covering the stretch.
        std::vector<const Span*> winners;
        for (const Span& s : *spans_) {
            // Every span edge is a cut, so a span covers a stretch entirely or not at all.
            if (s.range.start > a || s.range.start + s.range.length < b) continue;
            auto it = std::find_if(winners.begin(), winners.end(), [&](const Span* w) { return w->style.key() == s.style.key(); });
            if (it != winners.end()) *it = &s;
            else winners.push_back(&s);
        }
        // Neighbours merge when the very same spans win on both, as when a later span hides a cut
        // beneath it. The comparison is by span, so two adjoining spans of equal colour remain two
        // runs.
        if (!out.empty() && winners == previous) {
            out.back().range.length += b - a;
            continue;
        }
        Run run{{a, b - a}, {}};
        for (const Span* w : winners) run.styles.push_back(w->style);
        out.push_back(std::move(run));
        previous = std::move(winners);
    }
    return out;
}

QList<QTextLayout::FormatRange> StyledText::formats(const QFont& base) const {
    QList<QTextLayout::FormatRange> out;
    for (const Run& run : runs()) {
        // Unstyled stretches need no entry; they are drawn in the layout's font and the painter's
        // pen.
        if (run.styles.empty()) continue;
        QTextLayout::FormatRange f;
        f.start = int(run.range.start);
        f.length = int(run.range.length);
        for (const TextStyle& s : run.styles) s.apply(f.format, base);
        out.push_back(f);
    }
    return out;
}

// ---- StyledTextView ----

StyledTextView::StyledTextView(StyledText text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

StyledTextView::~StyledTextView() = default;

void StyledTextView::setStyledText(StyledText text) {
    text_ = std::move(text);
    layout_.reset();
    updateGeometry();
    update();
}

// Fills `layout` with lines of the given width and returns their total height. Painting and both
// size queries go through it, so they agree on wrapping.
double StyledTextView::layoutFor(QTextLayout& layout, double width) const {
    layout.setText(text_.string());
    layout.setFont(font());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFormats(text_.formats(font()));
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before the height is read, since it decides how much text the line
        // takes in.
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

const QTextLayout& StyledTextView::textLayout() const {
    // Before the widget has a width, the text is laid out practically unwrapped. The reference
    // returned stays valid only until layout_ is next reset or rebuilt.
    const double w = width() > 0 ? width() : 1e6;
    if (!layout_ || laidOutWidth_ != w) {
        layout_ = std::make_unique<QTextLayout>();
        layoutFor(*layout_, w);
        laidOutWidth_ = w;
    }
    return *layout_;
}

QSize StyledTextView::sizeHint() const {
    // A local layout keeps the cached one for the current width intact. Rounding up avoids cutting
    // off a fraction of a pixel.
    QTextLayout probe;
    const double h = layoutFor(probe, 1e6);
    return QSize(int(std::ceil(probe.maximumWidth())), int(std::ceil(h)));
}

int StyledTextView::heightForWidth(int width) const {
    QTextLayout probe;
    return int(std::ceil(layoutFor(probe, std::max(1, width))));
}

void StyledTextView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // This pen colours the text wherever no foreground style applies.
    p.setPen(palette().color(QPalette::WindowText));
    textLayout().draw(&p, QPointF(0, 0));
}

void StyledTextView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // The cached layout was built with the old font, and the width test in textLayout() would
        // not notice the change.
        layout_.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void StyledTextView::resizeEvent(QResizeEvent*) { layout_.reset(); }

}  // namespace pavane
