/*
 * Builds one card of the release notes in the constructor: a header line, then a box per item with
 * its bullet, title, optional media button and optional description. The section is moved in and
 * the scheme fixed there, and the colours worked out from both are handed to the children, so
 * another scheme needs a new view. The static helpers choose title, colour, paragraph split and
 * padding from their arguments alone and need no widget. Measuring wrapped text is the costly part
 * of a layout pass: item titles remember their heights, and the size hint is summed without asking
 * for a height at a width.
 */
#include "app/onboarding/ReleaseSectionView.h"

#include "app/onboarding/TightAttributedLabel.h"
#include "app/onboarding/WhatsNewMediaButton.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <utility>

namespace lumbra {

namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

QFont systemFont(double pointSize, QFont::Weight weight) {
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}

// Alpha 217 of 255 is about 85 %, so a little of the card shows through the text in both schemes.
QColor labelColor(platform::ColorScheme scheme) {
    return scheme == platform::ColorScheme::dark ? QColor(255, 255, 255, 217) : QColor(0, 0, 0, 217);
}

// The label's width is fixed apart from the picture's. The header symbol (16) and the bullets (6)
// both stand centred in a 16 px column, and with a spacing of 8 after it the section title and the
// item titles start at the same 24 px.
QLabel* symbolLabel(const QPixmap& image, int frameWidth, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(image);
    label->setFixedWidth(frameWidth);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Decoration only: the row's text says it all.
    label->setAccessibleName(QString());
    // Clicks on the picture go to the widget below it.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// An item's title: wrapped plain text whose heights are kept per width. The layouts ask every
// title's minimum height for each width on every pass, and QLabel measures (shapes) its text anew
// each time. The text is set once; a change of font, style or margins measures afresh.
class ItemTitle final : public QLabel {
public:
    using QLabel::QLabel;
    // Looks the width up among the heights already measured and asks QLabel only for a new one. A
    // handful of widths is enough, as a plain search through them costs far less than shaping the
    // text.
    int heightForWidth(int width) const override {
        for (const auto& [w, h] : heights_)
            if (w == width) return h;
        const int height = QLabel::heightForWidth(width);
        // The oldest entry goes first: with 300, 310, 320 and 330 held, measuring 340 drops 300.
        if (heights_.size() >= 4) heights_.erase(heights_.begin());
        heights_.emplace_back(width, height);
        return height;
    }

protected:
    // Forgets the heights before QLabel handles the change, so a question asked while it does so
    // is measured anew. Word wrap, text format and a new text send none of these events: set them
    // before the first measurement, as the section's constructor does.
    bool event(QEvent* event) override {
        switch (event->type()) {
            case QEvent::FontChange:
            case QEvent::StyleChange:
            case QEvent::ContentsRectChange:
            case QEvent::LanguageChange: heights_.clear(); break;
            default: break;
        }
        return QLabel::event(event);
    }

private:
    // Pairs of width and height, oldest first; mutable because heightForWidth is const.
    mutable std::vector<std::pair<int, int>> heights_;
};

}  // namespace

ReleaseSectionView::ReleaseSectionView(ReleaseSection section, platform::ColorScheme scheme, QWidget* parent)
    : QWidget(parent), section_(std::move(section)), scheme_(scheme) {
    setObjectName(QStringLiteral("ReleaseSectionView"));
    const QColor accent = sectionColor();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(10);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(symbolLabel(platform::SymbolIcons::image(QString::fromStdString(section_.symbolName()), 16, accent), 16, this), 0,
                      Qt::AlignVCenter);
    auto* title = new QLabel(displayTitle(), this);
    title->setObjectName(QStringLiteral("sectionTitle"));
    title->setFont(systemFont(15, QFont::DemiBold));
    title->setAccessibleName(title->text());
    header->addWidget(title, 1);
    column->addLayout(header);

    auto* list = new QVBoxLayout();
    // No spacing here: the gap between items varies, so each item's box brings its own from
    // itemBottomPadding.
    list->setSpacing(0);
    const QColor textColor = labelColor(scheme_);
    const QColor linkColor = scheme_ == platform::ColorScheme::dark ? QColor(65, 156, 255) : QColor(9, 105, 218);
    // Every item's bullet is the same picture: drawn once per section.
    QColor bulletColor = accent;
    // Scales the alpha the accent already has instead of setting it. An opaque accent ends at
    // 0.85, the dark secondary colour (140 of 255, about 0.55) at about 0.47.
    bulletColor.setAlphaF(bulletColor.alphaF() * 0.85f);
    const QPixmap bullet = platform::SymbolIcons::image(QStringLiteral("circle.fill"), 6, bulletColor);
    for (std::size_t i = 0; i < section_.items.size(); ++i) {
        const ReleaseItem& item = section_.items[i];
        auto* itemBox = new QVBoxLayout();
        itemBox->setSpacing(6);

        auto* titleLine = new QHBoxLayout();
        titleLine->setSpacing(8);
        titleLine->addWidget(symbolLabel(bullet, 16, this), 0, Qt::AlignVCenter);
        auto* itemTitle = new ItemTitle(QString::fromStdString(item.titleValue.resolved()), this);
        itemTitle->setObjectName(QStringLiteral("itemTitle"));
        itemTitle->setWordWrap(true);
        itemTitle->setFont(systemFont(13, QFont::DemiBold));
        itemTitle->setTextFormat(Qt::PlainText);
        titleLine->addWidget(itemTitle, 1);
        if (item.media) {
            // Comes on top of the line's spacing of 8, so title and button stand 14 apart.
            titleLine->addSpacing(6);
            titleLine->addWidget(new WhatsNewMediaButton(*item.media, accent, this), 0, Qt::AlignTop);
        }
        itemBox->addLayout(titleLine);

        if (item.descriptionValue) {
            auto* block = new QVBoxLayout();
            // The left margin of 24 is the bullet's 16 plus the spacing of 8: the description
            // starts right below the item's title.
            block->setContentsMargins(24, 0, 4, 0);
            block->setSpacing(6);
            TightAttributedLabel::Style style;
            style.lineHeightMultiple = 1.35;
            style.baseFontSize = 12;
            style.fontWeight = QFont::Normal;
            style.textColor = textColor;
            style.linkColor = linkColor;
            // Bold runs stand out by the accent colour in the dark scheme; in the light one they
            // keep the text's colour.
            style.boldColor = scheme_ == platform::ColorScheme::dark ? accent : textColor;
            for (const QString& paragraph : paragraphs(item.descriptionValue->resolved())) {
                auto* label = new TightAttributedLabel(paragraph, style, this);
                label->setObjectName(QStringLiteral("itemParagraph"));
                block->addWidget(label);
            }
            itemBox->addLayout(block);
        }
        // A spacer adds no layout spacing of its own, so the gap is exactly this number, not 6
        // more.
        const int padding = itemBottomPadding(item, i + 1 == section_.items.size());
        if (padding > 0) itemBox->addSpacing(padding);
        list->addLayout(itemBox);
    }
    column->addLayout(list);
}

// A kind without a case of its own leaves the switch and shows the stored title, not localised.
QString ReleaseSectionView::displayTitle(const ReleaseSection& section) {
    switch (section.kind()) {
        case ReleaseSectionKind::newFeatures: return pavane::localizedQString("whatsnew_section_new");
        case ReleaseSectionKind::improvements: return pavane::localizedQString("whatsnew_section_improvements");
        case ReleaseSectionKind::fixes: return pavane::localizedQString("whatsnew_section_fixes");
        case ReleaseSectionKind::changes: return pavane::localizedQString("whatsnew_section_changes");
        case ReleaseSectionKind::removed: return pavane::localizedQString("whatsnew_section_removed");
        case ReleaseSectionKind::security: return pavane::localizedQString("whatsnew_section_security");
        case ReleaseSectionKind::performance: return pavane::localizedQString("whatsnew_section_performance");
        case ReleaseSectionKind::other: break;
    }
    return QString::fromStdString(section.title);
}

// Returns opaque colours for the named kinds; whatever leaves the switch gets the translucent
// secondary colour, whose alpha the bullets then reduce further.
QColor ReleaseSectionView::sectionColor(ReleaseSectionKind kind, platform::ColorScheme scheme) {
    const bool dark = scheme == platform::ColorScheme::dark;
    switch (kind) {
        case ReleaseSectionKind::newFeatures:
        case ReleaseSectionKind::security: return dark ? QColor(255, 214, 10) : rgb(0.72, 0.52, 0.04);
        case ReleaseSectionKind::improvements: return dark ? QColor(102, 212, 207) : rgb(0, 0.55, 0.45);
        case ReleaseSectionKind::fixes: return dark ? QColor(48, 209, 88) : rgb(0, 0.45, 0.15);
        case ReleaseSectionKind::changes: return dark ? QColor(255, 159, 10) : rgb(0.7, 0.38, 0);
        case ReleaseSectionKind::removed: return dark ? QColor(255, 69, 58) : rgb(0.7, 0.13, 0.13);
        case ReleaseSectionKind::performance: return dark ? QColor(100, 210, 255) : rgb(0, 0.42, 0.52);
        case ReleaseSectionKind::other: break;
    }
    // The platform's secondary label colour.
    return dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 128);
}

