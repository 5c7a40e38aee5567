/*
 * Builds the About view and keeps at most one panel around it. The view takes its icon and version
 * from a bundle and sends its website, mail, privacy and terms links through one opener, which a
 * caller can replace. openAboutWindow() creates the panel when there is none, fills it and refills
 * it when the language changes, then activates the application and brings the panel to the front.
 * The view has a fixed size, and the panel takes its own from it, so the content must be in place
 * before the panel is positioned.
 */
#include "app/shell/AboutView.h"

#include "app/uicommon/AppLanguage.h"
#include "app/shell/LBPanel.h"
#include "app/uicommon/SupportMail.h"
#include "app/uicommon/WndKind.h"
#include "app/uicommon/DesktopRefusal.h"

#include "Divodizara/system/BundleInfo.h"
#include "Pavane/foundation/Localization.h"
#include "Pavane/foundation/VisualEffectView.h"

#include "platform/core/Bundle.h"
#include "platform/core/URL.h"
#include "platform/ui/Application.h"
#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace lumbra {

namespace {

// The icon is drawn once, in the parent's text colour at this moment. The button has no text, so
// the tooltip is what explains it on screen, and callers set the accessible name themselves.
QToolButton* smallButton(const QString& symbol, const QString& help, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setIcon(platform::SymbolIcons::icon(symbol, parent->palette().color(QPalette::WindowText), 12));
    button->setIconSize(QSize(12, 12));
    button->setToolTip(help);
    return button;
}

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    // The size is relative to the label's own font, so a 10 point font gives 8.5. This needs a
    // font sized in points, since pointSizeF() is -1 for one sized in pixels.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

QLabel* link(const QString& title, const char* address, QWidget* parent, std::function<void(const QString&)> open) {
    // Just the title is escaped; the address goes into the attribute as it stands, so it must not
    // contain a quotation mark. Passing both to one arg() call fills them in a single pass, so a
    // %1 inside the title would not be replaced.
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(QString::fromUtf8(address), title.toHtmlEscaped()), parent);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // QLabel does not open links by itself unless told to, so a click or a key press arrives here
    // as a signal carrying the address.
    QObject::connect(label, &QLabel::linkActivated, std::move(open));
    return label;
}

}  // namespace

AboutView::AboutView(QWidget* parent) : AboutView(platform::Bundle::main(), parent) {}

// An empty opener is replaced by one that calls openLink(). It asks for window() at the time of
// the click, because the view may not be inside its panel yet while it is being built.
AboutView::AboutView(const platform::Bundle& bundle, QWidget* parent, URLOpener opener)
    : QWidget(parent), opener_(opener ? std::move(opener) : URLOpener([this](const platform::URL& url) { (void)openLink(url, window()); })) {
    build(bundle);
}

void AboutView::open(std::string_view address) const {
    // An address that does not parse is dropped without a message, and the opener is not called.
    if (auto url = platform::URL::fromString(address)) opener_(*url);
}

// The build number follows in brackets: version 2.1.0 with build 57 gives "2.1.0 (57)".
std::string AboutView::versionText(const platform::Bundle& bundle) {
    return divodizara::appVersionLong(bundle) + " (" + divodizara::appBuild(bundle) + ")";
}


void AboutView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The backdrop is not part of the layout, so nothing else here keeps it as large as the view.
    backdrop_->setGeometry(rect());
}

