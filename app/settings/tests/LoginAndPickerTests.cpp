/*
 * Checks the autostart entry behind "launch at login" and the picker of the main window's mode,
 * each from its stored state up to the control that shows it. The login tests work on a real
 * desktop file under a temporary home: they write its text, act through LoginItem or the checkbox,
 * then read the file or the status back. The picker tests bind the control to a local variable and
 * send it clicks, pointer events and accessibility actions. The error handler, the look and the
 * accessibility state are shared by the process, so tests that change them set them again at the
 * end.
 */
#include "app/settings/LaunchAtLoginCheckboxNew.h"
#include "app/mainwindow/WindowModePicker.h"

#include "Divodizara/core/Logger.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/LoginItem.h"
#include "platform/ui/SwitchControl.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QEnterEvent>
#include <QVariantAnimation>

#include <filesystem>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using platform::LoginItem;

std::string entryPath() { return platform::test::tempHome() + "/.config/autostart/com.qendro.Lumbra.desktop"; }
// The space in the path makes each test that uses it depend on correct quoting in the Exec line.
const std::string program = "/opt/Lumbra Apps/lumbra";

// Each row gives the whole text of the desktop file, or no file, and the status it must produce.
// Only an entry that runs our program and is not switched off counts as enabled.
TEST(LoginItemTest, StatusTable) {
    // Built with execValue, so the line has the same quoting the item itself would write:
    // Exec="/opt/Lumbra Apps/lumbra".
    const std::string ours = "Exec=" + LoginItem::execValue(program) + "\n";
    struct Row {
        const char* name;
        std::optional<std::string> file;
        LoginItem::Status status;
    };
    // The hidden and switched-off rows carry the right Exec line, so the one extra key alone
    // decides their status. The malformed row has a key before its first group header. The last
    // row shows that an Exec in another group does not override the one in [Desktop Entry].
    const Row rows[] = {
        {"missing", std::nullopt, LoginItem::Status::notRegistered},
        {"ours", "[Desktop Entry]\nType=Application\n" + ours, LoginItem::Status::enabled},
        {"hidden", "[Desktop Entry]\n" + ours + "Hidden=true\n", LoginItem::Status::notRegistered},
        {"switched off", "[Desktop Entry]\n" + ours + "X-GNOME-Autostart-enabled=false\n", LoginItem::Status::notRegistered},
        {"malformed", "Exec=/opt/x\n[Desktop Entry]\n", LoginItem::Status::notRegistered},
        {"foreign Exec", "[Desktop Entry]\nExec=/usr/bin/other --flag\n", LoginItem::Status::notRegistered},
        {"comments and other groups", "# kept\n[Desktop Entry]\n" + ours + "\n[Desktop Action x]\nExec=y\n",
         LoginItem::Status::enabled},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left behind; "missing" needs no file at all, and writeFile is
        // skipped for it.
        fs::remove(entryPath());
        if (row.file) platform::test::writeFile(entryPath(), *row.file);
        LoginItem item(entryPath(), program, "Lumbra");
        EXPECT_EQ(item.status(), row.status);
    }
}

