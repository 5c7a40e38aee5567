// The onboarding's folder-access page: which rows show a badge or the give-access button, what
// granting and revoking ask of the access model, the bounce of a fresh grant and the row titles.

#include "app/onboarding/AccessScreenView.h"

#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/reactive/Published.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <map>

namespace {

using lumbra::AccessScreenModel;
using lumbra::AccessScreenView;
using lumbra::GrantedBadge;
using platform::URL;

URL folder(const std::string& path) { return URL::fileURLWithPath(path, true); }

// A scripted access model: its watched paths, readable folders and the calls it received.
struct FakeAccess {
    platform::Published<std::set<std::string>> watched;
    std::set<std::string> readable;
    std::vector<URL> entitlement;
    std::vector<URL> pickerRows;
    // One entry per call, with that call's folders kept together, so one call for two folders
    // differs from two calls for one each.
    std::vector<std::vector<URL>> requested, revoked;
    bool reduceMotion = false;

    // The closures capture this fake and read its fields when called, so it must outlive the page;
    // the tests declare it first. A request or a revoke is only recorded: watched stays as it was
    // until the test sets it, which stands for the model's answer.
    AccessScreenModel model() {
        AccessScreenModel m;
        m.pickerEntitlementRow = [this] { return entitlement; };
        m.pickerRows = [this] { return pickerRows; };
        m.watchedPaths = [this] { return watched.get(); };
        // The only change signal the page gets. A later edit of readable or of the folder lists
        // announces nothing by itself.
        m.watchedPathsChanges = watched.publisher();
        m.requestAccess = [this](const std::vector<URL>& f) { requested.push_back(f); };
        m.revokeAccess = [this](const std::vector<URL>& f) { revoked.push_back(f); };
        m.isReadable = [this](const URL& u) { return readable.contains(u.path()); };
        m.reduceMotion = [this] { return reduceMotion; };
        return m;
    }
};

// What a row offers: the give-access button, a badge that can be clicked to revoke, or a badge
// with nothing to revoke.
enum class Action { button, badge, fixedBadge };

// The button is looked at first. A row with neither control fails the expectation, and the second
// null test keeps the helper from dereferencing the missing badge.
Action actionOf(const AccessScreenView::Row& row) {
    if (row.giveAccess) return Action::button;
    EXPECT_TRUE(row.badge);
    return row.badge && row.badge->isRevocable() ? Action::badge : Action::fixedBadge;
}

// Only the combined entitlement row is under test. It takes every folder being both watched and
// readable to show a badge: with Downloads and Pictures both readable but only Downloads watched,
// the row shows the button. With no folders at all the row is still there, with a fixed badge.
TEST(AccessScreen, EachRowShowsABadgeOrTheButtonByWatchedAndReadable) {
    const URL downloads = folder("/home/u/Downloads"), pictures = folder("/home/u/Pictures");
    struct Case {
        const char* name;
        std::vector<URL> entitlement;
        std::set<std::string> watched;
        std::set<std::string> readable;
        Action action;
    };
    const std::set<std::string> both = {downloads.path(), pictures.path()};
    const Case cases[] = {
        {"no entitlement folders", {}, {}, {}, Action::fixedBadge},
        {"all watched and readable", {downloads, pictures}, both, both, Action::badge},
        {"one not watched", {downloads, pictures}, {downloads.path()}, both, Action::button},
        {"one unreadable", {downloads, pictures}, both, {downloads.path()}, Action::button},
        {"none watched", {downloads, pictures}, {}, both, Action::button},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAccess access;
        access.entitlement = c.entitlement;
        access.watched.set(c.watched);
        access.readable = c.readable;
        AccessScreenView page(access.model(), 86);
        // pickerRows is left empty, so the combined row is the only one.
        ASSERT_EQ(page.rows().size(), 1u);
        const auto& row = page.rows()[0];
        EXPECT_EQ(row.title.toStdString(), pavane::localized("prelude_access_ready_folders"));
        EXPECT_EQ(actionOf(row), c.action);
        if (c.action == Action::fixedBadge) {
            // Nothing to revoke: no clicks, no name for screen readers, never highlighted.
            EXPECT_TRUE(row.badge->testAttribute(Qt::WA_TransparentForMouseEvents));
            EXPECT_TRUE(row.badge->accessibleName().isEmpty());
        }
        // Either kind of badge counts as granted, so the row with no folders is described as
        // shared too.
        const bool granted = c.action != Action::button;
        EXPECT_EQ(row.texts->accessibleDescription().toStdString(), granted ? pavane::localized("prelude_access_shared") : "");
    }
}

// Row 0 stands for Downloads and Music together, and rows 1 and 2 for one picker folder each.
// Desktop is readable but not watched, which is enough to give row 1 the button.
TEST(AccessScreen, TheButtonAsksForTheRowsFoldersAndTheBadgeRevokesThemAll) {
    const URL downloads = folder("/home/u/Downloads"), music = folder("/home/u/Music");
    const URL desktop = folder("/home/u/Desktop"), documents = folder("/home/u/Documents");
    FakeAccess access;
    access.entitlement = {downloads, music};
    access.pickerRows = {desktop, documents};
    access.watched.set({downloads.path(), music.path(), documents.path()});
    access.readable = {downloads.path(), music.path(), desktop.path(), documents.path()};
    AccessScreenView page(access.model(), 86);
    ASSERT_EQ(page.rows().size(), 3u);
    EXPECT_EQ(actionOf(page.rows()[0]), Action::badge);
    EXPECT_EQ(actionOf(page.rows()[1]), Action::button);
    EXPECT_EQ(actionOf(page.rows()[2]), Action::badge);
    EXPECT_EQ(page.rows()[1].giveAccess->accessibleName().toStdString(),
              pavane::localized("prelude_access_give_access_a11y", std::nullopt, {pavane::localized("prelude_access_folder_desktop")}));
    EXPECT_EQ(page.rows()[2].badge->accessibleName().toStdString(),
              pavane::localized("prelude_access_revoke_a11y", std::nullopt, {pavane::localized("prelude_access_folder_documents")}));

    // The fake leaves watched alone, so these clicks do not change which control a row should
    // show. The revokes are expected in click order: row 0's two folders in one call, then
    // Documents.
    page.rows()[1].giveAccess->click();
    page.rows()[0].badge->click();
    page.rows()[2].badge->click();
    EXPECT_EQ(access.requested, (std::vector<std::vector<URL>>{{desktop}}));
    EXPECT_EQ(access.revoked, (std::vector<std::vector<URL>>{{downloads, music}, {documents}}));

    // The model publishes the revoke: the row turns back into its button, in place.
    access.watched.set({downloads.path(), music.path()});
    // Runs what the publication queued on the main queue before the rows are read again.
    platform::test::drainMainQueue();
    EXPECT_EQ(actionOf(page.rows()[2]), Action::button);
    EXPECT_EQ(page.rows().size(), 3u);
}

// Row 0 is the combined row, here without folders, so Desktop is row 1 and Documents row 2.
// Documents is granted before the page opens and must stay at a bounce count of 0; Desktop is
// granted afterwards and reaches 1, or stays at 0 with reduced motion.
TEST(AccessScreen, OnlyAGrantWhileTheScreenIsOpenBouncesAndNotWithReducedMotion) {
    const URL desktop = folder("/home/u/Desktop"), documents = folder("/home/u/Documents");
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduced motion" : "motion");
        FakeAccess access;
        access.reduceMotion = reduceMotion;
        access.pickerRows = {desktop, documents};
        access.watched.set({documents.path()});
        access.readable = {desktop.path(), documents.path()};
        AccessScreenView page(access.model(), 86);
        page.show();
        // Showing the page does not settle it at once; that takes a turn of the main queue. The
        // grant below is published only after that turn, so it counts as fresh.
        EXPECT_FALSE(page.screenSettled());
        platform::test::drainMainQueue();
        EXPECT_TRUE(page.screenSettled());
        ASSERT_TRUE(page.rows()[2].badge);
        EXPECT_EQ(page.rows()[2].badge->grantBounce(), 0);  // granted at opening

        access.watched.set({documents.path(), desktop.path()});  // a grant succeeded
        platform::test::drainMainQueue();
        // The badge is fetched anew from the row, which had the button until this grant.
        ASSERT_TRUE(page.rows()[1].badge);
        EXPECT_EQ(page.rows()[1].badge->grantBounce(), reduceMotion ? 0 : 1);
        EXPECT_EQ(page.rows()[2].badge->grantBounce(), 0);
        // Another publication keeps the badges as they are: no second bounce.
        access.watched.set({documents.path(), desktop.path()});
        platform::test::drainMainQueue();
        EXPECT_EQ(page.rows()[1].badge->grantBounce(), reduceMotion ? 0 : 1);
    }
}

