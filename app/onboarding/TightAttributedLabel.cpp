/*
 * Turns a markdown paragraph into a styled QTextDocument, measures and paints it, and finds its
 * links for the mouse and for assistive technology. rebuild() is where the text and its formats
 * are set; it also drops the cached heights and the shaped paragraph, which the const measuring
 * methods fill again on demand. Painting, hit testing and link frames read the document's layout,
 * so they call layOutAt() first. A press goes from linkURL() to openLink(); an assistive press
 * reaches the same openLink() through LinkAccessible, which looks its link up by index each time
 * and keeps no copy.
 */
#include "app/onboarding/TightAttributedLabel.h"

#include "app/uicommon/SupportMail.h"
#include "app/uicommon/DesktopRefusal.h"

#include "platform/core/URL.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace lumbra {

double dynamicTypeFactor(DynamicTypeSize size) {
    switch (size) {
        case DynamicTypeSize::xSmall: return 0.85;
        case DynamicTypeSize::small: return 0.9;
        case DynamicTypeSize::medium: return 0.95;
        case DynamicTypeSize::large: return 1.0;
        case DynamicTypeSize::xLarge: return 1.1;
        case DynamicTypeSize::xxLarge: return 1.2;
        case DynamicTypeSize::xxxLarge: return 1.3;
        case DynamicTypeSize::accessibility1: return 1.5;
        case DynamicTypeSize::accessibility2: return 1.75;
        case DynamicTypeSize::accessibility3: return 2.0;
        case DynamicTypeSize::accessibility4: return 2.3;
        case DynamicTypeSize::accessibility5: return 2.6;
    }
    // Reached only by a value that is none of the enumerators. The switch has no default case, so
    // a compiler that warns about unhandled enumerators will point here when a step is added.
    return 1.0;
}

namespace {

// One link of a label for assistive technology: a link role, its address as name, and a press
// action that opens it.
class LinkAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    LinkAccessible(TightAttributedLabel* label, int index) : label_(label), index_(index) {}

    // Turns false once the label is destroyed, or when a new text has too few links for this
    // index.
    bool isValid() const override { return label_ && element().has_value(); }
    // No QObject stands behind a link, so Qt cannot create this interface through the factory;
    // LabelAccessible::child() registers it by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return label_ ? label_->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(label_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name && t != QAccessible::Value) return {};
        auto e = element();
        return e ? e->url.toString() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        auto e = element();
        if (!e || !label_) return {};
        // The frame is in label coordinates and fractional; position and size are rounded
        // separately. A frame at x 10.4 and 50.6 wide becomes x 10, width 51, before the move to
        // screen coordinates.
        return QRect(label_->mapToGlobal(e->frame.topLeft().toPoint()), e->frame.size().toSize());
    }
    QAccessible::Role role() const override { return QAccessible::Link; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.linked = true;
        s.focusable = false;
        return s;
    }
    // Qt reaches the action methods only through this cast. The static_cast matters: with two base
    // classes, the void pointer must hold the address of the action part, not that of the whole
    // object.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // Opens the link that has this index now, which after a change of text may be another one than
    // when the interface was created.
    void doAction(const QString& name) override {
        if (name != pressAction()) return;
        if (auto e = element(); e && label_) label_->openLink(e->url);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Walks the whole document on every call, so the answer always fits the current text and
    // layout. The element is returned by value because the list it comes from is a temporary.
    std::optional<TightAttributedLabel::LinkAccessibilityElement> element() const {
        if (!label_) return std::nullopt;
        auto all = label_->linkElements();
        if (index_ < 0 || index_ >= static_cast<int>(all.size())) return std::nullopt;
        return all[static_cast<std::size_t>(index_)];
    }
    // Becomes null by itself when the label goes away, since assistive technology may hold the
    // interface longer than the label lives.
    QPointer<TightAttributedLabel> label_;
    int index_;
};

