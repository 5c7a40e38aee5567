/*
 * Assembles one onboarding page from three pieces: a caption, a column with the icon above the
 * subtitle, and a PreludeScreenChrome that receives both together with the two title texts. The
 * chrome is the page's sole layout item and fills it to the edges. The text labels get their
 * colour when they are built, so the constructor also listens to the chrome's colour model and
 * sets the colour again on each change.
 */
#include "app/onboarding/WelcomeScreenView.h"

#include "app/mainwindow/Oru.h"
#include "app/onboarding/PreludeColorsModel.h"
#include "app/onboarding/PreludeScreenChrome.h"

#include "Pavane/foundation/Localization.h"

#include "platform/core/Bundle.h"

#include <QApplication>
#include <QIcon>
#include <QImageReader>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace lumbra {

namespace {

// Builds a centred, wrapping label that treats its text as plain, so characters such as "<" in a
// translation show as they are. The colour is sampled once, here; a label that must follow the
// theme needs its palette set again later.
QLabel* pageText(const QString& text, double pointSize, int maxWidth, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setMaximumWidth(maxWidth);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, PreludeScreenChrome::pageTextColor(Oru::isLightAppearance()));
    label->setPalette(p);
    return label;
}

}  // namespace

// Asks for a square box of the given side; QIcon keeps the aspect, so a picture that isn't square
// comes back smaller in one direction. The result is a null pixmap when no source yields an icon.
QPixmap WelcomeScreenView::iconPixmap(int height) {
    const platform::Bundle& bundle = platform::Bundle::main();
    // The vector picture is tried first because it stays sharp at any height. A file that gives no
    // icon doesn't end the search; the next source is tried.
    for (const char* extension : {"svg", "png"}) {
        if (auto path = bundle.path("AppIcon", extension)) {
            QIcon icon(QString::fromStdString(*path));
            if (!icon.isNull()) return icon.pixmap(height, height);
        }
    }
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) return icon.pixmap(height, height);
    if (auto path = bundle.path("MenuBarAppIcon", "svg")) return QIcon(QString::fromStdString(*path)).pixmap(height, height);
    return {};
}

WelcomeScreenView::WelcomeScreenView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("WelcomeScreenView"));
    auto* caption = pageText(pavane::localizedQString("prelude_welcome_caption"), 17, 600, nullptr);
    caption->setObjectName(QStringLiteral("welcomeCaption"));

    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* icon = new QLabel(content);
    icon->setObjectName(QStringLiteral("welcomeIcon"));
    // The 230-high icon centred in a 280-high frame, the whole moved up by 24: the frame's top 24
    // points are cut off (layouts take no negative margins).
    icon->setFixedHeight(280 - 24);
    icon->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // With the picture 230 high and aligned to the bottom, 256 - 25 - 230 leaves 1 above it: the
    // 25 of a centred picture less the 24 cut off.
    icon->setContentsMargins(0, 0, 0, 25);
    icon->setPixmap(iconPixmap(230));
    icon->setAccessibleName(QString());
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* subtitle = pageText(pavane::localizedQString("prelude_welcome_main_subtitle"), 14, 500, content);
    subtitle->setObjectName(QStringLiteral("welcomeSubtitle"));
    auto* centred = new QHBoxLayout();
    centred->addStretch(1);
    // At 100 parts against 1 and 1, the subtitle takes nearly the whole width until it reaches its
    // maximum of 500; what remains is split evenly between the stretches, which centres it.
    centred->addWidget(subtitle, 100);  // not an alignment flag: that cuts a wrapping label
    centred->addStretch(1);
    column->addLayout(centred);
    column->addStretch(1);

    // Needs the caption and the content to exist already, and must itself come before the
    // connection below, which reads its colour model.
    chrome_ = new PreludeScreenChrome(pavane::localizedQString("prelude_welcome_main_title"),
                                      pavane::localizedQString("prelude_welcome_main_title_colored"), 44, 0, caption,
                                      content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome_);
    // Follow the theme: page text colours are set on the labels.
    connect(chrome_->colors(), &PreludeColorsModel::changed, this, [caption, subtitle] {
        // The labels are captured as plain pointers and must live as long as the connection, which
        // ends with this page, its context object.
        for (QLabel* label : {caption, subtitle}) {
            QPalette p = label->palette();
            p.setColor(QPalette::WindowText, PreludeScreenChrome::pageTextColor(Oru::isLightAppearance()));
            label->setPalette(p);
        }
    });
}

}  // namespace lumbra
