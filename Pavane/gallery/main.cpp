// pavane-gallery: every control of the Pavane library on one page, in the light or the dark
// scheme ("--dark"). It links only the library's exported surface.

#include "Pavane/gallery/GalleryForm.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool dark = app.arguments().contains("--dark");
    QWidget* form = pavane::gallery::buildGalleryForm(dark);
    form->setWindowTitle(dark ? "Pavane gallery (dark)" : "Pavane gallery");
    form->resize(760, 900);
    form->show();
    return app.exec();
}