// The label itself: static text named by its plain text, with one child per link.
class LabelAccessible final : public QAccessibleWidget {
public:
    explicit LabelAccessible(TightAttributedLabel* label) : QAccessibleWidget(label, QAccessible::StaticText) {}
    ~LabelAccessible() override { dropChildren(); }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return label()->plainText();
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return static_cast<int>(label()->linkElements().size()); }
    // Interfaces are created on first request, and the loop fills every slot up to the index so
    // that a slot number equals its link index: child(2) on an empty list registers links 0, 1 and
    // 2. The list does not shrink with the text; the range check above hides the surplus entries.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        while (static_cast<int>(children_.size()) <= index) {
            auto* link = new LinkAccessible(label(), static_cast<int>(children_.size()));
            children_.push_back(QAccessible::registerAccessibleInterface(link));
        }
        return QAccessible::accessibleInterface(children_[static_cast<std::size_t>(index)]);
    }
    // Knows only links already handed out by child(); for others it returns -1.
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (std::size_t i = 0; i < children_.size(); ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child) return static_cast<int>(i);
        return -1;
    }

private:
    TightAttributedLabel* label() const { return static_cast<TightAttributedLabel*>(widget()); }
    // Registered interfaces belong to Qt's accessibility cache, so they must be deleted there by
    // id; clearing the list alone would leave them registered after the label is gone.
    void dropChildren() {
        for (auto id : children_) QAccessible::deleteAccessibleInterface(id);
        children_.clear();
    }
    // Ids rather than pointers: looking up an id that is no longer registered gives null instead
    // of a dangling pointer. Mutable because child() is const and fills it.
    mutable std::vector<QAccessible::Id> children_;
};

// Qt calls this with the object's class name and then those of its base classes, so the string
// must match the meta-object name, namespace included. Null lets Qt try other factories.
QAccessibleInterface* labelAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("lumbra::TightAttributedLabel") && object && object->isWidgetType())
        return new LabelAccessible(static_cast<TightAttributedLabel*>(object));
    return nullptr;
}

