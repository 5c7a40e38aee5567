// The onboarding card: its page flow, the access batch, the shortcut recording, launch at login at
// the end only (and a failure of it reported), closing, and the pieces of its chrome and pages.

#include "app/onboarding/PreludeActionRow.h"
#include "app/onboarding/PreludeCardBackground.h"
#include "app/onboarding/PreludePageIndicator.h"
#include "app/onboarding/PreludeScreenChrome.h"
#include "app/onboarding/PreludeView.h"
#include "app/onboarding/SettingsScreenView.h"
#include "app/onboarding/WelcomeScreenView.h"

#include "app/base/Config.h"
#include "app/base/ThemeViewModel.h"
#include "app/settings/LaunchAtLoginCheckboxNew.h"
#include "app/settings/RecentsTimelineTrackpad.h"
#include "app/uicommon/AppLanguage.h"
#include "app/onboarding/HotkeyField.h"
#include "app/uicommon/ObservesAppLanguage.h"
#include "app/uicommon/tests/LargerFont.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Localization.h"
#include "platform/basalt/Basalt.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/core/Clock.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"
#include "platform/ui/SwitchControl.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using lumbra::PreludeView;

// The warnings Qt logs while it lives.
class QtWarnings {
public:
    // The constructor installs the static handler and keeps the one it replaces, then enters
    // itself in the single slot behind current(). There is only one slot, so use one instance at a
    // time: the destructor of an inner one would empty the slot for the outer one too.
    QtWarnings() : previous_(qInstallMessageHandler(&QtWarnings::handle)) { current() = this; }
    ~QtWarnings() {
        // The former handler goes back before the slot is emptied. The other way round, a message
        // arriving in between would meet handle() with an empty slot and be neither collected nor
        // passed on.
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QStringList messages;

private:
    // Qt takes a plain function pointer as message handler, with no argument for an object, so the
    // static handle() finds its instance through this slot.
    static QtWarnings*& current() {
        static QtWarnings* warnings = nullptr;
        return warnings;
    }
    // Only messages of the warning type are collected, but messages of every type go on to the
    // former handler, so the test log still shows them.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && current()) current()->messages << message;
        if (current() && current()->previous_) current()->previous_(type, context, message);
    }
    QtMessageHandler previous_;
};

// Sends press and release straight to the given widget and returns once both are handled. No hit
// testing takes place: a widget lying on top does not intercept the click, so a test that cares
// which widget is hit must ask childAt() first. The release carries Qt::NoButton as its held
// buttons, because Qt reports the state after the event there.
void clickAt(QWidget* widget, QPoint at) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// What the card reached outside itself, in order.
struct Outside {
    // The answer diskAccess gives. It is read at each call, so a test may change it while the card
    // is alive.
    bool access = false;
    bool grantInBatch = false;  // the batch grants everything
    int batches = 0, refreshes = 0, registers = 0, unregisters = 0, finished = 0;
    // When set, both registering and unregistering return this error. The attempt is counted all
    // the same.
    std::optional<platform::Error> loginFailure;
    std::vector<std::string> announced;
    std::vector<platform::Error> pushed;
};

// Runs a real PreludeView against services that only record into out_. A test prepares out_ and
// reduceMotion_, calls view(), drives the card and then reads the counters. Tests that loop over
// cases drop view_ and replace out_ themselves, while config_ lives on, so settings written in one
// pass are still there in the next.
class PreludeFlowTest : public ::testing::Test {
protected:
    // A fixed language makes the title on the card and the text looked up by the test come from
    // the same table, whatever the machine's own language is.
    void SetUp() override { pavane::setForceCurrentLocale(std::string("en")); }
    // The card goes first, then the main queue is drained, so that work still waiting there runs
    // while out_ and config_ exist and does not reach the next test. The forced language is lifted
    // last.
    void TearDown() override {
        view_.reset();
        platform::test::drainMainQueue();
        pavane::setForceCurrentLocale(std::nullopt);
    }

    // The lambdas capture the fixture and read its members when called, not when the card is
    // built. They are valid as long as the fixture is, which is why the card must not outlive it.
    PreludeView::Services services() {
        PreludeView::Services s;
        s.diskAccess = [this] { return out_.access; };
        // The batch answers before it returns: with grantInBatch set, diskAccess already says true
        // when the card goes on after the call. Without it the batch is only counted and access
        // stays as it was.
        s.requestAccessBatch = [this] {
            ++out_.batches;
            if (out_.grantInBatch) out_.access = true;
        };
        s.refreshRecents = [this] { ++out_.refreshes; };
        s.registerLoginItem = [this]() -> platform::Result<void> {
            ++out_.registers;
            if (out_.loginFailure) return *out_.loginFailure;
            return platform::Result<void>::success();
        };
        s.unregisterLoginItem = [this]() -> platform::Result<void> {
            ++out_.unregisters;
            if (out_.loginFailure) return *out_.loginFailure;
            return platform::Result<void>::success();
        };
        s.announce = [this](const std::string& text) { out_.announced.push_back(text); };
        s.pushError = [this](const platform::Error& e) { out_.pushed.push_back(e); };
        // A plain label takes the place of the access page, so the flow tests do not depend on
        // what that page contains.
        s.makeAccessPage = [] { return new QLabel(QStringLiteral("access page")); };
        s.reduceMotion = [this] { return reduceMotion_; };
        return s;
    }
    // Builds the card on the first call and returns the same one afterwards. Whatever must hold
    // during construction has to be set before that first call, and a fresh card needs
    // view_.reset() first.
    PreludeView& view() {
        if (!view_) view_ = std::make_unique<PreludeView>(*config_, [this] { ++out_.finished; }, services());
        return *view_;
    }

