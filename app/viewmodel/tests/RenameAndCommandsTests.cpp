// Renaming in place (the verdict table, the move that never replaces, the tracking afterwards) and
// the commands on the selection (delete with the neighbour after it, copy, open, information).

#include "app/base/Config.h"
#include "app/cache/RenameProgress.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/pipeline/RecentsStore.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"
#include "app/viewmodel/RenameService.h"
#include "app/viewmodel/tests/ScriptedHost.h"
#include "app/startup/EngineServices.h"

#include "Divodizara/core/Logger.h"
#include "platform/basalt/ConfigUserDefaults.h"
#include "platform/basalt/SignalsService.h"
#include "platform/core/Clock.h"
#include "platform/core/FileOps.h"
#include "platform/core/Logger.h"
#include "platform/dispatch/DispatchTesting.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/testsupport/TempHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using lumbra::LBCAction;
using lumbra::MainViewModel;
using lumbra::SelectionHolder;
using platform::URL;
namespace RenameService = lumbra::RenameService;
using Verdict = RenameService::Verdict;

std::string rcRead(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class RenameAndCommandsTest : public ::testing::Test {
protected:
    // The models share the fixture's selection and tile progress, never the process's.
    RenameAndCommandsTest() {
        // The kind lists of the list state collapse the process's grouped folders, brought up as
        // the start-up does.
        lumbra::startEngineServices();
        lumbra::RecentsModel::Services services{
            &store, std::nullopt, lumbra::RecentsModel::Search{[](const std::string&) {}, [] {}, &results, &searching},
            [] { return std::vector<std::string>(); }, [](const URL&) { return std::optional<platform::Date>(); },
            &signals, nullptr};
        services.selection = &selectionHolder;
        recents = std::make_unique<lumbra::RecentsModel>(std::move(services));
        model = std::make_unique<MainViewModel>(MainViewModel::Services{.config = config.get(),
                                                                        .recents = recents.get(),
                                                                        .signals = &signals,
                                                                        .selection = &selectionHolder,
                                                                        .renameProgress = &progress});
        token = model->lbAction.sink([this](const LBCAction& a) { sent.push_back(a); });
        settle();
    }
    ~RenameAndCommandsTest() override {
        model.reset();
        recents.reset();
        settle();
    }
    void settle() { platform::test::drainMainQueue(); }
    URL file(const std::string& name, const std::string& contents = "x") {
        return URL::fileURLWithPath(platform::test::writeFile(name, contents), false);
    }
    URL folder(const std::string& name) {
        std::filesystem::create_directories(home + "/" + name);
        return URL::fileURLWithPath(home + "/" + name, true);
    }

    platform::ScopedManualClock clock;
    lumbra::test::ScriptedHost host;
    std::string home = platform::test::tempHome();
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(home + "/.config/test/defaults.json");
    std::unique_ptr<lumbra::Config> config =
        std::make_unique<lumbra::Config>(std::make_shared<basalt::ConfigUserDefaults>(defaults));
    lumbra::RecentsStore store{[] { return false; }};
    platform::Published<lumbra::SharedList<URL>> results;
    platform::Published<bool> searching{false};
    basalt::SignalsService signals;
    SelectionHolder selectionHolder;
    lumbra::RenameProgress progress;
    std::unique_ptr<lumbra::RecentsModel> recents;
    std::unique_ptr<MainViewModel> model;
    platform::AnyCancellable token;
    std::vector<LBCAction> sent;
};

TEST_F(RenameAndCommandsTest, VerdictTable) {
    const URL report = file("report.txt");
    file("other.txt");
    ASSERT_EQ(::link((home + "/report.txt").c_str(), (home + "/link.txt").c_str()), 0);
    const URL notes = file("notes");
    const URL dir = folder("Folder");
    // Names with white space at an end: the untouched field is no rename (it was trimmed and so
    // renamed, or asked about an extension change "txt " to "txt").
    const URL spaced = file(" notes.txt"), trailing = file("draft.txt ");
    const auto at = [&](const std::string& name) { return URL::fileURLWithPath(home + "/" + name, false); };
    using Change = RenameService::ExtensionChange;
    std::string e100;
    for (int i = 0; i < 100; ++i) e100 += "é";

    struct Case {
        URL item;
        std::string proposed;
        Verdict expected;
    } cases[] = {
        {report, "  report.txt \n", Verdict::noChange()},
        {spaced, " notes.txt", Verdict::noChange()},
        {trailing, "draft.txt ", Verdict::noChange()},
        {spaced, "notes.md", Verdict::rename(at("notes.md"), Change{"txt", "md"})},
        {report, "", Verdict::noChange()},
        {report, "   ", Verdict::noChange()},
        {report, "a/b.txt", Verdict::invalidName()},
        {report, "a:b.txt", Verdict::invalidName()},
        {report, "a\tb.txt", Verdict::invalidName()},
        {report, "a\x7f.txt", Verdict::invalidName()},
        {report, "\xff.txt", Verdict::invalidName()},
        {report, ".", Verdict::invalidName()},
        {report, "..", Verdict::invalidName()},
        {report, std::string(251, 'a') + ".txt", Verdict::rename(at(std::string(251, 'a') + ".txt"))},
        {report, std::string(252, 'a') + ".txt", Verdict::invalidName()},
        {report, e100 + ".txt", Verdict::rename(at(e100 + ".txt"))},
        {report, "other.txt", Verdict::nameTaken("other.txt")},
        {report, "link.txt", Verdict::rename(at("link.txt"))},
        {report, "report.TXT", Verdict::rename(at("report.TXT"))},
        {report, "report", Verdict::rename(at("report"), Change{"txt", ""})},
        {report, "report.md", Verdict::rename(at("report.md"), Change{"txt", "md"})},
        {notes, "notes.txt", Verdict::rename(at("notes.txt"), Change{"", "txt"})},
        {dir, "Folder.v2", Verdict::rename(URL::fileURLWithPath(home + "/Folder.v2", true))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RenameService::verdict(c.item, c.proposed), c.expected) << "\"" << c.proposed << "\"";
}

TEST_F(RenameAndCommandsTest, ARenameMovesTracksAndRevealsTheItem) {
    const URL from = file("a.txt");
    recents->setRecentsDisplayed({from});
    selectionHolder.setSelection({from});
    model->beginRenameOfSelection();
    EXPECT_EQ(selectionHolder.renamingURL.get(), from);

    model->commitRename(file("unrelated.txt"), "b.txt");  // not the item being edited: nothing
    EXPECT_EQ(selectionHolder.renamingURL.get(), from);

    model->commitRename(from, "b.txt");
    EXPECT_FALSE(selectionHolder.renamingURL.get()) << "the edit ends at once";
    platform::test::drainMainQueue();  // the rename runs on the next turn
    const URL to = URL::fileURLWithPath(home + "/b.txt", false);
    EXPECT_FALSE(selectionHolder.renamingURL.get());
    EXPECT_EQ(rcRead(home + "/b.txt"), "x");
    EXPECT_TRUE(progress.inFlight.get().contains(to.path()));
    EXPECT_TRUE(selectionHolder.isInFlightMove(from));

    recents->setRecentsDisplayed({URL::fileURLWithPath(home + "/c.txt", false)});  // not there yet
    settle();
    EXPECT_NE(std::find(sent.begin(), sent.end(), LBCAction::RevealItem(to)), sent.end());
    EXPECT_TRUE(progress.inFlight.get().contains(to.path()));
    recents->setRecentsDisplayed({to});
    settle();
    EXPECT_FALSE(progress.inFlight.get().contains(to.path()));

    // Once the person selects something in the grid (it counts each click and arrow key), later
    // lists no longer ask to reveal the renamed file: their choice stays.
    sent.clear();
    ++selectionHolder.userChoices;
    recents->setRecentsDisplayed({URL::fileURLWithPath(home + "/d.txt", false), to});
    settle();
    EXPECT_EQ(std::find(sent.begin(), sent.end(), LBCAction::RevealItem(to)), sent.end());

    clock->advanceSeconds(4.0);
    settle();
    EXPECT_EQ(host.focusCalls, 1);
    EXPECT_FALSE(lumbra::RenameSession::current());
}

// The move never replaces: a file that appears after the verdict, or the other name of a hard
// link, gives the name-taken alert and leaves both files as they were.
TEST_F(RenameAndCommandsTest, TheMoveNeverReplaces) {
    const URL from = file("a.txt", "mine");
    const auto verdict = RenameService::verdict(from, "b.txt");
    ASSERT_EQ(verdict.kind, Verdict::Kind::rename);
    file("b.txt", "theirs");
    EXPECT_FALSE(model->applyRename(from, "b.txt")) << "the verdict now finds the name taken";
    EXPECT_FALSE(model->performRenameMove(from, verdict.destination)) << "and the move itself refuses";
    EXPECT_EQ(rcRead(home + "/a.txt"), "mine");
    EXPECT_EQ(rcRead(home + "/b.txt"), "theirs");
    ASSERT_EQ(host.alerts.size(), 2u);
    EXPECT_EQ(host.alerts[1], "rename_error_taken_title b.txt | rename_error_taken_body");

    // Two names of one file: the two-step move refuses at its second step and puts it back.
    ASSERT_EQ(::link((home + "/a.txt").c_str(), (home + "/c.txt").c_str()), 0);
    EXPECT_FALSE(model->applyRename(from, "c.txt"));
    EXPECT_EQ(rcRead(home + "/a.txt"), "mine");
    EXPECT_EQ(rcRead(home + "/c.txt"), "mine");
    EXPECT_EQ(host.alerts.back(), "rename_error_taken_title c.txt | rename_error_taken_body");
    EXPECT_TRUE(progress.inFlight.get().empty());
}

// A name that is not UTF-8 keeps its own bytes where the edit left its text alone; where the edit
// covered such a byte, the rename first says what the name will become. Before, every U+FFFD of the
// field reached the disk in place of the byte it stood for, silently.
TEST_F(RenameAndCommandsTest, AnEditedNameThatIsNotUtf8KeepsTheBytesTheEditLeftAlone) {
    const std::string r = "\xEF\xBF\xBD";  // how the field shows a byte that does not decode
    constexpr int rename = lumbra::ViewModelHost::firstButton, cancel = rename + 1;
    struct Case {
        std::string own, typed;
        std::string asked;  // the title of the question before the rename; empty: none
        int answer;
        std::string onDisk;  // the file's name afterwards
    } cases[] = {
        {"caf\xE9 L1.txt", "caf" + r + " L1 2.txt", "", 0, "caf\xE9 L1 2.txt"},
        {"\xFF\xFE.txt", r + r + " (copy).txt", "", 0, "\xFF\xFE (copy).txt"},
        {"caf\xE9 L2.txt", "caf" + r + " L2.txt", "", 0, "caf\xE9 L2.txt"},  // the text untouched: no change
        {"caf\xE9 L3.txt", "caf\xC3\xA9 L3.txt", "rename_bytes_dropped_title caf\xC3\xA9 L3.txt", rename, "caf\xC3\xA9 L3.txt"},
        {"caf\xE9 L4.txt", "caf\xC3\xA9 L4.txt", "rename_bytes_dropped_title caf\xC3\xA9 L4.txt", cancel, "caf\xE9 L4.txt"},
        // The untouched byte at the front stays; the one the edit covered goes.
        {"\xE9 L5 \xFF.txt", r + " L6.txt", "rename_bytes_dropped_title " + r + " L6.txt", rename, "\xE9 L6.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const URL from = file(c.own, "mine");
        host.modals.clear();
        host.responses = {c.answer};
        selectionHolder.renamingURL.set(from);
        model->commitRename(from, c.typed);
        platform::test::drainMainQueue();
        if (c.asked.empty()) {
            EXPECT_TRUE(host.modals.empty());
        } else {
            ASSERT_EQ(host.modals.size(), 1u);
            EXPECT_EQ(host.modals[0].messageText, c.asked);
        }
        EXPECT_EQ(rcRead(home + "/" + c.onDisk), "mine");
        if (c.onDisk != c.own) {
            EXPECT_FALSE(std::filesystem::exists(from.path()));
        }
    }
    EXPECT_TRUE(host.alerts.empty());
}

TEST_F(RenameAndCommandsTest, AFailedMoveInAFolderThatCannotBeWrittenOffersAccess) {
    const URL from = file("a.txt");
    host.unwritable = {home};
    EXPECT_FALSE(model->performRenameMove(from, URL::fileURLWithPath(home + "/gone/b.txt", false)));
    ASSERT_EQ(host.modals.size(), 1u);
    EXPECT_EQ(host.modals[0].messageText, "accessView_no_access");
    EXPECT_TRUE(host.alerts.empty());

    host.unwritable.clear();
    EXPECT_FALSE(model->performRenameMove(from, URL::fileURLWithPath(home + "/gone/b.txt", false)));
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].rfind("rename_error_failed_title | ", 0), 0u);
}

// A failed rename takes back only its own in-flight marks: a file still being moved by another
// move is not read as deleted externally, and the selection stays.
TEST_F(RenameAndCommandsTest, AFailedRenameKeepsTheMarksOfOtherMoves) {
    const URL moving = file("moving.txt");
    const URL other = file("other.txt");
    auto& holder = selectionHolder;
    recents->handleRecentsUpdate({moving, other});
    holder.setSelection({moving});
    holder.markInFlightMove({moving}, 30.0);

    EXPECT_FALSE(model->performRenameMove(other, URL::fileURLWithPath(home + "/gone/x.txt", false)));

    ::unlink(moving.path().c_str());  // the other move took it away
    platform::ScopedLogCapture logs;
    divodizara::BasicLogger::setPublicReleaseLogging(true);
    recents->handleRecentsUpdate({other});
    ASSERT_TRUE(platform::test::runMainUntil([&] { return !recents->externalDeleteCheckPending(); }));
    divodizara::BasicLogger::setPublicReleaseLogging(false);
    bool suppressed = false, deleted = false;
    for (const auto& line : logs.messages()) {
        suppressed |= line.find("SUPPRESSED (in-flight move)") != std::string::npos;
        deleted |= line.find("deleted externally") != std::string::npos;
    }
    EXPECT_TRUE(suppressed);
    EXPECT_FALSE(deleted);
    EXPECT_EQ(holder.selection.get(), std::set<URL>{moving});
}

TEST_F(RenameAndCommandsTest, NoEditStartsForTwoItemsAnUndisplayedOneOrNone) {
    const URL a = file("a.txt"), b = file("b.txt");
    recents->setRecentsDisplayed({a});
    for (const auto& selection : {std::set<URL>{a, b}, std::set<URL>{b}, std::set<URL>{}}) {
        selectionHolder.setSelection(selection);
        model->beginRenameOfSelection();
        EXPECT_FALSE(selectionHolder.renamingURL.get());
    }
}

// After a delete the next published list selects the survivor at the first removed position, or,
// with nothing after it, the first survivor of the list; with none the selection is cleared.
TEST_F(RenameAndCommandsTest, NeighbourSelectionAfterADelete) {
    std::vector<URL> list;
    for (int i = 0; i < 10; ++i) list.push_back(URL::fileURLWithPath("/p/f" + std::to_string(i), false));
    struct Case {
        std::vector<int> deleted;
        std::optional<int> expected;
    } cases[] = {{{8, 9}, 0}, {{3, 7}, 4}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, std::nullopt}};
    for (const auto& c : cases) {
        recents->setRecentsDisplayed(list);
        settle();
        std::set<URL> selection;
        std::vector<URL> next;
        for (int i = 0; i < 10; ++i) {
            if (std::find(c.deleted.begin(), c.deleted.end(), i) != c.deleted.end()) selection.insert(list[i]);
            else next.push_back(list[i]);
        }
        selectionHolder.setSelection(selection);
        model->deleteSelectedFiles();
        ASSERT_EQ(host.binned.back().size(), c.deleted.size());
        host.binCompletion();
        settle();
        recents->setRecentsDisplayed(next);
        settle();
        const auto now = selectionHolder.selection.get();
        if (c.expected)
            EXPECT_EQ(now, std::set<URL>{list[*c.expected]});
        else
            EXPECT_TRUE(now.empty());
    }

    // A cancelled delete (no completion) selects nothing.
    recents->setRecentsDisplayed(list);
    settle();
    selectionHolder.setSelection({list[2]});
    model->deleteSelectedFiles();
    recents->setRecentsDisplayed({list[0]});
    settle();
    EXPECT_EQ(selectionHolder.selection.get(), std::set<URL>{list[2]});
}

TEST_F(RenameAndCommandsTest, CopyOpenAndInformationWorkOnTheDisplayedSelection) {
    std::vector<URL> list;
    for (int i = 0; i < 12; ++i) list.push_back(file("f" + std::to_string(i) + ".txt"));
    const URL hidden = file("hidden.txt");
    recents->setRecentsDisplayed(list);

    selectionHolder.setSelection({list[0], hidden});
    model->copySelectedFiles();
    EXPECT_EQ(host.copied.back(), std::vector<URL>{list[0]}) << "undisplayed items are left out";

    selectionHolder.setSelection(std::set<URL>(list.begin(), list.end()));
    model->showInfoForSelection();
    EXPECT_EQ(host.infos.size(), 10u);

    model->openSelected();
    EXPECT_EQ(host.opened.size(), 1u) << "one item is opened";
    host.unreadable = {list[0].path(), list[1].path(), list[10].path(), list[11].path()};
    model->openSelected();
    EXPECT_EQ(host.opened.size(), 1u);
    ASSERT_EQ(host.modals.size(), 1u);
    EXPECT_EQ(host.modals[0].messageText, "accessView_no_access");
}

}  // namespace
