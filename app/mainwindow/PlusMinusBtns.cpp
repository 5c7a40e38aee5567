/*
 * Builds a fixed-size pair of flat buttons around a thin divider, joined on one rounded
 * background. The buttons start without a parent and the row layout hands them to this widget.
 * Each click runs the callback moved into its connection.
 */
#include "app/mainwindow/PlusMinusBtns.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QPushButton>

namespace lumbra {

namespace {

QPushButton* pairButton(const QString& text, int pointSize) {
    auto* b = new QPushButton(text);
    b->setFixedSize(25, 20);
    b->setFlat(true);
    QFont f = b->font();
    f.setPointSize(pointSize);
    b->setFont(f);
    b->setStyleSheet(QStringLiteral("QPushButton { background: palette(button); border: none; padding-bottom: 1px; }"
                                    "QPushButton:pressed { background: palette(mid); }"));
    return b;
}

}  // namespace

PlusMinusBtns::PlusMinusBtns(std::function<void()> actionPlus, std::function<void()> actionMinus, QWidget* parent)
    : QWidget(parent), plus_(pairButton(QStringLiteral("+"), 16)), minus_(pairButton(QString::fromUtf8("\u2014"), 13)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(plus_);
    auto* divider = new QFrame;
    divider->setFixedSize(1, 12);
    divider->setStyleSheet(QStringLiteral("background: palette(mid);"));
    row->addWidget(divider, 0, Qt::AlignVCenter);
    row->addWidget(minus_);
    setObjectName(QStringLiteral("plusMinusBtns"));
    setAttribute(Qt::WA_StyledBackground);
    // The object-name selector keeps the rounded background on the pair itself, so the child
    // buttons and divider don't inherit it.
    setStyleSheet(QStringLiteral("QWidget#plusMinusBtns { background: palette(button); border-radius: 4px; }"));
    // An empty callback is allowed: calling an empty std::function would throw, so it is tested
    // first.
    connect(plus_, &QPushButton::clicked, this, [a = std::move(actionPlus)] {
        if (a) a();
    });
    connect(minus_, &QPushButton::clicked, this, [a = std::move(actionMinus)] {
        if (a) a();
    });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

}  // namespace lumbra