    // The settings are stored below the temporary home, away from the user's own. config_ is built
    // from defaults_ and so must stay declared after it.
    std::shared_ptr<platform::UserDefaults> defaults_ =
        std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/prelude-test/defaults.json");
    std::unique_ptr<lumbra::Config> config_ =
        std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults_));
    Outside out_;
    bool reduceMotion_ = false;
    // Declared last and therefore destroyed first: the card was given *config_ and lambdas that
    // point at the members above.
    std::unique_ptr<PreludeView> view_;
};

// The card is never shown in these tests, so isVisible() would be false for every button.
// isVisibleTo(&v) asks instead whether the button would appear if the card did.
TEST_F(PreludeFlowTest, TheWelcomePageHasNoBackNorSkipAndLeadsToAccess) {
    PreludeView& v = view();
    EXPECT_EQ(v.pageIndex(), 0);
    EXPECT_EQ(v.primaryTitle(), pavane::localizedQString("prelude_welcome_action_button"));
    EXPECT_FALSE(v.actionRow()->backButton()->isVisibleTo(&v));
    EXPECT_FALSE(v.actionRow()->secondaryButton()->isVisibleTo(&v));
    EXPECT_TRUE(out_.announced.empty());  // nothing announced for the first page
    v.primaryAction();
    EXPECT_EQ(v.pageIndex(), 1);
    EXPECT_TRUE(v.goingForward());
    platform::test::drainMainQueue();
}

TEST_F(PreludeFlowTest, AccessMissingTheFirstPressAsksInOneBatchAndStaysTheSecondMovesOn) {
    PreludeView& v = view();
    v.goTo(1);
    EXPECT_TRUE(v.isSkipShown());
    EXPECT_EQ(v.primaryTitle(), pavane::localizedQString("prelude_access_action_button"));
    // The grant arrives during the press itself. Access is then complete, yet the page index must
    // still be 1 afterwards: the same press must not both ask and move on.
    out_.grantInBatch = true;  // even when everything is granted, the page stays
    v.primaryAction();
    EXPECT_EQ(out_.batches, 1);
    EXPECT_EQ(v.pageIndex(), 1);
    EXPECT_TRUE(v.accessBatchAnswered());
    EXPECT_FALSE(v.isSkipShown());
    EXPECT_EQ(v.primaryTitle(), pavane::localizedQString("prelude_access_continue"));
    // The recents are refreshed on leaving the access page, not when the batch is answered, so the
    // count is still 0 here and becomes 1 with the second press.
    EXPECT_EQ(out_.refreshes, 0);
    v.primaryAction();
    EXPECT_EQ(out_.batches, 1);
    EXPECT_EQ(out_.refreshes, 1);
    EXPECT_EQ(v.pageIndex(), 2);
    EXPECT_FALSE(config_->accessPromptSuppressed.value());  // access was granted

    // Back to the access page: still "continue", still no skip.
    v.back();
    EXPECT_EQ(v.pageIndex(), 1);
    EXPECT_FALSE(v.goingForward());
    EXPECT_EQ(v.primaryTitle(), pavane::localizedQString("prelude_access_continue"));
    EXPECT_FALSE(v.isSkipShown());
}

