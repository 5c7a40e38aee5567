#include "app/onboarding/PreludeScreenChrome.h"

#include "app/mainwindow/Oru.h"
#include "app/onboarding/PreludeColorsModel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace lumbra {

namespace {

constexpr double titleSize = 28;
constexpr double minimumScale = 0.75;

QFont titleFont(double pointSize) {
    QFont font;
    font.setPointSizeF(pointSize);
    font.setWeight(QFont::DemiBold);
    return font;
}

// The one-line title: shrinks to fit, then elides.
class PreludeTitle : public QWidget {
public:
    PreludeTitle(QString title, QString colored, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), colored_(std::move(colored)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(titleFont(titleSize)).height())));
        setAccessibleName(title_);
    }

    double pointSize() const {
        const double natural = QFontMetricsF(titleFont(titleSize)).horizontalAdvance(title_);
        if (natural <= width() || natural <= 0) return titleSize;
        return titleSize * std::max(minimumScale, width() / natural);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFont font = titleFont(pointSize());
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const bool light = Oru::isLightAppearance();
        const auto runs = PreludeScreenChrome::titleRuns(title_, colored_);
        const double total = metrics.horizontalAdvance(title_);
        if (total > width()) {
            // Still too long at the smallest size: one colour, cut with an ellipsis.
            painter.setPen(PreludeScreenChrome::titleColor(light));
            painter.drawText(rect(), Qt::AlignCenter, metrics.elidedText(title_, Qt::ElideRight, width()));
            return;
        }
        double x = (width() - total) / 2;
        const double baseline = (height() - metrics.height()) / 2 + metrics.ascent();
        const std::pair<QString, QColor> parts[] = {{runs.before, PreludeScreenChrome::titleColor(light)},
                                                    {runs.colored, Oru::accentColor()},
                                                    {runs.after, PreludeScreenChrome::titleColor(light)}};
        for (const auto& [text, color] : parts) {
            if (text.isEmpty()) continue;
            painter.setPen(color);
            painter.drawText(QPointF(x, baseline), text);
            x += metrics.horizontalAdvance(text);
        }
    }

private:
    QString title_;
    QString colored_;
};

}  // namespace

PreludeScreenChrome::TitleRuns PreludeScreenChrome::titleRuns(const QString& title, const QString& colored) {
    if (colored.isEmpty()) return {title, {}, {}};
    const qsizetype at = title.indexOf(colored, 0, Qt::CaseSensitive);
    if (at < 0) return {title, {}, {}};
    return {title.left(at), colored, title.mid(at + colored.size())};
}

QColor PreludeScreenChrome::titleColor(bool light) {
    return light ? Oru::rgb256(66, 63, 66) : Oru::rgb256(248, 248, 242);
}

QColor PreludeScreenChrome::pageTextColor(bool light) { return light ? Oru::rgb256(66, 63, 66) : QColor(Qt::white); }

PreludeScreenChrome::PreludeScreenChrome(QString title, QString titleColored, int topPadding, int contentSpacing,
                                         QWidget* subtitle, QWidget* content, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), titleColored_(std::move(titleColored)),
      colors_(new PreludeColorsModel(this)), subtitle_(subtitle), content_(content) {
    setObjectName(QStringLiteral("PreludeScreenChrome"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, topPadding, 32, 16);
    column->setSpacing(contentSpacing);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("preludeHeader"));
    auto* headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(14);
    titleLabel_ = new PreludeTitle(title_, titleColored_, header);
    headerColumn->addWidget(titleLabel_);
    if (subtitle_) {
        subtitle_->setParent(header);
        subtitle_->setMaximumWidth(660);
        // Centred by stretches, not by an alignment flag: an aligned word-wrapping label is given
        // its one-line width and its text is cut.
        auto* centred = new QHBoxLayout();
        centred->addStretch(1);
        centred->addWidget(subtitle_, 100);
        centred->addStretch(1);
        headerColumn->addLayout(centred);
    }
    header->setAccessibleName(title_);
    column->addWidget(header);
    if (content_) {
        content_->setParent(this);
        column->addWidget(content_, 1);
    } else {
        column->addStretch(1);
    }
    connect(colors_, &PreludeColorsModel::changed, this, [this] {
        update();
        titleLabel_->update();
    });
}

double PreludeScreenChrome::titlePointSize() const { return static_cast<const PreludeTitle*>(titleLabel_)->pointSize(); }

}  // namespace lumbra