QString uiFontFamily() {
    // Inter when installed, else the system font.
    static const QString family = [] {
        // Looked up at the first call and kept for the life of the process; a font installed later
        // is not noticed.
        const QStringList families = QFontDatabase::families();
        return families.contains(QStringLiteral("Inter")) ? QStringLiteral("Inter")
                                                          : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

// Whether the document is one paragraph that a text layout of its own breaks into the same lines
// as the document's layout does: one block, no list, indent, margins, rule, frame, embedded object
// or tab (those depend on the document's own geometry).
bool isPlainParagraph(const QTextDocument& doc) {
    // Top and bottom margins need no check here, because rebuild() sets them to zero on every
    // block.
    if (doc.blockCount() != 1 || !doc.rootFrame()->childFrames().isEmpty()) return false;
    const QTextBlock block = doc.begin();
    const QTextBlockFormat format = block.blockFormat();
    if (block.textList() || format.indent() != 0 || format.textIndent() != 0 || format.leftMargin() != 0 ||
        format.rightMargin() != 0 || format.nonBreakableLines() ||
        format.hasProperty(QTextFormat::BlockTrailingHorizontalRulerWidth))
        return false;
    // An inline image appears in the block's text as the object replacement character, and its
    // size is known only to the document's own layout.
    const QString text = block.text();
    return !text.contains(QChar::ObjectReplacementCharacter) && !text.contains(QLatin1Char('\t'));
}

}  // namespace

TightAttributedLabel::TightAttributedLabel(QString markdown, Style style, QWidget* parent)
    : QWidget(parent), markdown_(std::move(markdown)), style_(std::move(style)), document_(std::make_unique<QTextDocument>()) {
    // A function-local static, so the factory is installed with the first label and not again for
    // later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&labelAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Without tracking, move events arrive only while a button is held, and the pointer would not
    // change when merely hovering over a link.
    setMouseTracking(true);
    rebuild();
}

TightAttributedLabel::~TightAttributedLabel() = default;

void TightAttributedLabel::setMarkdown(const QString& markdown) {
    // The same text keeps the document, the measured heights and the shaped paragraph.
    if (markdown == markdown_) return;
    markdown_ = markdown;
    rebuild();
}

// Unlike setMarkdown(), this does not compare with the current value: every call parses and
// formats the text again.
void TightAttributedLabel::setStyle(const Style& style) {
    style_ = style;
    rebuild();
}

// Hides QWidget::font(), which is not virtual: a call through a QWidget pointer gives the widget's
// font instead. A base size of 12 at xLarge gives 13.2 points. The base size must be above zero.
QFont TightAttributedLabel::font() const {
    QFont f(uiFontFamily());
    f.setPointSizeF(style_.baseFontSize * dynamicTypeFactor(style_.dynamicTypeSize));
    f.setWeight(style_.fontWeight);
    return f;
}

const QTextDocument& TightAttributedLabel::document() const { return *document_; }

QString TightAttributedLabel::plainText() const { return document_->toPlainText(); }

void TightAttributedLabel::rebuild() {
    // These caches describe the old text and style, so they go before anything can measure the new
    // one.
    measured_.clear();
    paragraphLines_.reset();
    paragraphLinesChecked_ = false;
    QTextDocument& doc = *document_;
    // Qt's default margin would shift the text from the label's corner and add height that the
    // line sum in heightForWidth() does not count.
    doc.setDocumentMargin(0);
    // Everything below runs in one edit block. Outside one, every text insertion of the markdown
    // import and every format change places its cursor again, which shapes the whole paragraph
    // each time: a long paragraph took seconds (quadratic); inside, it is linear, and the result
    // is the same document.
    doc.setUndoRedoEnabled(false);
    QTextCursor batch(&doc);
    batch.beginEditBlock();
    doc.setMarkdown(markdown_, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub |
                                                                QTextDocument::MarkdownNoHTML));
    const QFont base = font();
    doc.setDefaultFont(base);
    QTextOption option = doc.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    doc.setDefaultTextOption(option);

    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        QTextCursor cursor(block);
        QTextBlockFormat blockFormat = block.blockFormat();
        // Proportional height is given in percent: a multiple of 1.3 becomes 130.
        blockFormat.setLineHeight(style_.lineHeightMultiple * 100.0, QTextBlockFormat::ProportionalHeight);
        blockFormat.setTopMargin(0);
        blockFormat.setBottomMargin(0);
        cursor.setBlockFormat(blockFormat);
        // Fragments are collected first: changing a format may merge or split them.
        struct Run {
            int start, length;
            bool link, strong;
        };
        std::vector<Run> runs;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            const QTextCharFormat format = fragment.charFormat();
            runs.push_back({fragment.position(), fragment.length(), format.isAnchor() && !format.anchorHref().isEmpty(),
                            format.fontWeight() >= QFont::DemiBold});
        }
        for (const Run& run : runs) {
            QTextCursor range(&doc);
            range.setPosition(run.start);
            range.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
            // setCharFormat() below replaces the whole format, so the change starts from the run's
            // own one; otherwise the link address that linkURL() and linkElements() read would be
            // lost.
            QTextCharFormat format = range.charFormat();
            QFont runFont = base;
            if (run.strong) runFont.setWeight(QFont::Bold);
            // Writes every font property, including those left at their defaults, so text in
            // italics loses its slant; only strong runs keep a look of their own.
            format.setFont(runFont, QTextCharFormat::FontPropertiesAll);
            QColor color = run.link ? style_.linkColor : style_.textColor;
            // Comes after the link colour and wins over it: a strong link is drawn in boldColor
            // when that is set.
            if (run.strong && style_.boldColor) color = *style_.boldColor;
            format.setForeground(color);
            format.setFontUnderline(false);
            range.setCharFormat(format);
        }
    }
    batch.endEditBlock();
    setAccessibleName(doc.toPlainText());
    // A new text or style can need another height at the same width, so the parent layout has to
    // ask again; update() covers the case where the size stays the same.
    updateGeometry();
    update();
}

// Setting the width lays out the whole text again, and this runs on every paint and mouse move, so
// an unchanged width is skipped. It is const because only the layout changes, not the text.
void TightAttributedLabel::layOutAt(qreal width) const {
    if (!qFuzzyCompare(document_->textWidth(), width)) document_->setTextWidth(width);
}