TEST_F(PreludeFlowTest, LeavingTheAccessPageWithAccessMissingSuppressesThePrompt) {
    // One row for each way off the access page. In the second row the first press runs the batch,
    // which grants nothing, and the second press leaves: batches is 1, refreshes is 1, the page is
    // 2 and the prompt is suppressed because access is still missing. In the third row access is
    // there from the start, so a single press leaves without a batch and nothing is suppressed.
    struct Case {
        const char* name;
        bool access, viaSkip, batchFirst;
        bool suppressed;
    };
    const Case cases[] = {
        {"skip", false, true, false, true},
        {"continue after a batch that granted nothing", false, false, true, true},
        {"continue with access already complete", true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view_.reset();
        out_ = Outside{};
        out_.access = c.access;
        // config_ is shared by all rows, so the flag is cleared here. Otherwise the true left by
        // an earlier row would show up in the last one, which expects false.
        config_->accessPromptSuppressed.setValue(false);
        PreludeView& v = view();
        v.goTo(1);
        if (c.batchFirst) v.primaryAction();
        if (c.viaSkip) v.skipAccess();
        else v.primaryAction();
        EXPECT_EQ(v.pageIndex(), 2);
        EXPECT_EQ(config_->accessPromptSuppressed.value(), c.suppressed);
        EXPECT_EQ(out_.refreshes, 1);
        EXPECT_EQ(out_.batches, c.batchFirst ? 1 : 0);
    }
}

TEST_F(PreludeFlowTest, PageChangesAnnounceTheNewTitleLaterAndTheSamePageNothing) {
    // Time stands still until the test advances it, so the delay is checked without waiting.
    // Advancing alone is not enough: the announcement is delivered through the main queue, hence a
    // drain after each step.
    platform::ScopedManualClock clock;
    PreludeView& v = view();
    v.goTo(1);
    platform::test::drainMainQueue();
    EXPECT_TRUE(out_.announced.empty());  // 0.45 s later, on the main queue
    clock->advanceSeconds(0.45);
    platform::test::drainMainQueue();
    EXPECT_EQ(out_.announced.size(), 1u);
    // Three calls, one announcement. The first goes to page 2, the second finds the card already
    // there, and 7 is clamped to 2 and so is the same page again. Together with the earlier one
    // for page 1 that makes the two entries expected below.
    v.goTo(2);
    v.goTo(2);  // already there: nothing
    v.goTo(7);  // clamped to the last page: nothing more
    clock->advanceSeconds(1.0);
    platform::test::drainMainQueue();
    EXPECT_EQ(v.pageIndex(), 2);
    ASSERT_EQ(out_.announced.size(), 2u);
    EXPECT_EQ(out_.announced[0], pavane::localized("prelude_access_main_title"));
    EXPECT_EQ(out_.announced[1], pavane::localized("prelude_settings_main_title"));
    // The lower end is clamped as well: -3 becomes page 0.
    v.goTo(-3);
    EXPECT_EQ(v.pageIndex(), 0);
}

TEST_F(PreludeFlowTest, WhileTheShortcutRecordsThePrimaryIsOffAndBackEndsTheRecording) {
    PreludeView& v = view();
    v.goTo(2);
    EXPECT_TRUE(v.isPrimaryEnabled());
    v.hotkeyModel().editModeEnabled.set(true);
    EXPECT_FALSE(v.isPrimaryEnabled());
    EXPECT_FALSE(v.actionRow()->primaryButton()->isEnabled());
    // The combination is copied before going back, to show that leaving in the middle of a
    // recording ends it without changing the shortcut.
    const auto before = v.hotkeyModel().keyCombo.get();
    v.back();
    EXPECT_FALSE(v.hotkeyModel().editModeEnabled.get());
    EXPECT_EQ(v.hotkeyModel().keyCombo.get(), before);
    EXPECT_EQ(v.pageIndex(), 1);
}

// The intent is only remembered while the user moves between pages. It is handed to the system by
// the primary action of the last page, and off counts as a choice too: it leads to one unregister
// call, not to no call at all.
TEST_F(PreludeFlowTest, LaunchAtLoginIsAppliedOnlyWhenTheLastPageFinishes) {
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        view_.reset();
        out_ = Outside{};
        out_.access = true;
        PreludeView& v = view();
        v.goTo(2);
        v.setLaunchAtLoginIntent(on);
        // Leaves the last page and returns, to show that passing through it neither applies the
        // choice nor loses it.
        v.goTo(1);
        v.goTo(2);
        EXPECT_EQ(out_.registers + out_.unregisters, 0);
        EXPECT_EQ(v.launchAtLoginIntent(), on);  // kept across pages
        v.primaryAction();
        EXPECT_EQ(out_.registers, on ? 1 : 0);
        EXPECT_EQ(out_.unregisters, on ? 0 : 1);
        EXPECT_EQ(out_.finished, 1);
        EXPECT_TRUE(config_->preludePassed.value());
        // The stored flag outlives the card, so it is cleared here. If it stayed true, the check
        // in the second pass would succeed whether or not finishing had set it.
        config_->preludePassed.setValue(false);
    }
}

// The switch said on, registering failed: the user hears of it in the main window's banner and
// the log, and the onboarding still ends.
TEST_F(PreludeFlowTest, AFailedLoginItemIsLoggedAndPushedAndTheOnboardingStillFinishes) {
    out_.loginFailure = platform::Error("LoginItem", 13, "Permission denied");
    PreludeView& v = view();
    v.goTo(2);
    v.setLaunchAtLoginIntent(true);
    std::vector<std::string> logged;
    // The callback is global to the logger and writes into the local vector, so it must be taken
    // off again before the vector goes out of scope. The error's domain arrives as the title,
    // which gives "LoginItem: Permission denied".
    divodizara::BasicLogger::setOnError([&](const std::string& title, const platform::Error& e) {
        logged.push_back(title + ": " + e.localizedDescription());
    });
    v.primaryAction();
    divodizara::BasicLogger::setOnError(nullptr);
    EXPECT_EQ(out_.registers, 1);
    ASSERT_EQ(out_.pushed.size(), 1u);
    EXPECT_EQ(out_.pushed[0].code(), 13);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0], "LoginItem: Permission denied");
    EXPECT_TRUE(config_->preludePassed.value());
    EXPECT_EQ(out_.finished, 1);
}

