/*
 * Builds a settings page from two rows of picture tiles and one switch, and keeps the tile
 * outlines in step with the config. A tile click hands the choice to the services, has the notice
 * commit the config, then calls showChoices, which reads both config values again and marks the
 * tiles. Config changes from elsewhere reach the same method through subscriptions, queued on the
 * main dispatch queue. A tile never alters its own chosen state, so the config alone decides it.
 * The switch takes another path: it is read from the defaults store at construction and written
 * back when toggled.
 */
#include "app/settings/AppearanceTab.h"

#include "app/base/ThemeViewModel.h"
#include "app/settings/SettingsLayout.h"
#include "app/base/SettingsNotice.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/controls/views/Space.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/SwitchControl.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QIcon>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// Shared by sizeHint, cardRect and paintEvent, so the space reserved and the picture drawn stay
// the same size.
constexpr QSize tilePicture(71, 45);

const char* caseName(Appearance appearance) {
    switch (appearance) {
        case Appearance::dark: return "dark";
        case Appearance::light: return "light";
        case Appearance::system: return "system";
    }
    // Reached only by a value outside the three cases; without it such a value would run off the
    // end of the function.
    return "system";
}

// A row of tiles: its label at the top, then a flexible gap that never closes (the tiles follow).
// Short of room the label wraps, as the tiles keep their size: in no language does a long label
// run into the first card.
QHBoxLayout* rowStartingWith(QLabel* label) {
    auto* row = new QHBoxLayout;
    label->setWordWrap(true);
    row->addWidget(label, 0, Qt::AlignTop);
    row->addWidget(pavane::Space::flexible(8, std::nullopt, pavane::SpaceDirection::h));
    return row;
}

}  // namespace

// ---- ChooseItem

ChooseItem::ChooseItem(const QString& name, const QString& text, bool isChoosen, std::function<void()> onClick, QWidget* parent)
    : QWidget(parent), name_(name), text_(text), choosen_(isChoosen), onClick_(std::move(onClick)) {
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    // The text is painted by hand, with no child label, so assistive tools learn the tile's name
    // from here.
    setAccessibleName(text);
    QFont f = font();
    // One point smaller than the inherited font but at least 7: 9 becomes 8, 7.5 becomes 7. A font
    // sized in pixels reports -1 and so also gets 7.
    f.setPointSizeF(std::max(7.0, f.pointSizeF() - 1));
    setFont(f);
}

QPixmap ChooseItem::picture(const QString& name, const QSize& size) {
    auto path = platform::Bundle::main().path(name.toStdString(), "svg");
    if (!path) return {};
    // The SVG icon engine draws it at the scale asked for.
    return QIcon(QString::fromStdString(*path)).pixmap(size, 2.0);
}

QSize ChooseItem::sizeHint() const {
    const QFontMetrics fm(font());
    // The height is 2 above the card, 45 for it, a gap of 6, the text line and 2 spare. Text 100
    // wide gives a width of 104, text 40 wide gives 75; the extra 4 leaves room beside the card
    // for the outline.
    return {std::max(tilePicture.width() + 4, fm.horizontalAdvance(text_) + 4), tilePicture.height() + 10 + fm.height()};
}

// Only stores and repaints, without running onClick_, so showChoices can call it from inside a
// click without starting another one.
void ChooseItem::setChoosen(bool choosen) {
    choosen_ = choosen;
    update();
}

// Centred across, 2 from the top: in a tile 81 wide the card starts at x = 5.
QRectF ChooseItem::cardRect() const { return {QPointF((width() - tilePicture.width()) / 2.0, 2), QSizeF(tilePicture)}; }

void ChooseItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(hovering_ ? 1.0 : 0.9);
    const QRectF pic = cardRect();
    QPainterPath shape;
    shape.addRoundedRect(pic, 6, 6);
    p.fillPath(shape.translated(0, 0.5), QColor(0, 0, 0, 84));
    p.save();
    // Rounds the picture's square corners to the card's shape.
    p.setClipPath(shape);
    p.drawPixmap(pic.toRect(), picture(name_, tilePicture));
    // The clip has to go before the outline is drawn: the pen is centred on the path, and its
    // outer half would be cut off.
    p.restore();
    if (choosen_) {
        p.setPen(QPen(palette().color(QPalette::Highlight), 2));
        p.drawPath(shape);
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRectF(0, pic.bottom() + 6, width(), height() - pic.bottom() - 6), Qt::AlignHCenter | Qt::AlignTop, text_);
}

