#include "Pavane/controls/views/FileImages.h"
#include "Pavane/gallery/GalleryForm.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QImage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every control of the form paints, in both schemes, and the two pictures differ.
TEST(PavaneGallerySmokeTest, EveryControlPaintsInBothSchemes) {
    QImage pictures[2];
    for (bool dark : {false, true}) {
        std::unique_ptr<QWidget> form(pavane::gallery::buildGalleryForm(dark));
        form->resize(760, 1400);
        form->show();
        pictures[dark] = form->grab().toImage();
        ASSERT_FALSE(pictures[dark].isNull());
        for (QWidget* child : form->findChildren<QWidget*>()) {
            if (!child->isVisible() || child->width() <= 0 || child->height() <= 0) continue;
            EXPECT_FALSE(child->grab().isNull()) << child->metaObject()->className();
        }
    }
    EXPECT_NE(pictures[0], pictures[1]);
    // The form's file pictures load on a worker that outlives the form; the test ends after them,
    // so no load is still in Qt's image code when the process exits.
    EXPECT_TRUE(platform::test::runMainUntil([] { return pavane::ZELImage::pendingLoads() == 0; }));
    platform::test::drainMainQueue();
}

}  // namespace