// Closing marks the onboarding as passed but applies nothing: no batch, no login item change. It
// also differs from skipping on the access page, since access is missing here and the prompt must
// nevertheless stay unsuppressed.
TEST_F(PreludeFlowTest, TheCloseButtonFinishesAtOnceFromEveryPage) {
    for (int page = 0; page < PreludeView::pageCount; ++page) {
        SCOPED_TRACE(page);
        view_.reset();
        out_ = Outside{};
        config_->preludePassed.setValue(false);
        config_->accessPromptSuppressed.setValue(false);
        PreludeView& v = view();
        v.goTo(page);
        // A click on the real button also covers its connection to the card. The cast is there
        // because click() belongs to the button class.
        static_cast<QPushButton*>(v.closeButton())->click();
        EXPECT_EQ(out_.finished, 1);
        EXPECT_TRUE(config_->preludePassed.value());
        EXPECT_FALSE(config_->accessPromptSuppressed.value());
        EXPECT_EQ(out_.batches + out_.registers + out_.unregisters, 0);
    }
}

TEST_F(PreludeFlowTest, PagesPushOrCrossFadeAndEndInPlace) {
    for (bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        view_.reset();
        reduceMotion_ = reduce;
        PreludeView& v = view();
        // Nothing lays the card out while it is not shown, so it gets its size by hand before the
        // pages are placed in it.
        v.resize(PreludeView::cardWidth, PreludeView::cardHeight);
        QWidget* first = v.currentPage();
        // Created only now, so that just the warnings logged from the start of the transition
        // count, not those from building the card.
        const QtWarnings warnings;
        v.goTo(1);
        EXPECT_TRUE(v.isTransitioning());
        EXPECT_TRUE(warnings.messages.isEmpty()) << warnings.messages.join(u'\n').toStdString();
        QWidget* second = v.currentPage();
        EXPECT_NE(first, second);
        // The position is read right after goTo(), with no event loop run in between, so it is the
        // start of the transition. A push starts with the new page shifted to the right, while
        // with reduced motion the page already lies at 0.
        if (!reduce) EXPECT_GT(second->x(), 0);  // enters from the trailing edge
        else EXPECT_EQ(second->x(), 0);
    }
}

// A language change builds the card anew: the first page, the switch off, no batch run yet.
TEST_F(PreludeFlowTest, ALanguageChangeRestartsAtWelcome) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/prelude-lang/defaults.json");
    lumbra::AppLanguage language(defaults);
    // The root is given a function that builds a card, not a finished card, because it has to
    // build another one when the language changes.
    lumbra::ObservesAppLanguage root(language, [this] { return new PreludeView(*config_, [] {}, services()); });
    auto* card = root.findChild<PreludeView*>();
    ASSERT_TRUE(card);
    card->goTo(1);
    // With access missing this press runs the batch, so accessBatchAnswered() is true on the old
    // card. Together with the page and the switch set below, it gives the old card a state that
    // the new one can be seen not to have inherited.
    card->primaryAction();
    card->goTo(2);
    card->setLaunchAtLoginIntent(true);
    language.set(std::string("de"));
    // Carries out deletions that Qt has put off until the event loop runs. From here on card may
    // point at a deleted widget, and the new one is taken from root.content() instead.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* fresh = qobject_cast<PreludeView*>(root.content());
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->pageIndex(), 0);
    EXPECT_FALSE(fresh->launchAtLoginIntent());
    EXPECT_FALSE(fresh->accessBatchAnswered());
    EXPECT_EQ(fresh->primaryTitle(), QString::fromStdString(pavane::localized("prelude_welcome_action_button")));
    pavane::setForceCurrentLocale(std::string("en"));
}

// ---- Chrome and pages

TEST(PreludeChrome, TheAccentPartIsTheFirstOccurrenceOrNothing) {
    using Runs = lumbra::PreludeScreenChrome::TitleRuns;
    // The three runs are the text before the accent, the accent itself and the text after it, so
    // joined together they give the title again. In "Lumbra and Lumbra" the accent is found at the
    // start: the first run is empty and the second occurrence stays ordinary text in the last.
    EXPECT_EQ(lumbra::PreludeScreenChrome::titleRuns("Welcome to Lumbra", "Lumbra"), (Runs{"Welcome to ", "Lumbra", ""}));
    EXPECT_EQ(lumbra::PreludeScreenChrome::titleRuns("Lumbra and Lumbra", "Lumbra"), (Runs{"", "Lumbra", " and Lumbra"}));
    EXPECT_EQ(lumbra::PreludeScreenChrome::titleRuns("Willkommen", "Lumbra"), (Runs{"Willkommen", "", ""}));
    EXPECT_EQ(lumbra::PreludeScreenChrome::titleRuns("Lumbra", "lumbra"), (Runs{"Lumbra", "", ""}));  // case-sensitive
    EXPECT_EQ(lumbra::PreludeScreenChrome::titleRuns("Lumbra", ""), (Runs{"Lumbra", "", ""}));
}

TEST(PreludeChrome, ALongTitleShrinksToThreeQuartersAndNoFurther) {
    // Two hundred wide letters without a space cannot fit into 816 px, so the size drops to its
    // floor: 28 pt times 0.75 is 21 pt. "Hi" fits easily and keeps 28 pt.
    lumbra::PreludeScreenChrome chrome(QString(200, QLatin1Char('W')), QString(), 44, 0, nullptr, nullptr);
    chrome.resize(880, 500);
    chrome.titleView()->resize(816, 40);
    EXPECT_DOUBLE_EQ(chrome.titlePointSize(), 21.0);
    lumbra::PreludeScreenChrome shortOne(QStringLiteral("Hi"), QString(), 44, 0, nullptr, nullptr);
    shortOne.titleView()->resize(816, 40);
    EXPECT_DOUBLE_EQ(shortOne.titlePointSize(), 28.0);
}