// On the onboarding card the list takes its 540 points, so every title reads in full; the list
// once shrank to its smallest width and showed the badges alone.
TEST(AccessScreen, TheListIs540WideOnTheCardAndShowsEachTitleInFull) {
    FakeAccess access;
    access.entitlement = {folder("/home/u/Downloads")};
    access.pickerRows = {folder("/home/u/Desktop"), folder("/home/u/Documents")};
    AccessScreenView page(access.model(), 86);
    page.resize(880, 544);
    page.show();
    // Both the main queue and Qt's events are run, so that pending layout is done before widths
    // are measured.
    platform::test::drainMainQueue();
    QCoreApplication::processEvents();
    for (const auto& row : page.rows()) {
        SCOPED_TRACE(row.title.toStdString());
        EXPECT_EQ(row.frame->width(), 540);
        auto* title = row.frame->findChild<QLabel*>("rowTitle");
        ASSERT_TRUE(title);
        // The advance is the width of the whole text on one line in the label's own font, so a
        // narrower label could not show it in full.
        EXPECT_GE(title->width(), title->fontMetrics().horizontalAdvance(title->text()));
    }
}

// Goes through three appearances: one that settles, one hidden before its queued turn runs, and
// one that settles again. A turn left over from the second must not mark the hidden page as
// settled.
TEST(AccessScreen, EachAppearanceSettlesAnewAndAHiddenScreenNever) {
    const URL desktop = folder("/home/u/Desktop"), documents = folder("/home/u/Documents");
    FakeAccess access;
    access.pickerRows = {desktop, documents};
    access.readable = {desktop.path(), documents.path()};
    AccessScreenView page(access.model(), 86);
    page.show();
    platform::test::drainMainQueue();
    EXPECT_TRUE(page.screenSettled());

    // Hiding takes effect at once, without a turn of the main queue.
    page.hide();
    EXPECT_FALSE(page.screenSettled());
    // Shown and hidden again before its turn: that appearance's turn finds it hidden.
    page.show();
    page.hide();
    platform::test::drainMainQueue();
    EXPECT_FALSE(page.screenSettled());

    page.show();
    EXPECT_FALSE(page.screenSettled());
    platform::test::drainMainQueue();
    EXPECT_TRUE(page.screenSettled());
    // Documents was readable from the start, so watching it is all row 2 needs to turn into a
    // badge. The bounce shows that a reopened page treats new grants as fresh again.
    access.watched.set({documents.path()});  // a grant while the screen shows again
    platform::test::drainMainQueue();
    ASSERT_TRUE(page.rows()[2].badge);
    EXPECT_EQ(page.rows()[2].badge->grantBounce(), 1);
}