// Never returns an empty list: an empty description gives one empty paragraph. For "a\n\nb" the
// break is found at 1, "a" is taken, the search goes on at 3 and "b" is the rest. Four line breaks
// in a row give an empty paragraph between the two, and with three the second paragraph begins
// with a line break.
std::vector<QString> ReleaseSectionView::paragraphs(const std::string& description) {
    std::vector<QString> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t at = description.find("\n\n", start);
        parts.push_back(QString::fromStdString(description.substr(start, at == std::string::npos ? std::string::npos : at - start)));
        if (at == std::string::npos) break;
        // May equal the length when the text ends in a blank line; find and substr both accept
        // that, and the last paragraph is empty.
        start = at + 2;
    }
    return parts;
}

int ReleaseSectionView::itemBottomPadding(const ReleaseItem& item, bool isLast) {
    // The card's own bottom margin of 14 closes the last item.
    if (isLast) return 0;
    return item.descriptionValue ? 18 : 10;
}

QSize ReleaseSectionView::columnSizeHint(const QWidget& column) {
    const QLayout* layout = column.layout();
    // The qualified call skips the virtual sizeHint. Section and release views override it with
    // this function, so a virtual call would recurse without end.
    if (!layout) return column.QWidget::sizeHint();
    const QMargins margins = column.contentsMargins();
    // The layout's hint includes the layout's margins but not the widget's own, which are added
    // here.
    return layout->sizeHint() + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void ReleaseSectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 5 % veil of white or black over whatever lies behind, so the card needs no background
    // colour of its own.
    QColor fill = scheme_ == platform::ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
    fill.setAlphaF(0.05f);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 10, 10);
    painter.fillPath(path, fill);
}

}  // namespace lumbra
