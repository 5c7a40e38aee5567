#include "platform/ui/StatusItem.h"

#include "platform/ui/Menu.h"
#include "platform/ui/SymbolIcons.h"

#include <QImageReader>
#include <QSystemTrayIcon>

namespace platform {

namespace {
std::optional<std::chrono::steady_clock::time_point> g_lastLeftClick;  // main thread
// Shown when the application gave no usable icon, so the tray still has something to click.
QIcon fallbackIcon() { return SymbolIcons::icon(QStringLiteral("clock.arrow.circlepath"), QColor(Qt::gray), 22); }
}  // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent), tray_(new QSystemTrayIcon(this)) {
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Trigger is the primary (left) click. A double click has already delivered its first
        // click as a Trigger; middle clicks and the context request (the menu opens by itself)
        // need nothing here.
        if (reason != QSystemTrayIcon::Trigger) return;
        g_lastLeftClick = std::chrono::steady_clock::now();
        if (leftClick_) leftClick_();
    });
}

std::optional<std::chrono::steady_clock::time_point> StatusItem::lastLeftClick() { return g_lastLeftClick; }

StatusItem::~StatusItem() {
    tray_->hide();
    tray_->setContextMenu(nullptr);
    delete menu_;
}

bool StatusItem::isSystemTrayAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void StatusItem::setIcon(const QIcon& icon) {
    hasOwnIcon_ = !icon.isNull();
    tray_->setIcon(hasOwnIcon_ ? icon : fallbackIcon());
}

bool StatusItem::setIconFromFile(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        setIcon(QIcon());
        return false;
    }
    setIcon(QIcon(QPixmap::fromImage(image)));
    return true;
}

QIcon StatusItem::icon() const { return hasOwnIcon_ ? tray_->icon() : QIcon(); }

void StatusItem::setToolTip(const QString& toolTip) { tray_->setToolTip(toolTip); }

QString StatusItem::toolTip() const { return tray_->toolTip(); }

void StatusItem::setMenuBuilder(std::function<void(Menu&)> builder) {
    buildMenu_ = std::move(builder);
    if (!buildMenu_) {
        tray_->setContextMenu(nullptr);
        delete menu_;
        menu_ = nullptr;
        return;
    }
    if (!menu_) {
        menu_ = new Menu();
        // Filled right before it shows, for the tray's own popup as for a D-Bus tray host.
        connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(true); });
        tray_->setContextMenu(menu_);
    }
    // Filled now too, for a tray host that reads the menu without announcing that it opens it; its
    // symbols wait for the menu to open, so the start of the application draws none of them.
    rebuildMenu(false);
}

void StatusItem::rebuildMenu(bool opening) {
    if (!menu_ || !buildMenu_) return;
    menu_->removeAllItems();
    menu_->setDrawsSymbolsOnShow(!opening);
    buildMenu_(*menu_);
}

void StatusItem::show() {
    if (tray_->icon().isNull()) tray_->setIcon(fallbackIcon());
    tray_->show();
}

void StatusItem::hide() { tray_->hide(); }

bool StatusItem::isVisible() const { return tray_->isVisible(); }

QRect StatusItem::geometry() const { return tray_->geometry(); }

}  // namespace platform