// A title too long for the card even at the smallest size goes on in a second line, broken between
// words, instead of being cut with an ellipsis; the text check sees the room it needs.
TEST(PreludeChrome, ATitleTooLongAtTheSmallestSizeGoesOnInMoreLinesAndIsNeverCut) {
    const QString longTitle = QStringLiteral("Разрешите Lumbra видеть ваши файлы, папки и всё остальное, что вы создаёте");
    lumbra::PreludeScreenChrome chrome(longTitle, QStringLiteral("Lumbra"), 44, 0, nullptr, nullptr);
    chrome.resize(880, 500);
    QWidget* title = chrome.titleView();
    // The title gets exactly the height it asks for at this width, which makes the later
    // comparison of its size hint with its height a real test of that answer.
    title->resize(600, title->heightForWidth(600));
    EXPECT_DOUBLE_EQ(chrome.titlePointSize(), 21.0);
    // Rebuilds the title's font at its smallest size to learn the height of one line. The weight
    // and size must follow the title's own font, or the heights below no longer compare.
    const QFontMetricsF metrics([] {
        QFont font;
        font.setPointSizeF(21.0);
        font.setWeight(QFont::DemiBold);
        return font;
    }());
    // The line height is cut to a whole number before doubling, so fractions of a pixel in the
    // font metrics cannot make a true two-line title fail.
    EXPECT_GE(title->heightForWidth(600), 2 * static_cast<int>(metrics.height())) << "the title did not go on in a second line";
    EXPECT_LE(title->sizeHint().width(), 600);
    EXPECT_LE(title->sizeHint().height(), title->height());
    // The property holds the text as shown, so an ellipsis or a lost word would make it differ
    // from the full title.
    EXPECT_EQ(title->property("shownText").toString(), longTitle);
    // A title that fits keeps one line.
    lumbra::PreludeScreenChrome shortOne(QStringLiteral("Hi"), QString(), 44, 0, nullptr, nullptr);
    EXPECT_EQ(shortOne.titleView()->heightForWidth(600), static_cast<int>(std::ceil(QFontMetricsF([] {
                  QFont font;
                  font.setPointSizeF(28.0);
                  font.setWeight(QFont::DemiBold);
                  return font;
              }()).height())));
}

TEST(PreludeChrome, TheCardIsSolidUntilTheUserTurnsTransparencyOnAndTheSystemAllowsIt) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/prelude-card/defaults.json");
    platform::Appearance appearance(false);
    lumbra::PreludeCardBackground card(18, appearance, defaults);
    EXPECT_TRUE(card.isSolid());  // key absent
    EXPECT_EQ(card.fill(platform::ColorScheme::dark), lumbra::PreludeCardBackground::solidFill(platform::ColorScheme::dark));
    defaults.set(platform::DefaultsValue(false), "reduceTransparency");
    // A change in the stored settings reaches the card through the main queue, so it has to be
    // drained before the card is asked again.
    platform::test::drainMainQueue();
    EXPECT_FALSE(card.isSolid());
    EXPECT_NE(card.fill(platform::ColorScheme::light), lumbra::PreludeCardBackground::solidFill(platform::ColorScheme::light));
    // Counting starts after the stored setting has changed, so the one change expected is that of
    // the system setting. It arrives directly, without a drain.
    int changes = 0;
    QObject::connect(&card, &lumbra::PreludeCardBackground::changed, [&] { ++changes; });
    appearance.setReduceTransparency(true);  // live
    EXPECT_TRUE(card.isSolid());
    EXPECT_EQ(changes, 1);
    // Written while the system setting still forces a solid card. Once that is lifted, only the
    // stored value can keep the card solid, which shows that a text is read as "reduce
    // transparency" and not as false.
    defaults.set(platform::DefaultsValue("yes"), "reduceTransparency");  // not a Boolean: on
    platform::test::drainMainQueue();
    appearance.setReduceTransparency(false);
    EXPECT_TRUE(card.isSolid());
}

