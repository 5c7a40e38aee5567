/*
 * Lays out the onboarding card's navigation buttons and forwards their activation to callbacks
 * kept in model_. The constructor builds the buttons, shortcuts and page dots once, with handlers
 * that look up model_ at the moment of the click. setModel() can therefore swap pages by changing
 * texts, visibility and enabled states, without reconnecting anything. Keyboard shortcuts go
 * through the buttons' click(), so key and mouse end in the same callback.
 */
#include "app/onboarding/PreludeActionRow.h"

#include "app/mainwindow/Oru.h"
#include "app/onboarding/PreludePageIndicator.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/Appearance.h"
#include "platform/ui/SymbolIcons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>

namespace lumbra {

namespace {

// The round back button: a chevron on a faint disc with a faint ring.
class BackButton : public QPushButton {
public:
    explicit BackButton(QWidget* parent) : QPushButton(parent) {
        setFixedSize(30, 30);
        setFlat(true);
        setCursor(Qt::ArrowCursor);
        // A mouse click leaves the focus with the page's control, while Tab still reaches the
        // button.
        setFocusPolicy(Qt::TabFocus);
        setAutoDefault(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor primary = Oru::isLightAppearance() ? QColor(Qt::black) : QColor(Qt::white);
        QColor disc = primary, ring = primary, glyph = primary;
        disc.setAlphaF(isDown() ? 0.12f : 0.06f);
        ring.setAlphaF(0.12f);
        glyph.setAlphaF(0.7f);
        // The half-pixel inset keeps the ring whole: in the 30 by 30 button the circle runs from
        // 0.5 to 29.5, and a pen 1 wide then covers exactly 0 to 30.
        const QRectF circle = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(circle);
        painter.setPen(QPen(ring, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        platform::SymbolIcons::paint(painter, QRectF(8, 8, 14, 14), QStringLiteral("chevron.left"), glyph);
    }
    // Limits clicks to the disc of radius 15 around (15, 15). A press at (2, 2) gives 169 + 169 =
    // 338, above 225, and misses; (15, 1) gives 196 and hits.
    bool hitButton(const QPoint& pos) const override {
        const QPointF c = QRectF(rect()).center();
        const double dx = pos.x() - c.x(), dy = pos.y() - c.y();
        return dx * dx + dy * dy <= 15.0 * 15.0;
    }
};

}  // namespace

PreludeActionRow::PreludeActionRow(QWidget* parent, platform::Appearance& appearance)
    : QWidget(parent), appearance_(appearance) {
    setObjectName(QStringLiteral("PreludeActionRow"));
    setFixedHeight(34);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);

    // The slot, not the button, is in the layout, so hiding the button leaves its place reserved.
    backSlot_ = new QWidget(this);
    backSlot_->setFixedSize(30, 30);
    back_ = new BackButton(backSlot_);
    back_->setObjectName(QStringLiteral("preludeBack"));
    connect(back_, &QPushButton::clicked, this, [this] {
        if (model_.onBack) model_.onBack();
    });
    row->addWidget(backSlot_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    secondary_ = new QPushButton(this);
    secondary_->setObjectName(QStringLiteral("preludeSecondary"));
    secondary_->setAutoDefault(false);
    secondary_->setMinimumHeight(28);
    connect(secondary_, &QPushButton::clicked, this, [this] {
        if (model_.onSecondary) model_.onSecondary();
    });
    row->addWidget(secondary_, 0, Qt::AlignVCenter);

    primary_ = new QPushButton(this);
    primary_->setObjectName(QStringLiteral("preludePrimary"));
    primary_->setDefault(true);
    primary_->setMinimumHeight(28);
    connect(primary_, &QPushButton::clicked, this, [this] {
        if (model_.onPrimary) model_.onPrimary();
    });
    row->addWidget(primary_, 0, Qt::AlignVCenter);

    // Return and Escape reach the row's buttons from anywhere in the card (no dialog here to route
    // them). A disabled shortcut lets its key through to the focused control (a recording
    // shortcut field takes Escape itself).
    auto bind = [this](int key, QPushButton* button) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, button, [button] {
            // click() does not check visibility, so without this test a key could trigger a hidden
            // button.
            if (button->isVisible() && button->isEnabled()) button->click();
        });
        return shortcut;
    };
    // Qt reports the main Return key and the keypad's Enter as different keys, so each needs its
    // own shortcut.
    returnKeys_[0] = bind(Qt::Key_Return, primary_);
    returnKeys_[1] = bind(Qt::Key_Enter, primary_);
    escapeKey_ = bind(Qt::Key_Escape, back_);

    // Kept out of the layout: resizeEvent() centres it on the row whatever the widths of the
    // buttons.
    indicator_ = new PreludePageIndicator(this);
}

void PreludeActionRow::setModel(Model model) {
    model_ = std::move(model);
    back_->setVisible(static_cast<bool>(model_.onBack));
    back_->setAccessibleName(pavane::localizedQString("prelude_a11y_back"));
    back_->setToolTip(back_->accessibleName());

    // Needs both a title and a callback; either one alone keeps the button hidden.
    const bool secondaryShown = model_.secondaryTitle && model_.onSecondary;
    secondary_->setVisible(secondaryShown);
    if (secondaryShown) {
        secondary_->setText(*model_.secondaryTitle);
        // An absent hint becomes an empty string, which clears the one left by the previous page.
        secondary_->setAccessibleDescription(model_.secondaryHint.value_or(QString()));
    }
    primary_->setText(model_.primaryTitle);
    primary_->setEnabled(model_.primaryEnabled);
    for (QShortcut* key : returnKeys_) key->setEnabled(model_.primaryEnabled);
    // cancelKeyEnabled affects the key alone: with onBack set and the flag false, the back button
    // stays visible and clickable.
    escapeKey_->setEnabled(model_.onBack && model_.cancelKeyEnabled);
    indicator_->setPages(model_.pageCount, model_.currentIndex, appearance_.reduceMotion());
    // The new page count may change the dots' size hint while the row keeps its size, so they are
    // placed again here. The null event tells resizeEvent() to skip the base class.
    resizeEvent(nullptr);
}

void PreludeActionRow::resizeEvent(QResizeEvent* event) {
    if (event) QWidget::resizeEvent(event);
    const QSize hint = indicator_->sizeHint();
    indicator_->setGeometry((width() - hint.width()) / 2, (height() - hint.height()) / 2, hint.width(), hint.height());
    indicator_->raise();
}

}  // namespace lumbra