// The label owns the returned layout, and the pointer is valid only until the next rebuild().
QTextLayout* TightAttributedLabel::paragraphLines() const {
    // The flag tells "not tried yet" from "tried, and not a plain paragraph"; both leave the
    // pointer null.
    if (paragraphLinesChecked_) return paragraphLines_.get();
    paragraphLinesChecked_ = true;
    if (!isPlainParagraph(*document_)) return nullptr;
    // The block's text, formats and options as the document's layout sees them, so the lines break
    // where the document's do.
    const QTextBlock block = document_->begin();
    auto lines = std::make_unique<QTextLayout>(block.text(), document_->defaultFont());
    lines->setFormats(block.textFormats());
    QTextOption option = document_->defaultTextOption();
    // Uses the direction resolved for the block, so right-to-left text is laid out as such here
    // too.
    option.setTextDirection(block.textDirection());
    lines->setTextOption(option);
    lines->setCacheEnabled(true);
    // The layout stays open for good: ending it and beginning again would throw the shaped glyphs
    // away, while clearing its lines (see heightForWidth) keeps them.
    lines->beginLayout();
    paragraphLines_ = std::move(lines);
    return paragraphLines_.get();
}

int TightAttributedLabel::heightForWidth(int width) const {
    // -1 is Qt's answer for "no preferred height".
    if (width <= 0) return -1;
    // Layouts ask for a few widths over and over while they settle, so answers are kept until the
    // text changes.
    for (const auto& [w, h] : measured_)
        if (w == width) return h;
    int height = 0;
    if (QTextLayout* lines = paragraphLines()) {
        // The document's layout sums, in its 1/64 px fixed point (truncating), each line's whole-pixel
        // height times the line-height multiple; the same sum over the same lines is its height.
        const QTextBlockFormat format = document_->begin().blockFormat();
        lines->clearLayout();
        qint64 total = 0;
        for (QTextLine line = lines->createLine(); line.isValid(); line = lines->createLine()) {
            // Setting the width is what fills the line with text, so it must come before the
            // metrics are read and before the next createLine(), which continues where this line
            // ended.
            line.setLineWidth(width);
            const qreal natural = std::ceil(line.ascent() + line.descent() + line.leading());
            // With a natural height of 14.2 and a multiple of 1.3, a line counts 15 × 1.3 = 19.5
            // px, or 1248 units; three lines make 3744 units, 58.5 px, and the result is 59.
            total += static_cast<qint64>(format.lineHeight(natural, 1.0) * 64);
        }
        height = static_cast<int>(std::ceil(static_cast<double>(total) / 64.0));
    } else {
        // This leaves the document laid out at the width asked, which may not be the label's; the
        // methods that paint or locate links set it back through layOutAt().
        layOutAt(width);
        height = static_cast<int>(std::ceil(document_->size().height()));
    }
    // Keeps eight widths; a ninth pushes out the one measured first, even if it was asked for
    // again since.
    if (measured_.size() >= 8) measured_.erase(measured_.begin());
    measured_.emplace_back(width, height);
    return height;
}

QSize TightAttributedLabel::sizeHint() const {
    const int w = width() > 0 ? width() : 300;
    return {w, heightForWidth(w)};
}

// Lets a layout shrink the label below the size its text needs instead of holding the window open.
QSize TightAttributedLabel::minimumSizeHint() const { return {0, 0}; }

void TightAttributedLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layOutAt(width());
}

void TightAttributedLabel::paintEvent(QPaintEvent* event) {
    // Needed even though resizeEvent() does the same: measuring may have changed the document's
    // width since, without any resize.
    layOutAt(width());
    QPainter painter(this);
    QAbstractTextDocumentLayout::PaintContext context;
    // Only the lines in the exposed part are drawn: a long paragraph scrolled mostly out of view
    // (or a scroll step that exposes a strip) costs what is shown, not the whole text.
    context.clip = QRectF(event->rect());
    // Applies only to text without a foreground of its own; the runs carry the colours set in
    // rebuild().
    context.palette.setColor(QPalette::Text, style_.textColor);
    document_->documentLayout()->draw(&painter, context);
}

