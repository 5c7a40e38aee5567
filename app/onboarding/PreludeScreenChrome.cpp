#include "app/onboarding/PreludeScreenChrome.h"

#include "app/mainwindow/Oru.h"
#include "app/onboarding/PreludeColorsModel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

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

// The title: one line that shrinks to fit; what is still too long at the smallest size goes on in
// more lines at that size, broken between words, so no language's title is cut.
class PreludeTitle : public QWidget {
public:
    PreludeTitle(QString title, QString colored, QWidget* parent)
        : QWidget(parent), title_(std::move(title)), colored_(std::move(colored)) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setAccessibleName(title_);
        // Painted here: the text check reads the text and the room it needs from the widget.
        setProperty("shownText", title_);
    }

    double pointSize() const { return pointSizeAt(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override {
        const double size = pointSizeAt(w);
        return static_cast<int>(std::ceil(QFontMetricsF(titleFont(size)).height() * lines(w, size).size()));
    }
    QSize sizeHint() const override {
        // Across, the widest word at the smallest size (less cannot hold it); down, its lines.
        const QFontMetricsF metrics(titleFont(titleSize * minimumScale));
        double widest = 0;
        for (const auto& word : title_.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            widest = std::max(widest, metrics.horizontalAdvance(word));
        return {static_cast<int>(std::ceil(widest)), heightForWidth(width())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const double size = pointSize();
        const QFont font = titleFont(size);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const bool light = Oru::isLightAppearance();
        const auto runs = PreludeScreenChrome::titleRuns(title_, colored_);
        // Where the accent part lies in the title, so each line colours its share of it.
        const qsizetype accentFrom = runs.before.size();
        const qsizetype accentTo = accentFrom + runs.colored.size();
        const auto lineSpans = lines(width(), size);
        const double lineHeight = metrics.height();
        double top = (height() - lineHeight * lineSpans.size()) / 2;
        for (const auto& [from, to] : lineSpans) {
            const double total = metrics.horizontalAdvance(title_.mid(from, to - from));
            double x = (width() - total) / 2;
            const double baseline = top + metrics.ascent();
            const qsizetype cuts[] = {from, std::clamp(accentFrom, from, to), std::clamp(accentTo, from, to), to};
            for (int part = 0; part < 3; ++part) {
                const QString text = title_.mid(cuts[part], cuts[part + 1] - cuts[part]);
                if (text.isEmpty()) continue;
                painter.setPen(part == 1 ? Oru::accentColor() : PreludeScreenChrome::titleColor(light));
                painter.drawText(QPointF(x, baseline), text);
                x += metrics.horizontalAdvance(text);
            }
            top += lineHeight;
        }
    }

private:
    double pointSizeAt(int w) const {
        const double natural = QFontMetricsF(titleFont(titleSize)).horizontalAdvance(title_);
        if (natural <= w || natural <= 0) return titleSize;
        return titleSize * std::max(minimumScale, w / natural);
    }

    // The title's lines at width `w` and point size `size`, as [from, to) spans of the title: one
    // when it fits, else as many words on each line as fit (a word wider than the line has one of
    // its own).
    std::vector<std::pair<qsizetype, qsizetype>> lines(int w, double size) const {
        const QFontMetricsF metrics(titleFont(size));
        if (metrics.horizontalAdvance(title_) <= w) return {{0, title_.size()}};
        std::vector<std::pair<qsizetype, qsizetype>> spans;
        qsizetype lineFrom = -1;
        qsizetype lineTo = -1;
        qsizetype at = 0;
        while (at < title_.size()) {
            while (at < title_.size() && title_.at(at) == QLatin1Char(' ')) ++at;
            if (at >= title_.size()) break;
            qsizetype end = title_.indexOf(QLatin1Char(' '), at);
            if (end < 0) end = title_.size();
            if (lineFrom < 0) {
                lineFrom = at;
            } else if (metrics.horizontalAdvance(title_.mid(lineFrom, end - lineFrom)) > w) {
                spans.emplace_back(lineFrom, lineTo);
                lineFrom = at;
            }
            lineTo = end;
            at = end;
        }
        if (lineFrom >= 0) spans.emplace_back(lineFrom, lineTo);
        if (spans.empty()) spans.emplace_back(0, 0);
        return spans;
    }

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
