/*
 * Builds the onboarding's settings page: three tiles for launch at login, the shortcut and the
 * recents timeline, set with the subtitle into a common page frame. The login switch works on the
 * binding handed in, while the timeline control writes straight to the config. The shortcut
 * model's editModeEnabled ties the page together: while it is on, overlays cover the subtitle and
 * the tiles except for the shortcut field, and a click on one turns it off. The overlays are made
 * after the rows, as they need their targets in place. Colours are applied at the end of the
 * constructor and again whenever the frame's colour model changes.
 */
#include "app/onboarding/SettingsScreenView.h"

#include "app/base/Config.h"
#include "app/mainwindow/ImageSwitcherView.h"
#include "app/mainwindow/Oru.h"
#include "app/onboarding/PreludeColorsModel.h"
#include "app/onboarding/PreludeScreenChrome.h"
#include "app/settings/HelpIcon2.h"
#include "app/settings/LaunchAtLoginCheckboxNew.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/onboarding/HotkeyField.h"

#include "Pavane/foundation/Localization.h"

#include "platform/ui/SymbolIcons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace lumbra {

namespace {

// A rounded tile in the palette's neutral colour with a thin outline.
class SettingTile : public QWidget {
public:
    explicit SettingTile(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read on every paint, so a repaint is all a tile needs after a change of appearance.
        const bool light = Oru::isLightAppearance();
        QPainterPath tile;
        // The half pixel keeps the 1 px outline inside the widget: a pen centred on 0.5 covers 0
        // to 1, while one centred on 0 would lose half its width at the edge.
        tile.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.fillPath(tile, Oru::neutralColor());
        painter.setPen(QPen(light ? Oru::rgb256(223, 223, 222) : Oru::rgb256(59, 58, 58), 1));
        painter.drawPath(tile);
    }
};

// Covers a widget while the shortcut field records: invisible (1/256 of everything) but it takes
// the clicks, and a click ends the recording. A hole leaves one child uncovered.
class TapCatcher : public QWidget {
public:
    // The catcher is a child of its target, which therefore owns it, and starts hidden. A child is
    // not told when its parent changes size, hence the event filter. The model is held by
    // reference and must outlive the catcher.
    TapCatcher(QWidget* target, HotKeyFieldViewModel& model, QWidget* hole = nullptr)
        : QWidget(target), target_(target), model_(model), hole_(hole) {
        setObjectName(QStringLiteral("tapCatcher"));
        setAttribute(Qt::WA_NoSystemBackground);
        target->installEventFilter(this);
        hide();
    }
    // Fits the catcher to the target, cuts the hole and puts it above its siblings. The hole must
    // be a descendant of the target, as mapTo requires.
    void follow() {
        setGeometry(target_->rect());
        if (hole_) {
            QRegion region(rect());
            region -= QRegion(QRect(hole_->mapTo(target_, QPoint(0, 0)), hole_->size()));
            // A mask takes the hole out of mouse input as well as painting, so clicks there reach
            // the field itself.
            setMask(region);
        }
        raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A layout request counts too, since the layout can move the hole without the target
        // changing size. The event is only watched: returning false lets the target handle it as
        // usual.
        if (watched == target_ && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) follow();
        return false;
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Accepting keeps the click from going on to the tile. The catcher does not hide itself:
        // the page's subscription to editModeEnabled hides them all together.
        event->accept();
        model_.editModeEnabled.set(false);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor::fromRgbF(1.0f / 256, 1.0f / 256, 1.0f / 256, 1.0f / 256));
    }

private:
    QWidget* target_;
    HotKeyFieldViewModel& model_;
    QWidget* hole_;
};

// The fixed width lines the rows up whatever their symbol's width: margin 16, symbol 26 and
// spacing 12 put every text at 54. The picture is set later, by applyColors.
QLabel* rowSymbol(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedWidth(26);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

}  // namespace

TextBlock::TextBlock(const QString& hdr, const QString& subttl, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TextBlock"));
    // Bounds the width at which the subtitle wraps, so a long text grows downwards and leaves room
    // for the row's control.
    setMaximumWidth(350);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* title = new QLabel(hdr, this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(15);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    subtitle_ = new QLabel(subttl, this);
    subtitle_->setTextFormat(Qt::PlainText);
    subtitle_->setWordWrap(true);
    QFont subFont = subtitle_->font();
    subFont.setPointSizeF(13);
    subFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.12);
    subtitle_->setFont(subFont);
    tintSubtitle();
    column->addWidget(title);
    column->addWidget(subtitle_);
    // Title and subtitle are given to screen readers as one name, "title, subtitle".
    setAccessibleName(hdr + QStringLiteral(", ") + subttl);
}

