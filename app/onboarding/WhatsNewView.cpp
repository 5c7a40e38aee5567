/*
 * Builds the release-notes view: a header with icon and version, a scrolling list of releases, and
 * a footer with a feature request and a close button. The constructor lays all this out once;
 * later only the list is rebuilt, by buildList(), when the colour scheme changes. The scheme and
 * the two reduce-transparency flags are kept as members, updated by subscriptions and read again
 * at each paint to choose the background. Closing is left to the caller's onDismiss callback.
 */
#include "app/onboarding/WhatsNewView.h"

#include "app/onboarding/PreludeCardBackground.h"
#include "app/onboarding/ReleaseSectionView.h"
#include "app/onboarding/ReleaseView.h"
#include "app/uicommon/SupportMail.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/system/BundleInfo.h"
#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// A plain HLine is drawn in the WindowText colour, so lowering that colour's alpha to 0.15 is what
// makes the line faint. The palette is set on the line alone and doesn't touch the texts around
// it.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.15f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// The scrolled list of releases; its hint is its layout's preferred size (see
// ReleaseSectionView::columnSizeHint): the scroll area asks it while the window lays out.
class ReleaseList final : public QWidget {
public:
    using QWidget::QWidget;
    QSize sizeHint() const override { return ReleaseSectionView::columnSizeHint(*this); }
};

// When neither picture exists the pixmap is null, and the header's icon label keeps its 64 by 64
// place empty.
QPixmap appIcon() {
    // The application's icon, else the tray icon's picture.
    QIcon icon = QApplication::windowIcon();
    if (icon.isNull())
        if (auto path = platform::Bundle::main().path("MenuBarAppIcon", "svg")) icon = QIcon(QString::fromStdString(*path));
    return icon.isNull() ? QPixmap() : icon.pixmap(64, 64);
}

}  // namespace

// Delegates with the shared appearance and the standard defaults; the constructor below takes both
// from its caller instead.
WhatsNewView::WhatsNewView(std::vector<Release> releases, std::function<void()> onDismiss, std::function<void()> onRate,
                           QWidget* parent)
    : WhatsNewView(std::move(releases), std::move(onDismiss), std::move(onRate), platform::Appearance::shared(),
                   platform::UserDefaults::standard(), parent) {}

// The appearance is kept by reference and must outlive the view, whereas the defaults are used
// here only to read the setting and subscribe to it. The scheme and both flags get their values
// before the body runs, because buildList() already needs the scheme.
WhatsNewView::WhatsNewView(std::vector<Release> releases, std::function<void()> onDismiss, std::function<void()> onRate,
                           platform::Appearance& appearance, platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), releases_(std::move(releases)), onDismiss_(std::move(onDismiss)), onRate_(std::move(onRate)),
      appearance_(appearance), scheme_(appearance.colorScheme()),
      systemReduceTransparency_(appearance.reduceTransparency()),
      userReduceTransparency_(userReduceTransparency(defaults.objectForKey("reduceTransparency"))) {
    setObjectName(QStringLiteral("WhatsNewView"));
    setWindowTitle(pavane::localizedQString("whatsnew_window_title"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto* header = new QHBoxLayout();
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    auto* icon = new QLabel(this);
    icon->setFixedSize(64, 64);
    icon->setPixmap(appIcon());
    // QIcon may hand back a picture smaller than asked for; scaling makes it fill the box.
    icon->setScaledContents(true);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(6);
    auto* title = new QLabel(pavane::localizedQString("whatsnew_title"), this);
    title->setObjectName(QStringLiteral("whatsNewTitle"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setWordWrap(true);
    titles->addWidget(title);
    auto* version = new QLabel(pavane::localizedQString("whatsnew_current_version", std::nullopt,
                                                        {divodizara::appVersionLong(platform::Bundle::main())}),
                               this);
    version->setObjectName(QStringLiteral("whatsNewVersion"));
    version->setTextFormat(Qt::PlainText);
    version->setWordWrap(true);
    titles->addWidget(version);
    // The stretch gives the titles all the width the icon leaves, so long translations have room
    // before they wrap.
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addWidget(divider(this));

    // Releases
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("whatsNewScroll"));
    // The list is resized to the viewport's width, so texts wrap instead of running off sideways.
    // With the horizontal bar off, anything that can't shrink to that width would be cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    list_ = new ReleaseList(scroll);
    list_->setAutoFillBackground(false);
    listLayout_ = new QVBoxLayout(list_);
    listLayout_->setContentsMargins(20, 0, 20, 24);
    listLayout_->setSpacing(0);
    // The list's layout has to be installed before this call; widgets may still be added to that
    // layout afterwards, as buildList() does.
    scroll->setWidget(list_);
    // The only stretch in the column: extra window height goes to the list, while header and
    // footer keep their own.
    column->addWidget(scroll, 1);
    // Needs list_ and listLayout_ set. It runs here and again on each change of scheme.
    buildList();
    column->addWidget(divider(this));

    // Footer
    auto* footer = new QHBoxLayout();
    footer->setContentsMargins(20, 16, 20, 16);
    auto* feature = new QPushButton(pavane::localizedQString("menu_request_feature"), this);
    feature->setObjectName(QStringLiteral("whatsnew.feature.request"));
    feature->setAccessibleName(feature->text());
    feature->setAccessibleDescription(pavane::localizedQString("whatsnew_feature_request_tooltip"));
    feature->setToolTip(feature->accessibleDescription());
    // Keeps this button from taking over as the default when it has the focus in a dialog, so that
    // role stays with the close button.
    feature->setAutoDefault(false);
    connect(feature, &QPushButton::clicked, this, [this] { requestFeature(); });
    footer->addWidget(feature);
    footer->addStretch(1);
    auto* close = new QPushButton(pavane::localizedQString("whatsnew_close"), this);
    close->setObjectName(QStringLiteral("whatsnew.close"));
    close->setAccessibleName(close->text());
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (onDismiss_) onDismiss_();
    });
    // Outside a dialog a default button does not take Return by itself.
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Return and the keypad's Enter are separate keys, so each gets a shortcut. The context
        // lets them work wherever the focus is inside this view, and going through click() means a
        // disabled close button ignores them.
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, close, &QPushButton::click);
    }
    footer->addWidget(close);
    column->addLayout(footer);

    // Live: light/dark, and both reduce-transparency switches.
    appearance_.colorSchemePublisher()
        .sink([this](platform::ColorScheme scheme) {
            // An unchanged scheme is dropped here, since rebuilding would throw away and recreate
            // every release view for nothing.
            if (scheme == scheme_) return;
            // Must be stored before the rebuild: buildList() passes scheme_ to each new
            // ReleaseView.
            scheme_ = scheme;
            buildList();
            update();
        })
        .store(subscriptions_);
    appearance_.reduceTransparencyPublisher()
        .sink([this](bool reduce) {
            // A repaint is enough, as the flag affects the background and not the release views.
            // The sink captures this and so must not outlive the view; its subscription is kept in
            // subscriptions_.
            systemReduceTransparency_ = reduce;
            update();
        })
        .store(subscriptions_);
    defaults.publisher("reduceTransparency")
        .sink([this](const std::optional<platform::DefaultsValue>& value) {
            // The value is empty when nothing is stored under the key. It goes through the same
            // conversion as in the constructor, so start and later changes read it alike.
            userReduceTransparency_ = userReduceTransparency(value);
            update();
        })
        .store(subscriptions_);
}