// The paths hold the characters with a meaning of their own in an Exec value: space, percent,
// quote, dollar, backtick and backslash. The line break matters for another reason: a raw one
// would end the key's line in the file, so it must be encoded and still come back.
TEST(LoginItemTest, ExecQuotingRoundTrips) {
    for (std::string path : {"/usr/bin/lumbra", "/opt/Lumbra Apps/lumbra", "/home/u/100%/a\"b$c`d\\e", "/tmp/new\nline/x"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(LoginItem::programOfExec(LoginItem::execValue(path)), path);
        EXPECT_EQ(LoginItem::execValue(path).find('\n'), std::string::npos);
    }
    // The written form is pinned too, since a round trip alone would also pass if both directions
    // shared the same mistake. A space puts the path in quotes, and a percent sign is doubled
    // because a single one starts a field code in Exec.
    EXPECT_EQ(LoginItem::execValue("/opt/Lumbra Apps/lumbra"), "\"/opt/Lumbra Apps/lumbra\"");
    EXPECT_EQ(LoginItem::execValue("/a/100%"), "/a/100%%");
}

// Runs one item through three states of the file in turn: an entry with keys from elsewhere, a
// file that cannot be parsed, and an entry to be removed beside a neighbour.
TEST(LoginItemTest, RegisterKeepsOthersKeysKeepsAMalformedFileAsideAndUnregisterRemovesOnlyTheEntry) {
    LoginItem item(entryPath(), program, "Lumbra");
    // The entry has no Exec and is hidden, so registering has to add the one and turn the other
    // round before the status can be enabled.
    platform::test::writeFile(entryPath(), "[Desktop Entry]\nName[de]=Lumbra DE\nHidden=true\nX-KDE-Flag=1\n");
    ASSERT_TRUE(item.registerItem().isSuccess());
    std::string text = platform::test::readFile(entryPath());
    EXPECT_NE(text.find("Name[de]=Lumbra DE"), std::string::npos);
    EXPECT_NE(text.find("X-KDE-Flag=1"), std::string::npos);
    EXPECT_NE(text.find("Hidden=false"), std::string::npos);
    // Together with the check before it, this shows the old key was replaced and not left beside a
    // second one.
    EXPECT_EQ(text.find("Hidden=true"), std::string::npos);
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    // Masking with perms::all keeps the nine access bits and the special bits, so the file must be
    // exactly 0600: no access for group or others.
    EXPECT_EQ(fs::status(entryPath()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    // Without a group header there is nothing to merge into. Registering must still succeed, with
    // a fresh entry in place and the old text kept under another name.
    platform::test::writeFile(entryPath(), "garbage without a group\n");
    ASSERT_TRUE(item.registerItem().isSuccess());
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    // Counts by prefix because the rest of the kept file's name is not fixed here; exactly one
    // copy may result.
    int kept = 0;
    for (const auto& name : platform::test::namesIn(fs::path(entryPath()).parent_path()))
        if (name.find("com.qendro.Lumbra.desktop.corrupt-") == 0) ++kept;
    EXPECT_EQ(kept, 1);

    // A second entry in the same directory shows that unregister removes its own file and not the
    // directory's contents.
    platform::test::writeFile(fs::path(entryPath()).parent_path() / "other.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(item.unregister().isSuccess());
    EXPECT_FALSE(fs::exists(entryPath()));
    EXPECT_TRUE(fs::exists(fs::path(entryPath()).parent_path() / "other.desktop"));
    EXPECT_TRUE(item.unregister().isSuccess());  // nothing there: no failure
}

// A login item whose register and unregister fail with `failure` while it is set.
struct RefusingLoginItem : LoginItem {
    using LoginItem::LoginItem;
    // With failure set, the base class is not called, so the file stays as it was and a test can
    // tell a refusal from a change.
    platform::Result<void> registerItem() override { return failure ? platform::Result<void>(*failure) : LoginItem::registerItem(); }
    platform::Result<void> unregister() override { return failure ? platform::Result<void>(*failure) : LoginItem::unregister(); }
    // Empty means the item behaves like a plain LoginItem; it can be set and reset between clicks.
    std::optional<platform::Error> failure;
};

// The first half has no binding, so a click goes to the login item; the second half has one, and
// the click must leave the item alone.
TEST(LoginItemTest, AFailedRegisterShowsTheRealStateAndRunsNothing) {
    RefusingLoginItem item(entryPath(), program, "Lumbra");
    std::vector<std::string> titles;
    // The error handler is global and the new one refers to the local titles, so the previous one
    // has to be put back before this test ends.
    auto previous = divodizara::BasicLogger::onError();
    divodizara::BasicLogger::setOnError([&](const std::string& title, const platform::Error&) { titles.push_back(title); });
    lumbra::LaunchAtLoginCheckboxNew checkbox(std::nullopt, item);
    EXPECT_FALSE(checkbox.isEnabledShown());
    // Set after the checkbox is built: the first state comes from the item's status, and only the
    // click meets the refusal.
    item.failure = platform::Error("test", 1, "refused");
    // A foreign entry that a failing unregister would have to leave alone.
    platform::test::writeFile(entryPath(), "[Desktop Entry]\nExec=/usr/bin/other\n");
    checkbox.toggle()->click();
    divodizara::BasicLogger::setOnError(previous);
    // The switch has to fall back to off, as the entry was never registered. The foreign file is
    // still there, and the single title shows that one error was reported for the one click.
    EXPECT_FALSE(checkbox.isEnabledShown());
    EXPECT_TRUE(fs::exists(entryPath()));
    EXPECT_EQ(titles, (std::vector<std::string>{"LoginItem"}));

    // With a binding the switch edits the binding only.
    bool intent = false;
    lumbra::LaunchAtLoginCheckboxNew bound(pavane::Binding<bool>{[&] { return intent; }, [&](bool v) { intent = v; }}, item);
    // Registering would work again from here, so a status of notRegistered after the click proves
    // that the item was not asked, not that it refused.
    item.failure.reset();
    bound.toggle()->click();
    EXPECT_TRUE(intent);
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
}

// Follows the two buttons through hover and click. The background is worked out from both states,
// and selected has to win where they meet.
TEST(WindowModePickerTest, ClicksSetTheBindingAndSelectedWinsOverHover) {
    lumbra::MainWndMode mode = lumbra::MainWndMode::large;
    // Counts writes to the binding, which the mode alone cannot show when the same value is
    // written again.
    int sets = 0;
    lumbra::WindowModePicker picker(pavane::Binding<lumbra::MainWndMode>{[&] { return mode; }, [&](lumbra::MainWndMode m) {
        mode = m;
        ++sets;
    }});
    ASSERT_EQ(picker.buttons().size(), 2u);
    auto* compact = picker.buttons()[0];
    auto* large = picker.buttons()[1];
    using Bg = lumbra::WindowModeButton::Background;
    EXPECT_EQ(compact->background(), Bg::none);
    EXPECT_EQ(large->background(), Bg::selected);
    EXPECT_EQ(compact->accessibleName(), "Compact view");

    // sendEvent delivers at once, so the background can be checked on the next line without
    // running an event loop.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(large, &enter);
    EXPECT_EQ(large->background(), Bg::selected);
    // The pointer leaves the large button before it enters the compact one, as it would on screen;
    // otherwise both would count as hovered.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(large, &leave);
    QCoreApplication::sendEvent(compact, &enter);
    EXPECT_EQ(compact->background(), Bg::hovered);

    large->click();  // the mode already chosen: set again, nothing changes
    EXPECT_EQ(sets, 1);
    EXPECT_EQ(mode, lumbra::MainWndMode::large);
    compact->click();
    EXPECT_EQ(mode, lumbra::MainWndMode::compact);
    // The compact button is still hovered here, so this is the selected-over-hover rule again,
    // reached by a click. The large one was left earlier and falls back to none.
    EXPECT_EQ(compact->background(), Bg::selected);
    EXPECT_EQ(large->background(), Bg::none);

    // A raw string that names no mode gives an empty result, not some default mode.
    EXPECT_FALSE(basalt::RawRepresentable<lumbra::MainWndMode>::fromRawValue("rectangle.half"));
}

// A screen reader reads which mode is on (checked and selected) and can press
// the other; the highlight eases over the look's time, and moves at once when motion is reduced.
TEST(WindowModePickerTest, TheChosenModeReadsSelectedAndItsHighlightEasesUnlessMotionIsReduced) {
    // Accessibility on, with no platform bridge to tell.
    const auto previous = QAccessible::installUpdateHandler([](QAccessibleEvent*) {});
    QAccessible::setActive(true);
    // The ease time depends on the look, 120 ms or 150 ms, and the third case repeats the first
    // look with reduced motion to show that the setting overrides it.
    struct Case {
        platform::Look look;
        bool reduceMotion;
        int easeMs;  // 0: no ease
    } cases[] = {{platform::Look::material, false, 120}, {platform::Look::glass, false, 150}, {platform::Look::material, true, 0}};
    for (const auto& c : cases) {
        // The tens of the traced number give the look and its last digit whether motion is
        // reduced.
        SCOPED_TRACE(int(c.look) * 10 + c.reduceMotion);
        platform::LookSwitch::shared().setLook(c.look);
        platform::Appearance appearance(false);
        appearance.setReduceMotion(c.reduceMotion);
        // Declared before the picker, as the appearance is, so both outlive the control that
        // refers to them.
        lumbra::MainWndMode mode = lumbra::MainWndMode::large;
        lumbra::WindowModePicker picker(
            pavane::Binding<lumbra::MainWndMode>{[&] { return mode; }, [&](lumbra::MainWndMode m) { mode = m; }}, nullptr,
            platform::LookSwitch::shared(), appearance);
        auto* compact = picker.buttons()[0];
        auto* large = picker.buttons()[1];
        QAccessibleInterface* compactIface = QAccessible::queryAccessibleInterface(compact);
        QAccessibleInterface* largeIface = QAccessible::queryAccessibleInterface(large);
        ASSERT_TRUE(compactIface && largeIface);
        EXPECT_EQ(largeIface->role(), QAccessible::Button);
        EXPECT_EQ(largeIface->text(QAccessible::Name), "Large view");
        EXPECT_TRUE(largeIface->state().checkable);
        EXPECT_TRUE(largeIface->state().checked && largeIface->state().selected);
        EXPECT_FALSE(compactIface->state().checked || compactIface->state().selected);

        // Pressed the way a screen reader presses it.
        ASSERT_TRUE(compactIface->actionInterface());
        ASSERT_TRUE(compactIface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        // The mode is checked straight after the action, so the press must reach the binding
        // without an event loop.
        compactIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(mode, lumbra::MainWndMode::compact);
        EXPECT_TRUE(compactIface->state().checked && compactIface->state().selected);
        EXPECT_FALSE(largeIface->state().checked || largeIface->state().selected);

        // A press on the chosen mode leaves it chosen (the binding decides, not the button).
        compactIface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_TRUE(compact->isSelected());

        // With reduced motion the levels are already at their ends right after the press, and no
        // animation is left running.
        if (c.easeMs == 0) {
            EXPECT_EQ(compact->selectionEase()->state(), QAbstractAnimation::Stopped);
            EXPECT_EQ(compact->selectionLevel(), 1.0);
            EXPECT_EQ(large->selectionLevel(), 0.0);
            continue;
        }
        for (auto* button : {compact, large}) {
            EXPECT_EQ(button->selectionEase()->state(), QAbstractAnimation::Running);
            EXPECT_EQ(button->selectionEase()->duration(), c.easeMs);
            EXPECT_EQ(button->selectionEase()->easingCurve().type(), QEasingCurve::InOutQuad);
            // Moves the animation by hand instead of waiting. A quarter of the way, InOutQuad
            // gives 2 × 0.25² = 0.125, well under the linear 0.25; for 150 ms the time is cut to
            // 37 ms, which gives slightly less.
            button->selectionEase()->setCurrentTime(c.easeMs / 4);
        }
        EXPECT_GT(compact->selectionLevel(), 0.0);
        EXPECT_LT(compact->selectionLevel(), 0.5) << "eased in: slow at the start";
        // One highlight fades in as the other fades out over the same curve, so at equal times the
        // two levels add up to 1.
        EXPECT_NEAR(compact->selectionLevel() + large->selectionLevel(), 1.0, 1e-9);
        compact->selectionEase()->setCurrentTime(c.easeMs);
        large->selectionEase()->setCurrentTime(c.easeMs);
        EXPECT_EQ(compact->selectionLevel(), 1.0);
        EXPECT_EQ(large->selectionLevel(), 0.0);
    }
    // The look and the accessibility state belong to the whole process and would otherwise carry
    // over into later tests.
    platform::LookSwitch::shared().setLook(platform::Look::material);
    QAccessible::installUpdateHandler(previous);
    QAccessible::setActive(false);
}

}  // namespace
