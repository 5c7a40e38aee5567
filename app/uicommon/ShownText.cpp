#include "app/uicommon/ShownText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QToolBar>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace lumbra {

namespace {

std::string describe(const QWidget* w, const QString& text, const QString& what) {
    return (QString::fromLatin1(w->metaObject()->className()) + " \"" + text + "\": " + what).toStdString();
}

QString sizeText(QSize s) { return QStringLiteral("%1x%2").arg(s.width()).arg(s.height()); }

}  // namespace

QRect visibleRoom(const QWidget* widget) {
    QRect room = widget->rect();
    const QWidget* window = widget->window();
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    // What a scroll area's viewport does not show is in reach by scrolling, in the directions the
    // area scrolls: from there on up, nothing cuts in those directions.
    bool scrollsAcross = false, scrollsDown = false;
    for (const QWidget* w = widget; w && !w->isWindow();) {
        const QWidget* parent = w->parentWidget();
        if (!parent) break;
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent) {
            scrollsAcross = scrollsAcross || area->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
            scrollsDown = scrollsDown || area->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff;
        }
        QRect shown(parent->mapTo(window, QPoint(0, 0)) - origin, parent->size());
        if (scrollsAcross) shown.setLeft(room.left()), shown.setRight(room.right());
        if (scrollsDown) shown.setTop(room.top()), shown.setBottom(room.bottom());
        room &= shown;
        w = parent;
    }
    return room;
}

std::vector<std::string> textsCutShort(QWidget* root) {
    std::vector<std::string> cut;
    auto check = [&](QWidget* w, const QString& text, QSize needed) {
        const QRect room = visibleRoom(w);
        if (needed.width() > room.width() || needed.height() > room.height())
            cut.push_back(describe(w, text, "needs " + sizeText(needed) + ", shown in " + sizeText(room.size())));
    };
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->window() != root->window()) continue;
        if (const QVariant painted = w->property("shownText"); painted.isValid()) {
            // A widget that paints its text itself names it; its size hint is the room it needs.
            if (const QString text = painted.toString(); !text.trimmed().isEmpty()) check(w, text, w->sizeHint());
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            const QString text = label->text();
            if (text.trimmed().isEmpty()) continue;
            if (label->wordWrap()) {
                // Across: the longest word, the least a wrapping label asks; down: its lines at the
                // width it has.
                if (label->minimumSizeHint().width() > label->width())
                    cut.push_back(describe(label, text, "a word wider than the label's " + QString::number(label->width())));
                check(label, text, QSize(label->width(), label->heightForWidth(label->width())));
            } else {
                check(label, text, label->sizeHint());
            }
        } else if (auto* push = qobject_cast<QPushButton*>(w)) {
            // A push button's size hint adds the style's least size; what must fit is its text
            // (and icon) inside the frame: its advance across, its ink down.
            if (push->text().trimmed().isEmpty()) continue;
            const QFontMetrics metrics = push->fontMetrics();
            const int icon = push->icon().isNull() ? 0 : push->iconSize().width() + 4;
            check(push, push->text(),
                  QSize(metrics.horizontalAdvance(push->text()) + icon, metrics.tightBoundingRect(push->text()).height()));
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().trimmed().isEmpty() || qobject_cast<QTabBar*>(w->parentWidget())) continue;
            check(button, button->text(), button->sizeHint());
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            check(combo, combo->currentText(), combo->sizeHint());
        } else if (w->hasHeightForWidth() && !w->layout()) {
            // A text widget of its own that wraps (a markdown label): its lines at its width.
            const QString text = w->accessibleName().isEmpty() ? QString::fromLatin1("…") : w->accessibleName();
            check(w, text, QSize(w->width(), w->heightForWidth(w->width())));
        }
    }
    return cut;
}

std::vector<std::string> toolbarItemsOutOfReach(QToolBar* bar) {
    std::vector<std::string> out;
    for (QAction* action : bar->actions()) {
        if (action->text().isEmpty() || !action->isVisible()) continue;
        QWidget* item = bar->widgetForAction(action);
        if (!item || !item->isVisible() || !visibleRoom(item).contains(item->rect()))
            out.push_back(action->text().toStdString());
    }
    return out;
}

}  // namespace lumbra