std::optional<QUrl> TightAttributedLabel::linkURL(const QPointF& point) const {
    if (document_->isEmpty()) return std::nullopt;
    layOutAt(width() > 0 ? width() : document_->textWidth());
    // Exact hits only: a point below the last line or beside the text is on no glyph.
    const int position = document_->documentLayout()->hitTest(point, Qt::ExactHit);
    if (position < 0) return std::nullopt;
    QTextCursor cursor(document_.get());
    cursor.setPosition(position);
    // A cursor reports the format of the character before it, so it steps over the hit character
    // first. For a link starting at position 5, a hit there would otherwise read character 4,
    // which is outside the link.
    cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat format = cursor.charFormat();
    if (!format.isAnchor() || format.anchorHref().isEmpty()) return std::nullopt;
    // An address that strict parsing rejects counts as no link. linkElements() applies the same
    // test, so the mouse and assistive technology agree on what is a link.
    QUrl url(format.anchorHref(), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::vector<TightAttributedLabel::LinkAccessibilityElement> TightAttributedLabel::linkElements() const {
    std::vector<LinkAccessibilityElement> links;
    layOutAt(width() > 0 ? width() : document_->textWidth());
    auto* layout = document_->documentLayout();
    for (QTextBlock block = document_->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!fragment.isValid() || !format.isAnchor() || format.anchorHref().isEmpty()) continue;
            QUrl url(format.anchorHref(), QUrl::StrictMode);
            if (!url.isValid()) continue;
            // Union of the fragment's line pieces.
            QRectF frame;
            const QRectF blockRect = layout->blockBoundingRect(block);
            QTextLayout* textLayout = block.layout();
            // Text lines count from the start of their block, fragments from the start of the
            // document.
            const int start = fragment.position() - block.position();
            const int end = start + fragment.length();
            for (int i = 0; textLayout && i < textLayout->lineCount(); ++i) {
                QTextLine line = textLayout->lineAt(i);
                const int lineStart = line.textStart();
                const int lineEnd = lineStart + line.textLength();
                const int a = std::max(start, lineStart);
                const int b = std::min(end, lineEnd);
                if (a >= b) continue;
                const qreal x1 = line.cursorToX(a);
                const qreal x2 = line.cursorToX(b);
                // In right-to-left text the end lies left of the start, hence the minimum and the
                // absolute width. Line positions are relative to the block, so the block's corner
                // is added.
                frame |= QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height()).translated(blockRect.topLeft());
            }
            // Neighbouring pieces share only an edge, which does not count as intersecting, so the
            // new frame is widened by 1 px: 40–70 and 70–95 join because the second is tested from
            // 69. Links to the same address with a wider gap between their frames stay separate.
            if (!links.empty() && links.back().url == url && links.back().frame.intersects(frame.adjusted(-1, -1, 1, 1))) {
                links.back().frame |= frame;  // one link split into fragments by formatting
                continue;
            }
            links.push_back({url, frame});
        }
    }
    return links;
}

void TightAttributedLabel::openLink(const QUrl& url) const {
    // A set opener replaces the desktop's handler entirely; the code below then does not run.
    if (opener_) {
        opener_(url);
        return;
    }
    // An address that does not convert is dropped silently, and the result of opening is ignored.
    // The namespace is spelled out because the member openLink() hides the free function of that
    // name.
    if (auto target = platform::URL::fromString(url.toString().toStdString())) (void)lumbra::openLink(*target, window());
}

// Links open on the press, not on the release. Only a left press on a link is accepted.
void TightAttributedLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (auto url = linkURL(event->position())) {
            openLink(*url);
            event->accept();
            return;
        }
    }
    event->ignore();
    QWidget::mousePressEvent(event);
}

void TightAttributedLabel::mouseMoveEvent(QMouseEvent* event) {
    // Hit-tests on every move, which stays cheap because layOutAt() does nothing while the width
    // is unchanged.
    setCursor(linkURL(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

}  // namespace lumbra
