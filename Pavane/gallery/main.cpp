// pavane-gallery: every control of the Pavane library on one page, in the light or the dark
// scheme ("--dark"). It links only the library's exported surface.
//
// "--report" is for scripts driving the gallery on an X server: the window is made tall enough to
// show every control, and standard output gets one line per named control once the window is
// laid out ("widget gallery.<what> <x> <y> <width> <height>", global logical pixels), then "ready",
// then a line for each value the user chooses ("colour #rrggbb", "choice <text>").

#include "Pavane/gallery/GalleryForm.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool dark = app.arguments().contains("--dark");
    const bool report = app.arguments().contains("--report");
    QWidget* form = pavane::gallery::buildGalleryForm(dark, nullptr, report ? pavane::gallery::GalleryReport(say) : nullptr);
    form->setWindowTitle(dark ? "Pavane gallery (dark)" : "Pavane gallery");
    form->resize(760, report ? 1150 : 900);
    form->move(0, 0);
    form->show();
    if (report) {
        // Once the first layout and paint have run, where the named controls lie.
        QTimer::singleShot(500, form, [form] {
            for (QWidget* w : form->findChildren<QWidget*>()) {
                if (!w->objectName().startsWith("gallery.") || !w->isVisible()) continue;
                const QPoint at = w->mapToGlobal(QPoint(0, 0));
                say(QStringLiteral("widget %1 %2 %3 %4 %5").arg(w->objectName()).arg(at.x()).arg(at.y()).arg(w->width()).arg(w->height()));
            }
            say("ready");
        });
    }
    return app.exec();
}