void AboutView::build(const platform::Bundle& bundle) {
    // Behind everything: the window's own material, which follows whether the window is active.
    backdrop_ = new pavane::WindowRealBackgroundView(this);
    // Lowered below its siblings, so the labels and buttons are painted over it and receive the
    // clicks.
    backdrop_->lower();

    auto* row = new QHBoxLayout(this);
    row->setSpacing(20);
    row->setContentsMargins(24, 12, 24, 25);
    row->setAlignment(Qt::AlignTop);

    // Left column: icon, origin line, website and mail buttons.
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel(this);
    QIcon image;
    if (auto path = bundle.path("AppIcon", "svg")) image = QIcon(QString::fromStdString(*path));
    // The application's window icon is used when the bundle has no such file or its icon comes out
    // null.
    if (image.isNull()) image = QApplication::windowIcon();
    icon->setPixmap(image.pixmap(QSize(128, 128)));
    // The label keeps its full area even if the pixmap is smaller, so the columns do not shift
    // with the icon found.
    icon->setFixedSize(128, 128);
    auto* shadow = new QGraphicsDropShadowEffect(icon);
    // An alpha of 84 out of 255 is about a third, which keeps the shadow light. The label takes
    // ownership of the effect.
    shadow->setColor(QColor(0, 0, 0, 84));
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 2);
    icon->setGraphicsEffect(shadow);
    left->addWidget(icon, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addWidget(caption(pavane::localizedQString("about_made_in_ukr"), this));
    auto* website = smallButton(QStringLiteral("link"), pavane::localizedQString("about_open_website"), this);
    website->setAccessibleName(pavane::localizedQString("about_open_website"));
    connect(website, &QToolButton::clicked, [this] { open("https://qendro.com/lumbra"); });
    buttons->addWidget(website);
    const std::string address(supportEmailAddress);
    auto* mail = smallButton(QStringLiteral("envelope"),
                             pavane::localizedQString("about_email_tooltip", std::nullopt, {address}), this);
    mail->setAccessibleName(pavane::localizedQString("about_email_support"));
    // openSupportMail() already returns what the opener takes, so this goes to opener_ directly
    // and not through open(), which parses text.
    connect(mail, &QToolButton::clicked, [this] { opener_(openSupportMail("support", "")); });
    buttons->addWidget(mail);
    left->addLayout(buttons);
    row->addLayout(left);

    // Right column: name, version, credits, links.
    auto* right = new QVBoxLayout;
    right->setSpacing(13);
    auto* name = new QLabel(QCoreApplication::translate("AboutView", "Lumbra"), this);
    QFont nameFont = name->font();
    // Sized in pixels, so unlike the captions the name does not scale with the default font.
    nameFont.setPixelSize(28);
    nameFont.setWeight(QFont::DemiBold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    name->setFont(nameFont);
    right->addWidget(name);

    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(4);
    auto* versionTitle = new QLabel(pavane::localizedQString("about_version_label"), this);
    QFont bold = versionTitle->font();
    bold.setBold(true);
    versionTitle->setFont(bold);
    // Kept in a member, and selectable with the mouse so that the version can be copied.
    version_ = new QLabel(QString::fromStdString(versionText(bundle)), this);
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    versionRow->addWidget(versionTitle);
    versionRow->addWidget(version_);
    versionRow->addStretch();
    right->addLayout(versionRow);

    auto* credits = new QVBoxLayout;
    credits->setSpacing(3);
    credits->setContentsMargins(0, 8, 0, 10);
    credits->addWidget(new QLabel(pavane::localizedQString("about_author"), this));
    credits->addWidget(caption(pavane::localizedQString("about_helpers"), this));
    right->addLayout(credits);

    auto* links = new QVBoxLayout;
    links->setSpacing(2);
    links->addWidget(link(QCoreApplication::translate("AboutView", "Privacy Policy"), privacyPolicyURL, this,
                          [this](const QString& href) { open(href.toStdString()); }));
    links->addWidget(link(QCoreApplication::translate("AboutView", "Terms of Use (EULA)"), termsOfUseURL, this,
                          [this](const QString& href) { open(href.toStdString()); }));
    right->addLayout(links);
    row->addLayout(right);

    // Holds the view at the layout's size hint, whatever the length of the translated texts. The
    // panel's adjustSize() relies on this.
    row->setSizeConstraint(QLayout::SetFixedSize);
}

void openAboutWindow() {
    // QPointer becomes null when the panel is deleted, and that is how a later call knows it has
    // to build a new one.
    static QPointer<LBPanel> window;
    if (!window) {
        // Titled for the desktop's own title bar (window managers draw it outside the window, so it
        // cannot turn transparent over the content); its size comes from the fixed-size view.
        auto* panel = new LBPanel(QSize(), platform::WindowStyle::titled | platform::WindowStyle::closable |
                                               platform::WindowStyle::miniaturizable |
                                               platform::WindowStyle::fullSizeContentView);
        // The backdrop's translucency needs a compositor; without one the window paints its plain
        // background under the material, instead of black.
        panel->setTransparentBackground(platform::Window::desktopComposites());
        // In front of the floating panel and the settings window, and on whichever workspace the
        // user is on.
        panel->setLevel(platform::WindowLevel::floating);
        panel->setCollectionBehavior(platform::WindowCollection::canJoinAllSpaces |
                                     platform::WindowCollection::fullScreenAuxiliary);
        setKind(*panel, WndKind::about);
        // Closed, it goes; the next opening builds it anew.
        panel->setAttribute(Qt::WA_DeleteOnClose);
        // The view's texts are fixed when it is built, so a language change needs a whole new
        // view, and the panel is measured again because the texts may have other lengths. The
        // lambda holds the bare panel pointer, so it must not run after the panel is gone.
        auto render = [panel] {
            const std::string appName = divodizara::appName(platform::Bundle::main());
            panel->setTitle(pavane::localizedQString("about_wnd_title", std::nullopt, {appName}));
            panel->setContentView(new AboutView());
            panel->adjustSize();
        };
        render();
        observesAppLanguage(panel, render);
        // Placed after the first render(), when the panel has its real size. A later language
        // change resizes it but does not place it again.
        panel->placeOnScreen(-25, platform::VAlign::center, 0, platform::HAlign::center, true);
        window = panel;
    }
    // The application first: activating it raises its key window, which until About takes the
    // focus is still the settings window or the panel.
    platform::Application::shared().activate();
    // A panel that is already open skips the building and is just shown and brought to the front
    // again.
    window->show();
    window->makeKeyAndOrderFront();
}

}  // namespace lumbra