void ChooseItem::mouseReleaseEvent(QMouseEvent* event) {
    // The release must land inside the tile, so dragging off before letting go cancels the click.
    // An empty onClick_ is skipped, as calling it would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

void ChooseItem::enterEvent(QEnterEvent*) {
    hovering_ = true;
    update();
}

void ChooseItem::leaveEvent(QEvent*) {
    hovering_ = false;
    update();
}

// ---- AppearanceTab

bool AppearanceTab::storedReduceTransparency(platform::UserDefaults& defaults) {
    auto stored = defaults.objectForKey("reduceTransparency");
    if (!stored) return true;
    if (auto flag = stored->getIf<bool>()) return *flag;
    return true;
}

AppearanceTab::AppearanceTab(Config& config, QWidget* parent) : AppearanceTab(config, SettingsServices{}, parent) {}

AppearanceTab::AppearanceTab(Config& config, SettingsServices services, QWidget* parent)
    : QWidget(parent), config_(config), services_(std::move(services)) {
    using pavane::Space;
    using pavane::SpaceDirection;
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(21, 20, 21, 20);
    QVBoxLayout* box = nullptr;
    QFrame* group = settingsui::groupBox(box);
    box->addWidget(new Space(15, SpaceDirection::both));

    themeLabel_ = settingsui::plainText(pavane::localizedQString("settings_general_theme") + ":");
    auto* themeRow = rowStartingWith(themeLabel_);
    // The order must match the themes array in showChoices, which pairs tiles with values by
    // index.
    const std::tuple<Appearance, const char*, const char*> themes[] = {
        {Appearance::dark, "AppearanceDark", "settings_general_theme_dark"},
        {Appearance::light, "AppearanceLight", "settings_general_theme_light"},
        {Appearance::system, "AppearanceSystem", "settings_general_theme_system"},
    };
    for (const auto& [appearance, picture, label] : themes) {
        // Tiles start unchosen; showChoices marks the right one before the constructor ends. The
        // value is copied into the closure because the loop's binding is a reference.
        auto* tile = new ChooseItem(picture, pavane::localizedQString(label), false, [this, appearance = appearance] {
            services_.themeRef().apply(appearance);
            services_.noticeRef().commit(config_);
            divodizara::BasicLogger::log("ChooseAppearance", std::string("appearance: ") + caseName(appearance), false);
            showChoices();
        });
        themeTiles_.push_back(tile);
        themeRow->addWidget(tile, 0, Qt::AlignTop);
        themeRow->addSpacing(10);
    }
    box->addLayout(themeRow);
    box->addWidget(new Space(25, SpaceDirection::both));
    box->addWidget(settingsui::divider());
    box->addWidget(new Space(15, SpaceDirection::both));

    iconLocationLabel_ = settingsui::text("settings_general_icon_location");
    auto* iconRow = rowStartingWith(iconLocationLabel_);
    // Same rule as for the themes: keep this order equal to the places array in showChoices.
    const std::tuple<AppIconLocation, const char*, const char*> places[] = {
        {AppIconLocation::tray, "AppIconLocationTray", "settings_general_icon_location_menubar"},
        {AppIconLocation::dock, "AppIconLocationDock", "settings_general_icon_location_dock"},
        {AppIconLocation::trayAndDock, "AppIconLocationDockAndTray", "settings_general_icon_location_both"},
    };
    for (const auto& [location, picture, label] : places) {
        auto* tile = new ChooseItem(picture, pavane::localizedQString(label), false, [this, location = location] {
            services_.applyIconLocation(location);
            services_.noticeRef().commit(config_);
            showChoices();
        });
        iconTiles_.push_back(tile);
        iconRow->addWidget(tile, 0, Qt::AlignTop);
        iconRow->addSpacing(10);
    }
    box->addLayout(iconRow);
    box->addWidget(new Space(25, SpaceDirection::both));
    box->addWidget(settingsui::divider());
    box->addWidget(new Space(15, SpaceDirection::both));

    auto* transparencyRow = new QHBoxLayout;
    transparencyRow->addWidget(
        settingsui::titleBlock("settings_general_reduce_transparency_title", "settings_general_reduce_transparency_subtitle"), 1);
    transparency_ = new platform::SwitchControl;
    // Set before the connection is made, so showing the stored value neither writes the key nor
    // commits the config. An absent key stays absent until the user toggles the switch.
    transparency_->setChecked(storedReduceTransparency(services_.defaultsRef()));
    transparency_->setAccessibleName(pavane::localizedQString("settings_general_reduce_transparency_title"));
    connect(transparency_, &QAbstractButton::toggled, this, [this](bool on) {
        // Only the user's own choice: the desktop's option (high contrast) is the desktop's, and the
        // translucent windows follow this key themselves.
        services_.defaultsRef().set(on, "reduceTransparency");
        services_.noticeRef().commit(config_);
    });
    transparencyRow->addWidget(transparency_, 0, Qt::AlignVCenter);
    box->addLayout(transparencyRow);
    box->addWidget(new Space(25, SpaceDirection::both));
    // Puts the group under this tab's layout, which makes the tab its parent, so Qt deletes it
    // along with the tab.
    page->addWidget(group);
    page->addStretch();

    showChoices();
    // A value stored by any other writer moves the outline at once.
    QPointer<AppearanceTab> self(this);
    // The queued block may run after the tab is gone, hence the QPointer check. It ignores the
    // delivered value, as showChoices reads the config when it runs.
    auto refresh = [self](const auto&) {
        platform::DispatchQueue::main()->async([self] {
            if (self) self->showChoices();
        });
    };
    // The first value is dropped because the direct showChoices call has already drawn the current
    // state. watch_ holds the subscriptions as long as the tab lives.
    watch_.push_back(config_.appearance.publisher().dropFirst().sink(refresh));
    watch_.push_back(config_.appIconLocation.publisher().dropFirst().sink(refresh));
}

// Compares each tile's value, found by index, with the config: light gives false, true, false. The
// loops run to the tile count, so a tile added to a row needs its entry here too, or the index
// passes the array's end.
void AppearanceTab::showChoices() {
    const Appearance appearance = config_.appearance.value();
    const Appearance themes[] = {Appearance::dark, Appearance::light, Appearance::system};
    for (std::size_t i = 0; i < themeTiles_.size(); ++i) themeTiles_[i]->setChoosen(themes[i] == appearance);
    const AppIconLocation location = config_.appIconLocation.value();
    const AppIconLocation places[] = {AppIconLocation::tray, AppIconLocation::dock, AppIconLocation::trayAndDock};
    for (std::size_t i = 0; i < iconTiles_.size(); ++i) iconTiles_[i]->setChoosen(places[i] == location);
}

}  // namespace lumbra