// Starts from the block's own colour, not the label's, so repeated calls do not fade the text:
// from the label, 0.85 would become about 0.72 the second time. Only the child's palette is set,
// so this does not bring changeEvent back here.
void TextBlock::tintSubtitle() {
    QPalette p = subtitle_->palette();
    QColor c = palette().color(QPalette::WindowText);
    c.setAlphaF(c.alphaF() * 0.85f);
    p.setColor(QPalette::WindowText, c);
    subtitle_->setPalette(p);
}

void TextBlock::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintSubtitle();
}

int SettingsScreenView::shownDays(double stored) {
    // Tested first because clamp would let NaN through, and rounding that gives no defined number.
    // Either infinity shows the maximum as well.
    if (!std::isfinite(stored)) return RecentsTimelineTrackpad::maxDays;
    const double clamped = std::clamp(stored, double(RecentsTimelineTrackpad::minDays), double(RecentsTimelineTrackpad::maxDays));
    // Clamping comes before rounding, so the result stays within the limits. Halves round up: 6.5,
    // where the limits allow it, shows as 7.
    return static_cast<int>(std::lround(clamped));
}

SettingsScreenView::SettingsScreenView(HotKeyFieldViewModel& hotkeyModel, pavane::Binding<bool> launchAtLoginIntent,
                                       Config& config, QWidget* parent)
    : QWidget(parent), hotkeyModel_(hotkeyModel), config_(config) {
    setObjectName(QStringLiteral("SettingsScreenView"));

    auto* subtitle = new QLabel(pavane::localizedQString("prelude_settings_main_subtitle"));
    subtitle_ = subtitle;
    subtitle->setObjectName(QStringLiteral("settingsSubtitle"));
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    QFont subtitleFont = subtitle->font();
    subtitleFont.setPointSizeF(15);
    subtitle->setFont(subtitleFont);

    auto* content = new QWidget();
    auto* outer = new QHBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* rowsBox = new QWidget(content);
    rowsBox->setMaximumWidth(610);
    auto* rows = new QVBoxLayout(rowsBox);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    outer->addWidget(rowsBox, 1, Qt::AlignTop);

    // Puts one row together and returns its tile, which the catchers need later. The symbol's
    // label is noted with its name so that applyColors can draw it, and the control is moved into
    // the tile, which then owns it.
    auto makeRow = [&](const char* symbol, const char* titleKey, const char* subtitleKey, QWidget* trailing) {
        auto* tile = new SettingTile(rowsBox);
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(12);
        QLabel* symbolLabel = rowSymbol(tile);
        symbols_.emplace_back(symbolLabel, QString::fromUtf8(symbol));
        row->addWidget(symbolLabel, 0, Qt::AlignVCenter);
        row->addWidget(new TextBlock(pavane::localizedQString(titleKey), pavane::localizedQString(subtitleKey), tile), 1);
        // The room the text and the control leave goes between them. Without it, a row whose text
        // and control both reached their widest spread that room around its items, and its symbol
        // and text stood further in than the other rows' (the timeline's, by about 20 px).
        row->addStretch(0);
        // Adds to the row's spacing of 12: text and control are never closer than 20.
        row->addSpacing(8);
        trailing->setParent(tile);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
        rows->addWidget(tile);
        return tile;
    };

    // 1. Launch at login: the intent only.
    login_ = new LaunchAtLoginCheckboxNew(launchAtLoginIntent);
    QWidget* loginRow = makeRow("power", "prelude_settings_login_title", "prelude_settings_login_subtitle", login_);

    // 2. The global shortcut.
    auto* shortcutControls = new QWidget();
    auto* shortcutLayout = new QHBoxLayout(shortcutControls);
    shortcutLayout->setContentsMargins(0, 0, 0, 0);
    shortcutLayout->setSpacing(8);
    // The help's content comes from a function that captures nothing and builds a new box on each
    // call, so it does not depend on this page.
    auto* help = new HelpIcon2(240, [] {
        auto* box = new QWidget();
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(5, 10, 5, 10);
        column->setSpacing(0);
        column->addWidget(new ImageSwitcherView(QStringLiteral("Anim11"), QStringLiteral("Anim12"), true, 1000), 0, Qt::AlignHCenter);
        column->addSpacing(15);
        auto* hint = new QLabel(pavane::localizedQString("settings_shorcuts_main_subtitle_hint"));
        hint->setWordWrap(true);
        hint->setMaximumWidth(200);
        hint->setContentsMargins(0, 5, 0, 10);
        column->addWidget(hint, 0, Qt::AlignHCenter);
        return box;
    });
    help->setAccessibleName(QString());
    shortcutLayout->addWidget(help, 0, Qt::AlignVCenter);
    // Shares the model with the catchers: the field's recording is what shows them.
    field_ = new HotkeyField(hotkeyModel_);
    shortcutLayout->addWidget(field_, 0, Qt::AlignVCenter);
    QWidget* shortcutRow = makeRow("keyboard", "prelude_settings_shortcut_title", "prelude_settings_shortcut_subtitle", shortcutControls);

    // 3. The recents timeline.
    auto* daysBox = new QWidget();
    daysBox->setMaximumWidth(88);
    auto* daysColumn = new QVBoxLayout(daysBox);
    daysColumn->setContentsMargins(0, 0, 0, 0);
    daysColumn->setSpacing(2);
    // Reads the config on each call and stores the value as it comes, fractions included; rounding
    // and limits apply to the label only. The label is refreshed right after the write.
    trackpad_ = new RecentsTimelineTrackpad(pavane::Binding<double>{
        [this] { return config_.spotlightDaysAnal.value(); },
        [this](double days) {
            config_.spotlightDaysAnal.setValue(days);
            showDays();
        }});
    daysColumn->addWidget(trackpad_);
    days_ = new QLabel();
    days_->setObjectName(QStringLiteral("daysLabel"));
    days_->setAlignment(Qt::AlignHCenter);
    QFont daysFont = days_->font();
    daysFont.setPointSizeF(12);
    days_->setFont(daysFont);
    daysColumn->addWidget(days_);
    QWidget* timelineRow = makeRow("clock.arrow.circlepath", "prelude_settings_timeline_title", "prelude_settings_timeline_subtitle", daysBox);
    showDays();

    chrome_ = new PreludeScreenChrome(pavane::localizedQString("prelude_settings_main_title"),
                                      pavane::localizedQString("prelude_settings_main_title_colored"), 44, 28, subtitle,
                                      content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome_);

    // Made last: each needs its finished target, and the field must already sit inside the
    // shortcut tile for its hole to be mapped. That hole keeps the field usable while it records.
    catchers_ = {new TapCatcher(subtitle, hotkeyModel_), new TapCatcher(loginRow, hotkeyModel_),
                 new TapCatcher(shortcutRow, hotkeyModel_, field_), new TapCatcher(timelineRow, hotkeyModel_)};
    // Both callbacks capture this page, so their subscriptions are kept in its watch_.
    hotkeyModel_.editModeEnabled.publisher().sink([this](bool recording) { setCatchersShown(recording); }).store(watch_);
    // Catches changes of the setting made elsewhere. A change from the trackpad may refresh the
    // label twice, which merely sets the same text again.
    config_.spotlightDaysAnal.publisher().sink([this](double) { showDays(); }).store(watch_);
    applyColors();
    // The subtitle's palette and the symbols' pictures hold fixed colours and must be set anew;
    // the tiles choose theirs while painting, so update() is enough for them.
    connect(chrome_->colors(), &PreludeColorsModel::changed, this, [this] {
        applyColors();
        update();
    });
}