// The card is painted in parts (plain rectangles and antialiased corners): a translucent fill must
// still be laid exactly once at every point inside, and the outside of the corners stay clear.
TEST(PreludeChrome, TheTranslucentCardIsFilledOnceEverywhereAndItsCornersStayClear) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/prelude-card-paint/defaults.json");
    defaults.set(platform::DefaultsValue(false), "reduceTransparency");
    platform::test::drainMainQueue();
    platform::Appearance appearance(false);
    lumbra::PreludeCardBackground card(18, appearance, defaults);
    ASSERT_FALSE(card.isSolid());
    // With an opaque fill a point painted twice would look like a point painted once, and the
    // comparison below would prove nothing.
    ASSERT_LT(card.fill(platform::ColorScheme::light).alpha(), 255);
    for (const double ratio : {1.0, 2.0}) {
        // The image is measured in device pixels, 1760 by 1088 at ratio 2, while the painter goes
        // on using the card's 880 by 544.
        QImage image(QSize(880, 544) * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            card.paint(painter, QRectF(0, 0, 880, 544), platform::ColorScheme::light);
        }
        // The centre gives the reference colour. A spot filled twice would be denser than this and
        // a gap would be clearer.
        const QRgb inside = image.pixel(image.width() / 2, image.height() / 2);
        // Where the parts meet: beside the corner squares, along both axes, on every side.
        const int c = static_cast<int>(18 * ratio);
        // The corner squares are 18 px wide at ratio 1 and 36 at ratio 2. The pixels c - 1 and c
        // lie on either side of the line where two parts meet, so an overlap or gap of a single
        // pixel shows up.
        for (const QPoint p : {QPoint(c - 1, image.height() / 2), QPoint(c, image.height() / 2), QPoint(image.width() - c - 1, 200),
                               QPoint(image.width() - c, 200), QPoint(image.width() / 2, c - 1), QPoint(image.width() / 2, c),
                               QPoint(c + 2, c + 2), QPoint(image.width() - c - 3, image.height() - c - 3), QPoint(c, c)})
            EXPECT_EQ(image.pixel(p), inside) << "ratio " << ratio << " at " << p.x() << "," << p.y();
        for (const QPoint p : {QPoint(0, 0), QPoint(image.width() - 1, 0), QPoint(0, image.height() - 1),
                               QPoint(image.width() - 1, image.height() - 1)})
            EXPECT_EQ(qAlpha(image.pixel(p)), 0) << "ratio " << ratio << " corner " << p.x() << "," << p.y();
    }
}

// The card keeps its rim drawn for one size, ratio and colour: after any of them changes, the same
// card must draw exactly what a card that never drew before draws.
TEST(PreludeChrome, TheKeptRimFollowsEveryChangeOfSizeRatioAndColour) {
    platform::UserDefaults defaults(platform::test::tempHome() + "/.config/prelude-card-rim/defaults.json");
    defaults.set(platform::DefaultsValue(false), "reduceTransparency");
    platform::test::drainMainQueue();
    platform::Appearance appearance(false);
    lumbra::PreludeCardBackground card(18, appearance, defaults);
    // Draws over a strong opaque colour, so that differences in translucency and pixels left
    // unpainted at the corners both show in the result.
    auto draw = [](const lumbra::PreludeCardBackground& background, QSize size, double ratio, platform::ColorScheme scheme) {
        QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(QColor(90, 140, 200));
        QPainter painter(&image);
        background.paint(painter, QRectF(QPointF(0, 0), QSizeF(size)), scheme);
        return image;
    };
    struct Step {
        QSize size;
        double ratio;
        platform::ColorScheme scheme;
        bool solid;
    };
    using platform::ColorScheme;
    // The first steps change one thing each: the colour, then the size, then the ratio, then solid
    // instead of translucent. After that several change at once, and the last card is too small
    // for the full corner radius. Keep the order when adding steps, as each one is meant to meet a
    // rim kept from the one before.
    const Step steps[] = {{{880, 544}, 2, ColorScheme::light, false}, {{880, 544}, 2, ColorScheme::dark, false},
                          {{400, 300}, 2, ColorScheme::dark, false},  {{400, 300}, 1, ColorScheme::dark, false},
                          {{400, 300}, 1, ColorScheme::dark, true},   {{880, 544}, 2, ColorScheme::light, true},
                          {{30, 20}, 2, ColorScheme::light, true}};
    for (const Step& step : steps) {
        if (step.solid != card.isSolid()) {
            defaults.set(platform::DefaultsValue(step.solid), "reduceTransparency");
            platform::test::drainMainQueue();
        }
        ASSERT_EQ(card.isSolid(), step.solid);
        // Built after the setting has been stored, so it starts out solid or translucent like the
        // kept card and has no rim from an earlier drawing.
        lumbra::PreludeCardBackground fresh(18, appearance, defaults);
        const QImage kept = draw(card, step.size, step.ratio, step.scheme);
        EXPECT_TRUE(kept == draw(fresh, step.size, step.ratio, step.scheme))
            << step.size.width() << "x" << step.size.height() << " @" << step.ratio << (step.solid ? " solid" : " translucent");
        // The rim and the plain inside meet without a seam, and the corners stay clear.
        const int c = static_cast<int>(std::min(18.0, std::min(step.size.width(), step.size.height()) / 2.0) * step.ratio);
        // The radius is limited to half the shorter side. For 30 by 20 at ratio 2 that is min(18,
        // 10) * 2 = 20 pixels, so the corners take up the whole height of 40; for 880 by 544 it is
        // the full 18 * 2 = 36.
        EXPECT_EQ(kept.pixel(c - 1, kept.height() / 2), kept.pixel(c, kept.height() / 2));
        EXPECT_EQ(kept.pixel(kept.width() / 2, c - 1), kept.pixel(kept.width() / 2, c));
        EXPECT_EQ(kept.pixel(0, 0), QColor(90, 140, 200).rgba());
    }
}

