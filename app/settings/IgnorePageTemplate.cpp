/*
 * Stacks a hint, a framed list and a button row into one page, and shortens paths under the home
 * folder for display. The frame works in two parts: painting draws the rounded background and
 * border, while a mask renewed at each resize cuts off the list's square corners.
 */
#include "app/settings/IgnorePageTemplate.h"

#include "app/settings/SettingsLayout.h"

#include "Divodizara/core/ExecutionContext.h"
#include "Pavane/controls/views/Space.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// The list's area: its child clipped to a rounded rectangle, the separator-coloured border drawn
// inside the edge so the whole line shows.
class RoundedListArea : public QWidget {
public:
    explicit RoundedListArea(QWidget* list) {
        auto* layout = new QVBoxLayout(this);
        // Keeps the list off the border line, which is 1 wide and painted by the parent beneath
        // it.
        layout->setContentsMargins(1, 1, 1, 1);
        layout->addWidget(list);
        list->setStyleSheet(QStringLiteral("QListView { border: none; background: transparent; }"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        // A pen 1 wide is centred on its path, so the path is moved in by half: at width 100 it
        // runs from 0.5 to 99.5 and the line stays inside.
        shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
        p.fillPath(shape, palette().color(QPalette::Base));
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.drawPath(shape);
    }
    void resizeEvent(QResizeEvent*) override {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }
};

}  // namespace

std::string abbreviateHomePath(std::string_view path, std::string_view home) {
    if (path == home) return "~";
    // With home "/home/user", "/home/user/docs" has '/' at index 10 and becomes "~/docs", while
    // "/home/user2" has '2' there. The size test keeps that index in range, and an empty home is
    // excluded because every path starts with it.
    if (!home.empty() && path.size() > home.size() && path.starts_with(home) && path[home.size()] == '/')
        return "~" + std::string(path.substr(home.size()));
    return std::string(path);
}

std::string abbreviateHomePath(std::string_view path) { return abbreviateHomePath(path, divodizara::userHomePath()); }

IgnorePageTemplate::IgnorePageTemplate(const QString& headerHint, QWidget* list, QWidget* buttons, QWidget* parent)
    : QWidget(parent) {
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    QLabel* hint = settingsui::plainText(headerHint, true);
    hint->setFont(settingsui::calloutFont());
    hint->setWordWrap(true);
    // Room for two lines plus the top margin of 3 set below: a line spacing of 16 gives 35.
    hint->setMaximumHeight(QFontMetrics(hint->font()).lineSpacing() * 2 + 3);
    hint->setContentsMargins(0, 3, 0, 0);
    v->addWidget(hint);
    v->addWidget(new pavane::Space(15, pavane::SpaceDirection::both));
    v->addWidget(new RoundedListArea(list), 1);
    v->addWidget(new pavane::Space(10, pavane::SpaceDirection::both));
    auto* row = new QWidget;
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 4);
    rowLayout->addWidget(buttons);
    v->addWidget(row);
}

}  // namespace lumbra