// The accent colour is drawn into the picture, so an image made earlier does not follow a later
// change.
QImage SettingsScreenView::symbolImage(const QString& symbol) {
    return platform::SymbolIcons::image(symbol, 20, Oru::accentColor()).toImage();
}

// In the order the rows were made: login, shortcut, timeline. The labels still belong to their
// tiles.
std::vector<QLabel*> SettingsScreenView::rowSymbols() const {
    std::vector<QLabel*> out;
    for (const auto& [label, symbol] : symbols_) out.push_back(label);
    return out;
}

// Needs the subtitle and the rows to exist, so the constructor calls it after both.
void SettingsScreenView::applyColors() {
    QPalette subtitlePalette = subtitle_->palette();
    subtitlePalette.setColor(QPalette::WindowText, PreludeScreenChrome::pageTextColor(Oru::isLightAppearance()));
    subtitle_->setPalette(subtitlePalette);
    for (const auto& [label, symbol] : symbols_) label->setPixmap(QPixmap::fromImage(symbolImage(symbol)));
}

void SettingsScreenView::setCatchersShown(bool shown) {
    for (QWidget* catcher : catchers_) {
        // Geometry, mask and stacking are renewed before the catcher appears, so it never shows
        // with an outdated hole. The cast holds because the constructor fills the list with
        // TapCatcher objects.
        static_cast<TapCatcher*>(catcher)->follow();
        catcher->setVisible(shown);
    }
}

void SettingsScreenView::showDays() {
    // The trackpad, whose binding calls this, is made before the label; a call that comes in
    // between has nothing to write to.
    if (!days_) return;
    // Reads the stored value again instead of taking it as an argument, so every caller shows what
    // the config holds.
    days_->setText(pavane::localizedQString("prelude_settings_timeline_days", std::nullopt,
                                            {std::to_string(shownDays(config_.spotlightDaysAnal.value()))}));
}

}  // namespace lumbra