// How red the badge's fill is painted: its red less its green, at a point of the fill beside the
// symbol.
int paintedRedness(GrantedBadge& badge) {
    // grab() renders the badge off screen, so it need not be shown. A pixel with red 40 and green
    // 180 gives -140, and one with red 220 and green 60 gives 160, so the sign tells green from
    // red.
    const QImage image = badge.grab().toImage();
    const QColor c = image.pixelColor(3, image.height() / 2);
    return c.red() - c.green();
}

// Measures painted pixels rather than only the tint() value, so a highlight that changes state
// without reaching the painting would fail.
TEST(AccessScreen, TheHighlightsColourIsPaintedEasingInAndAtOnceWithReducedMotion) {
    for (bool reduceMotion : {false, true}) {
        SCOPED_TRACE(reduceMotion ? "reduced motion" : "motion");
        GrantedBadge badge("Documents", 86, [] {}, false, reduceMotion);
        // No layout sizes this badge, so it is given its preferred size before it is painted.
        badge.resize(badge.sizeHint());
        const int resting = paintedRedness(badge);
        EXPECT_LT(resting, 0);  // green
        // The event is sent straight to the badge, so the test does not depend on where the real
        // pointer is.
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&badge, &enter);
        ASSERT_TRUE(badge.isHighlighted());
        if (reduceMotion) {
            EXPECT_GT(paintedRedness(badge), 0);
            // With reduced motion the full colour is there on the first painting, so there is no
            // course of animation left to check.
            continue;
        }
        // Still green when the change starts; half-way between at half its 0.09 s; red at the end.
        EXPECT_EQ(paintedRedness(badge), resting);
        QVariantAnimation* change = nullptr;
        // The animation is picked by its 90 ms duration, because the search returns every variant
        // animation below the badge.
        for (auto* animation : badge.findChildren<QVariantAnimation*>())
            if (animation->duration() == 90) change = animation;
        ASSERT_TRUE(change);
        // Setting the time by hand moves the animation to its midpoint without waiting, so the
        // result does not hang on the machine's speed.
        change->setCurrentTime(45);
        const int halfway = paintedRedness(badge);
        EXPECT_GT(halfway, resting);
        change->setCurrentTime(90);
        const int highlighted = paintedRedness(badge);
        EXPECT_GT(highlighted, 0);
        EXPECT_LT(halfway, highlighted);
        EXPECT_EQ(badge.tint(), badge.tintAt(1.0));
    }
}

