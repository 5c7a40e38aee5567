// The chooser as a person uses it, in its own event loop: typing narrows the names, Up and Down
// move, Return chooses, Escape closes choosing nothing; icons come from the caller's loader only.

#include "platform/ui/ApplicationChooser.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/dispatch/DispatchTesting.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace platform {
namespace {

// Must be called before runModal(), which blocks: the block posted here runs inside the dialog's
// own event loop. While the dialog is not yet the active modal widget the block posts itself
// again, so act runs once, on the first turn that finds it up. The chooser is held by reference
// and has to outlive that turn; act is copied into each new block.
void whenShown(std::function<void(ApplicationChooser&)> act, ApplicationChooser& chooser) {
    DispatchQueue::main()->async([act, &chooser] {
        if (QApplication::activeModalWidget() != chooser.dialog()) {
            whenShown(act, chooser);
            return;
        }
        act(chooser);
    });
}

// The filter hides rows and leaves them in the list, so count() alone would still include the ones
// filtered out. Names come back in row order.
std::vector<std::string> shownNames(const QListWidget* list) {
    std::vector<std::string> out;
    for (int row = 0; row < list->count(); ++row)
        if (!list->item(row)->isHidden()) out.push_back(list->item(row)->text().toStdString());
    return out;
}

// The order matters: the expected results below are positions in this list. The second field is
// the icon, here a name, a path, and an empty string for none.
const std::vector<ApplicationChooser::Application> apps{
    {"Document Viewer", "org.gnome.Evince"}, {"Image Viewer", "/opt/viewer/icon.png"}, {"Text Editor", ""}, {"Vim", "gvim"}};
const ApplicationChooser::Texts texts{"Open “a.txt” with", "Type to filter", "Open", "Cancel"};

TEST(ApplicationChooserTests, TypingNarrowsTheNamesAndKeysChoose) {
    struct Case {
        const char* what;
        const char* typed;
        std::vector<std::string> shown;
        std::vector<Qt::Key> keys;  // after typing
        // An index into apps, not into the rows still shown. With "t" typed, rows 0 and 2 remain;
        // Down goes from 0 to 2, so the answer is 2 although it is the second visible row.
        std::optional<std::size_t> chosen;
    };
    const std::vector<Case> cases{
        {"Return takes the first application", "", {"Document Viewer", "Image Viewer", "Text Editor", "Vim"}, {Qt::Key_Return}, 0},
        {"typed text in any case narrows", "VIEW", {"Document Viewer", "Image Viewer"}, {Qt::Key_Return}, 0},
        {"Down moves to the next shown", "view", {"Document Viewer", "Image Viewer"}, {Qt::Key_Down, Qt::Key_Enter}, 1},
        {"Down past a hidden row", "t", {"Document Viewer", "Text Editor"}, {Qt::Key_Down, Qt::Key_Return}, 2},
        {"Escape chooses nothing", "vim", {"Vim"}, {Qt::Key_Escape}, std::nullopt},
        {"no match: Return chooses nothing, Escape closes", "zzz", {}, {Qt::Key_Return, Qt::Key_Escape}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ApplicationChooser chooser(apps, texts);
        std::vector<std::string> shown;
        bool focused = false;
        whenShown(
            [&](ApplicationChooser& ch) {
                // Read before typing, because keyClicks sends to the field directly and would work
                // even if the keyboard were elsewhere.
                focused = ch.dialog()->focusWidget() == ch.filterField();
                QTest::keyClicks(ch.filterField(), QString::fromUtf8(c.typed));
                shown = shownNames(ch.list());
                // Keys go to whatever holds the focus, as a person's would. A key may close the
                // dialog, so each one is sent only while it is still visible.
                for (Qt::Key key : c.keys)
                    if (ch.dialog()->isVisible()) QTest::keyClick(ch.dialog()->focusWidget(), key);
                if (ch.dialog()->isVisible()) ch.dialog()->reject();  // whatever went wrong, the loop ends
            },
            chooser);
        const auto chosen = chooser.runModal();
        EXPECT_TRUE(focused) << "the filter field has the keyboard";
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(chosen, c.chosen);
    }
}

TEST(ApplicationChooserTests, IconsComeFromTheLoaderWhenItHasThem) {
    std::vector<std::pair<std::string, int>> asked;
    std::vector<std::function<void(QImage)>> pending;
    // The loader only stores each callback, so the rows can be checked before and after an answer
    // arrives.
    ApplicationChooser chooser(apps, texts, [&](const std::string& icon, int side, std::function<void(QImage)> done) {
        asked.emplace_back(icon, side);
        pending.push_back(std::move(done));
    });
    // Four applications, one with an empty icon, leave three requests in list order: pending[0]
    // belongs to row 0 and pending[1] to row 1.
    ASSERT_EQ(asked.size(), 3u) << "an application without an icon asks for none";
    EXPECT_EQ(asked[1].first, "/opt/viewer/icon.png");
    EXPECT_GE(asked[0].second, 24);
    // Taken before any answer, so the last check can tell that the row's pixmap was really
    // replaced.
    const qint64 generic = chooser.list()->item(0)->icon().pixmap(24).cacheKey();
    QImage red(asked[0].second, asked[0].second, QImage::Format_ARGB32_Premultiplied);
    red.fill(Qt::red);
    pending[0](red);
    pending[1](QImage());  // none read: the row keeps the generic symbol
    const QImage shown = chooser.list()->item(0)->icon().pixmap(24).toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    EXPECT_FALSE(chooser.list()->item(1)->icon().isNull());
    EXPECT_NE(chooser.list()->item(0)->icon().pixmap(24).cacheKey(), generic);
}

// Applications handed with their pictures (read with the list, off the main thread) show them
// as their rows come in, also when the list comes after the chooser opened; the loader is asked
// only for a row that came without one.
TEST(ApplicationChooserTests, RowsHandedWithTheirPicturesShowThemAtOnce) {
    std::vector<std::string> asked;
    ApplicationChooser chooser({}, texts, [&](const std::string& icon, int, std::function<void(QImage)>) { asked.push_back(icon); });
    QImage red(ApplicationChooser::iconPixels(), ApplicationChooser::iconPixels(), QImage::Format_ARGB32_Premultiplied);
    // A QImage built from a size starts with uninitialised pixels, so it is filled before use.
    red.fill(Qt::red);
    chooser.setApplications({{"Document Viewer", "org.gnome.Evince", red}, {"Vim", "gvim", {}}, {"Text Editor", "", {}}});
    ASSERT_EQ(chooser.list()->count(), 3);
    const QImage shown = chooser.list()->item(0)->icon().pixmap(24).toImage();
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::red));
    // Row 0 brought its picture and row 2 names no icon, which leaves only row 1 to ask for.
    EXPECT_EQ(asked, std::vector<std::string>{"gvim"});
}

}  // namespace
}  // namespace platform