TEST(PreludeChrome, TheDotsReadTheStepAndTheRowHidesWhatItHasNot) {
    pavane::setForceCurrentLocale(std::string("en"));
    lumbra::PreludeActionRow row;
    lumbra::PreludeActionRow::Model model;
    model.pageCount = 3;
    model.currentIndex = 1;
    model.primaryTitle = QStringLiteral("Go");
    int pressed = 0;
    model.onPrimary = [&] { ++pressed; };
    row.setModel(model);
    // The index counts from 0 and the spoken step from 1, so index 1 of 3 pages reads as step 2.
    EXPECT_EQ(row.indicator()->accessibleName(), QStringLiteral("Step 2 of 3"));
    EXPECT_FALSE(row.backButton()->isVisibleTo(&row));
    EXPECT_FALSE(row.secondaryButton()->isVisibleTo(&row));  // a title without an action shows nothing
    // Now there is a title but still no action to go with it, and the button must stay hidden: a
    // title alone would offer something that does nothing.
    model.secondaryTitle = QStringLiteral("Skip");
    row.setModel(model);
    EXPECT_FALSE(row.secondaryButton()->isVisibleTo(&row));
    row.primaryButton()->click();
    EXPECT_EQ(pressed, 1);
    model.primaryEnabled = false;
    row.setModel(model);
    // click() on a disabled button does nothing in Qt, so the count staying at 1 shows that the
    // row passed primaryEnabled on to the button.
    row.primaryButton()->click();
    EXPECT_EQ(pressed, 1);
    // The current dot is wide, the others narrow.
    EXPECT_EQ(row.indicator()->capsuleWidth(1, 1.0), 18);
    EXPECT_EQ(row.indicator()->capsuleWidth(0, 1.0), 6);
    pavane::setForceCurrentLocale(std::nullopt);
}

TEST(PreludePages, TheDaysLabelShowsAWholeNumberOfThirtyToAHundredFiftyDays) {
    // Finite values are rounded and kept between 30 and 150: 44.6 gives 45, -5 gives 30 and 1e300
    // gives 150. The limit must come before the conversion to int, which is undefined for a double
    // that does not fit. Values that are not finite give 150, even minus infinity, so they have to
    // be sorted out before the limits apply.
    const std::pair<double, int> cases[] = {{90, 90},      {150, 150}, {30, 30},   {-5, 30}, {1e300, 150},
                                            {std::nan(""), 150}, {std::numeric_limits<double>::infinity(), 150},
                                            {-std::numeric_limits<double>::infinity(), 150}, {44.6, 45}};
    for (const auto& [stored, shown] : cases) EXPECT_EQ(lumbra::SettingsScreenView::shownDays(stored), shown) << stored;
}