// Empties the layout and fills it again from releases_. Two releases give 15 of space, the first
// view, 24, a line, 24, the second view and the stretch: lines stand only between releases. With
// no releases only the stretch is added.
void WhatsNewView::buildList() {
    // takeAt() hands over the layout item, which must be deleted here, but deleting it doesn't
    // delete its widget. The widget goes through deleteLater(), so it is destroyed from the event
    // loop and not in the middle of the current signal. Spacings and the stretch have no widget.
    while (QLayoutItem* item = listLayout_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (std::size_t i = 0; i < releases_.size(); ++i) {
        if (i == 0) listLayout_->addSpacing(15);
        listLayout_->addWidget(new ReleaseView(releases_[i], scheme_, list_));
        if (i + 1 < releases_.size()) {
            listLayout_->addSpacing(24);
            listLayout_->addWidget(divider(list_));
            listLayout_->addSpacing(24);
        }
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    listLayout_->addStretch(1);
}

// Composes the mail from the localized subject and body and passes the result of openSupportMail()
// to openLink() with the top-level window. The outcome is dropped, so nothing in this view changes
// if the mail can't be opened.
void WhatsNewView::requestFeature() {
    (void)openLink(openSupportMail(pavane::localized("mail_feature_subject"), pavane::localized("mail_feature_body")), window());
}

// Leaves the reading of the stored value to PreludeCardBackground, so one setting means the same
// for the cards and for this view.
bool WhatsNewView::userReduceTransparency(const std::optional<platform::DefaultsValue>& stored) {
    return PreludeCardBackground::userReducesTransparency(stored);
}

// Shares the cards' solid fill, so a change of that colour there shows here as well.
QColor WhatsNewView::solidBackground(platform::ColorScheme scheme) { return PreludeCardBackground::solidFill(scheme); }

// The stored scheme matters only for the solid fill; the other colour comes from the widget's
// current palette.
QColor WhatsNewView::backgroundColor() const {
    if (usesSolidBackground()) return solidBackground(scheme_);
    // The regular material: the desktop's window colour (no blur of what lies behind).
    return palette().color(QPalette::Window);
}

// The colour is worked out at each paint and not cached, which is why the subscriptions need only
// call update() after changing a flag.
void WhatsNewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), backgroundColor());
}

}  // namespace lumbra