// An empty function is what makes a badge fixed. Reduced motion is on in both rounds, so the tint
// can be compared right after the enter event, with no animation to run. For the fixed badge the
// same events must leave symbol, text and tint as they were.
TEST(AccessScreen, HoveringARevocableBadgeOffersTheRevokeAndAFixedOneNeverChanges) {
    for (bool revocable : {true, false}) {
        SCOPED_TRACE(revocable);
        GrantedBadge badge("Documents", 86, revocable ? std::function<void()>([] {}) : std::function<void()>(), false, true);
        const QColor resting = badge.tint();
        EXPECT_EQ(badge.symbol(), "checkmark.circle.fill");
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(&badge, &enter);
        EXPECT_EQ(badge.isHighlighted(), revocable);
        EXPECT_EQ(badge.symbol(), revocable ? "xmark.circle.fill" : "checkmark.circle.fill");
        EXPECT_EQ(badge.text().toStdString(), pavane::localized(revocable ? "prelude_access_revoke" : "prelude_access_shared"));
        EXPECT_EQ(badge.tint() != resting, revocable);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&badge, &leave);
        EXPECT_FALSE(badge.isHighlighted());
    }
}

// Known folders get a localized title and a symbol of their own, while Projects falls back to its
// own name and the plain folder symbol. Only the CloudStorage row carries a detail text. In the
// last case the lone byte E9 is not valid UTF-8, so the title has the replacement character, bytes
// EF BF BD, in its place.
TEST(AccessScreen, RowTitlesAndSymbolsByFolder) {
    struct Case {
        const char* path;
        std::string title;
        const char* symbol;
        bool detail;
    };
    const Case cases[] = {
        {"/home/u/Library/Mobile Documents/com~apple~CloudDocs", pavane::localized("prelude_access_folder_icloud"), "icloud.fill", false},
        {"/home/u/Library/CloudStorage", pavane::localized("prelude_access_folder_cloud"), "cloud.fill", true},
        {"/home/u/Desktop", pavane::localized("prelude_access_folder_desktop"), "desktopcomputer", false},
        {"/home/u/Documents", pavane::localized("prelude_access_folder_documents"), "doc.fill", false},
        {"/srv/share/Public", pavane::localized("prelude_access_folder_public"), "person.2.fill", false},  // outside home too
        {"/home/u/Projects", "Projects", "folder.fill", false},
        // A name not in UTF-8 reads as the file manager shows it (the row keeps the folder's bytes).
        {"/home/u/caf\xE9 menu", "caf\xEF\xBF\xBD menu (invalid encoding)", "folder.fill", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto look = AccessScreenView::rowLook(folder(c.path));
        EXPECT_EQ(look.title.toStdString(), c.title);
        EXPECT_EQ(look.symbol.toStdString(), c.symbol);
        EXPECT_EQ(!look.detail.isEmpty(), c.detail);
    }
}

}  // namespace