TEST(PreludePages, WhileRecordingTheLayersTakeTheClicksAndEndTheRecordingOnly) {
    pavane::setForceCurrentLocale(std::string("en"));
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/prelude-page/defaults.json");
    lumbra::Config config(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    config.spotlightDaysAnal.setValue(90);
    lumbra::HotKeyFieldViewModel model;
    bool intent = false;
    // The switch reads and writes the local intent through this binding, so the test can see a
    // toggle without a login item. The variable must outlive the page.
    lumbra::SettingsScreenView page(model, pavane::Binding<bool>{[&] { return intent; }, [&](bool on) { intent = on; }}, config);
    page.resize(880, 470);
    // The checks below use isVisible(), which is only true for widgets in a window that is shown.
    page.show();
    EXPECT_EQ(page.daysLabel()->text(), QStringLiteral("90 days"));
    for (QWidget* catcher : page.tapCatchers()) EXPECT_FALSE(catcher->isVisible());

    // Not recording: the switch works.
    page.loginSwitch()->toggle()->click();
    EXPECT_TRUE(intent);

    model.editModeEnabled.set(true);
    for (QWidget* catcher : page.tapCatchers()) EXPECT_TRUE(catcher->isVisible());
    // A click on the login row lands on its layer: recording ends, the switch is untouched.
    QWidget* loginRowCatcher = page.tapCatchers()[1];
    // childAt() expects coordinates of the parent it is called on, so the centre of the switch is
    // mapped there first. That it then returns the layer proves the layer lies above the switch;
    // clickAt() by itself would not, since it skips hit testing.
    const QPoint switchCentre = page.loginSwitch()->mapTo(loginRowCatcher->parentWidget(), page.loginSwitch()->rect().center());
    QWidget* hit = loginRowCatcher->parentWidget()->childAt(switchCentre);
    EXPECT_EQ(hit, loginRowCatcher);
    clickAt(loginRowCatcher, switchCentre);
    EXPECT_FALSE(model.editModeEnabled.get());
    // The intent was already true, so a click that got through to the switch would have turned it
    // to false.
    EXPECT_TRUE(intent);
    for (QWidget* catcher : page.tapCatchers()) EXPECT_FALSE(catcher->isVisible());

    // The shortcut field itself stays uncovered.
    model.editModeEnabled.set(true);
    QWidget* shortcutCatcher = page.tapCatchers()[2];
    const QPoint fieldCentre = page.hotkeyField()->mapTo(shortcutCatcher->parentWidget(), page.hotkeyField()->rect().center());
    // The point may belong to the field or to some child inside it, so the test asks only that it
    // is not the layer.
    EXPECT_NE(shortcutCatcher->parentWidget()->childAt(fieldCentre), shortcutCatcher);
    model.editModeEnabled.set(false);
    pavane::setForceCurrentLocale(std::nullopt);
}

// The three rows of the settings page stand in one column: tiles, symbols and texts start at the
// same left edge. Before, a row whose text and control both reached their widest (in German the
// timeline's) spread the room left over around its items and stood about 20 px further in.
TEST(PreludePages, TheSettingsPagesRowsStartAtOneLeftEdgeInEveryLanguage) {
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/prelude-rows/defaults.json");
    lumbra::Config config(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    for (double fontScale : {1.0, 1.5}) {
        for (const std::string& code : lumbra::AppLanguage::supportedCodes()) {
            SCOPED_TRACE(code + " ×" + std::to_string(fontScale));
            // The larger font holds for as long as this object lives, so it is created before the
            // page and is gone again before the next round.
            lumbra::test::LargerFont font(fontScale);
            pavane::setForceCurrentLocale(code);
            lumbra::HotKeyFieldViewModel model;
            bool intent = false;
            lumbra::SettingsScreenView page(model, pavane::Binding<bool>{[&] { return intent; }, [&](bool on) { intent = on; }}, config);
            page.resize(880, 470);
            page.show();
            // Lets pending layout work run, as the positions are only final afterwards.
            QCoreApplication::processEvents();
            const auto blocks = page.findChildren<lumbra::TextBlock*>();
            ASSERT_EQ(page.rowSymbols().size(), 3u);
            // Exactly one text block for each row is what allows block i to be compared as the
            // text of row i below.
            ASSERT_EQ(blocks.size(), 3);
            // Tiles, symbols and texts have different parents, so their own x values do not
            // compare. Mapping to the page gives them one common origin.
            auto left = [&page](const QWidget* w) { return w->mapTo(&page, QPoint(0, 0)).x(); };
            for (std::size_t i = 1; i < 3; ++i) {
                SCOPED_TRACE("row " + std::to_string(i + 1));
                EXPECT_EQ(left(page.rowSymbols()[i]->parentWidget()), left(page.rowSymbols()[0]->parentWidget())) << "tile";
                EXPECT_EQ(left(page.rowSymbols()[i]), left(page.rowSymbols()[0])) << "symbol";
                EXPECT_EQ(left(blocks[static_cast<int>(i)]), left(blocks[0])) << "text";
            }
        }
    }
    pavane::setForceCurrentLocale(std::nullopt);
}

// Built light, then the colour theme turns dark: before the mend the subtitle and the rows'
// symbols kept their light colours until the page was built again.
TEST(PreludePages, TheSettingsPageTakesTheNewSchemesColours) {
    auto& theme = lumbra::ThemeViewModel::shared();
    // The theme is shared by the whole process, so its value is kept here and put back at the end
    // for the tests that follow.
    const auto before = theme.colorTheme.get();
    theme.apply(lumbra::Appearance::light);
    auto defaults = std::make_shared<platform::UserDefaults>(platform::test::tempHome() + "/.config/prelude-colours/defaults.json");
    lumbra::Config config(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    lumbra::HotKeyFieldViewModel model;
    bool intent = false;
    lumbra::SettingsScreenView page(model, pavane::Binding<bool>{[&] { return intent; }, [&](bool on) { intent = on; }}, config);
    // The expected symbols in the order in which rowSymbols() lists the rows. A new or moved row
    // has to be entered here too.
    const std::vector<QString> symbols = {"power", "keyboard", "clock.arrow.circlepath"};
    ASSERT_EQ(page.rowSymbols().size(), symbols.size());

    // Dark comes first because the page was built light. Going back to light then shows that the
    // colours follow in both directions without the page being built again.
    for (auto scheme : {lumbra::Appearance::dark, lumbra::Appearance::light}) {
        const bool light = scheme == lumbra::Appearance::light;
        SCOPED_TRACE(light ? "light" : "dark");
        theme.apply(scheme);
        // The argument says whether the new scheme is dark, hence the negation. The drain below
        // lets the page take in the change before its colours are read.
        basalt::Basalt::colorThemeDidChange(!light);
        platform::test::drainMainQueue();
        EXPECT_EQ(page.subtitle()->palette().color(QPalette::WindowText), lumbra::PreludeScreenChrome::pageTextColor(light));
        for (std::size_t i = 0; i < symbols.size(); ++i)
            EXPECT_EQ(page.rowSymbols()[i]->pixmap().toImage(), lumbra::SettingsScreenView::symbolImage(symbols[i])) << i;
    }
    // If both schemes had the same text colour, the subtitle check above would pass even for a
    // page that never changed.
    EXPECT_NE(lumbra::PreludeScreenChrome::pageTextColor(true), lumbra::PreludeScreenChrome::pageTextColor(false));
    theme.colorTheme.set(before);
    theme.apply(lumbra::Appearance::system);
}

TEST(PreludePages, TheWelcomeIconFallsBackToTheApplicationsIcon) {
    // Asks only that some picture comes back for this size, not which of the sources supplied it.
    EXPECT_FALSE(lumbra::WelcomeScreenView::iconPixmap(230).isNull());
}

}  // namespace
