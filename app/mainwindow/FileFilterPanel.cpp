/*
 * Turns clicks on a row of kind buttons into writes to the model, and shows the model's state on
 * those buttons. A click sets only fileFilterMode; the publishers of the mode and of the time
 * scope then queue a refresh() on the main queue, which retitles the all-recents button, sets the
 * selections and redraws the chevron. retitle() handles the names that depend on the language and
 * ends in refresh(). The refreshing_ flag keeps selections made by refresh() from being taken for
 * a user's choice.
 */
#include "app/mainwindow/FileFilterPanel.h"

#include "app/mainwindow/FilterButton.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/RecentsScopeMenu.h"
#include "app/mainwindow/WrappingRow.h"
#include "app/uicommon/AppLanguage.h"
#include "app/viewmodel/RecentsModel.h"

#include "Pavane/foundation/Localization.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/SymbolIcons.h"

#include <QEvent>
#include <QMenu>
#include <QToolButton>

namespace lumbra {

namespace {
QString keyText(FileFilterMode mode) {
    // The raw value doubles as the localization key.
    const auto raw = rawValue(mode);
    return pavane::localizedQString(raw);
}
}  // namespace

FileFilterPanel::FileFilterPanel(RecentsModel& model, Config& config, QWidget* parent)
    : QWidget(parent), model_(model), config_(config) {
    setObjectName(QStringLiteral("FileFilterPanel"));
    // The two groups stand 12 apart, the second under the first when the bar is too narrow.
    auto* row = new WrappingRow(this, 12, 4);

    auto* first = new FilterButtonGroup(this);
    first->setObjectName(QStringLiteral("allRecentsGroup"));
    auto* all = new FilterButton(QString(), QStringLiteral("clock.fill"), first);
    all->setObjectName(QString::fromUtf8(rawValue(FileFilterMode::allRecents).data()));
    buttons_[FileFilterMode::allRecents] = all;
    first->addButton(all);
    chevron_ = new QToolButton(first);
    chevron_->setObjectName(QStringLiteral("scopeChevron"));
    chevron_->setAutoRaise(true);
    chevron_->setFixedSize(16, 18);
    chevron_->setFocusPolicy(Qt::NoFocus);
    chevron_->setPopupMode(QToolButton::InstantPopup);
    chevron_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                           "QToolButton::menu-indicator{image:none;width:0;}"));
    first->addButton(chevron_);
    first->setContextMenuPolicy(Qt::CustomContextMenu);
    // The position arrives in the group's coordinates, while popup() wants global ones.
    connect(first, &QWidget::customContextMenuRequested, this,
            [this, first](const QPoint& at) { scopeMenu()->popup(first->mapToGlobal(at)); });
    // A secondary click on the button itself reaches the group's context menu too.
    all->setContextMenuPolicy(Qt::NoContextMenu);
    chevron_->setContextMenuPolicy(Qt::NoContextMenu);
    row->addWidget(first);

    auto* second = new FilterButtonGroup(this);
    for (auto mode : allFileFilterModes) {
        // This kind already has its button in the first group.
        if (mode == FileFilterMode::allRecents) continue;
        auto* b = new FilterButton(QString(), QString(), second);
        b->setObjectName(QString::fromUtf8(rawValue(mode).data()));
        buttons_[mode] = b;
        second->addButton(b);
    }
    row->addWidget(second);

    for (auto& [mode, b] : buttons_) {
        connect(b, &QAbstractButton::clicked, this, [this, mode = mode] { model_.fileFilterMode.set(mode); });
        // Assistive technologies toggle the button instead of clicking it: selecting one chooses
        // its kind, unselecting the selected one is undone.
        connect(b, &QAbstractButton::toggled, this, [this, mode = mode](bool on) {
            // refresh() itself causes toggled: when the kind changes, it unchecks the old button.
            // Without this test that signal would start another refresh() inside the running one.
            if (refreshing_) return;
            if (on)
                model_.fileFilterMode.set(mode);
            else
                refresh();
        });
    }

    menu_ = new QMenu(this);
    // Filled at each opening, so the entries reflect the model at that moment.
    connect(menu_, &QMenu::aboutToShow, this, [this] { RecentsScopeMenu::fill(*menu_, model_, config_); });
    chevron_->setMenu(menu_);

    // Needs the buttons and the chevron in place, as retitle() and the refresh() it calls use
    // them.
    retitle();
    observesAppLanguage(this, [this] { retitle(); });
    // Published values are announced before they are stored: redraw on the next turn.
    auto later = [this] {
        // The queued block can run after the panel is deleted; the QPointer is null then and the
        // block does nothing.
        platform::DispatchQueue::main()->async([self = QPointer<FileFilterPanel>(this)] {
            if (self) self->refresh();
        });
    };
    bag_.insert(model_.fileFilterMode.publisher().sink([later](const FileFilterMode&) { later(); }));
    bag_.insert(model_.recentsTimeScope.publisher().sink([later](const RecentsTimeScope&) { later(); }));
    connect(&oruColors(), &Oru::changed, this, [this] { refresh(); });
}

// Filling here gives the caller current actions even if the menu is never opened; opening it fills
// it once more through aboutToShow.
QMenu* FileFilterPanel::scopeMenu() {
    RecentsScopeMenu::fill(*menu_, model_, config_);
    return menu_;
}

void FileFilterPanel::retitle() {
    // The all-recents button is left out because its title depends on the time scope, which
    // refresh() reads.
    for (auto& [mode, b] : buttons_)
        if (mode != FileFilterMode::allRecents) b->setTitle(keyText(mode));
    chevron_->setAccessibleName(pavane::localizedQString("main_window_time_scope"));
    refresh();
}

void FileFilterPanel::refresh() {
    const auto mode = model_.fileFilterMode.get();
    // The former value is saved and put back, rather than reset to false, so a refresh() nested in
    // another leaves the outer one's guard up.
    const bool wasRefreshing = std::exchange(refreshing_, true);
    buttons_[FileFilterMode::allRecents]->setTitle(RecentsScopeMenu::shortTitle(model_.recentsTimeScope.get()));
    for (auto& [m, b] : buttons_) b->setSelected(m == mode);
    refreshing_ = wasRefreshing;
    QColor glyph = palette().color(QPalette::WindowText);
    // The same weights as FilterButton gives its text: full colour when selected, 55% otherwise,
    // so the chevron matches the button beside it.
    if (mode != FileFilterMode::allRecents) glyph.setAlphaF(0.55f);
    chevron_->setIcon(platform::SymbolIcons::icon(QStringLiteral("chevron.down"), glyph, 9));
    chevron_->setIconSize(QSize(9, 9));
}

void FileFilterPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A theme set on the panel reaches this view as a palette change: the glyphs follow it.
    if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace lumbra
