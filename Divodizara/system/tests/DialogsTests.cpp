/*
 * Checks how dialog options become QFileDialog settings and what the open and save calls return.
 * The first tests build a panel and inspect its dialog without showing it. The others run the real
 * modal calls, which block until the dialog closes, so each one first queues an action with
 * whenModal that selects something and accepts or rejects. The files and folders they choose from
 * are made in a temporary home. Cancelling gives no value at all, whereas confirming gives a value
 * that may still be an empty list.
 */
#include "Divodizara/system/Dialogs.h"

#include "platform/testsupport/TempHome.h"
#include "platform/ui/OpenPanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <functional>

using divodizara::MacOsDialogs;
using divodizara::MacOsDlgSettings;
using divodizara::MacOsSaveDlgSettings;
using platform::URL;
namespace fs = std::filesystem;

namespace {

// Runs `act` on the dialog once it runs modally (from the dialog's own event loop, no waiting).
void whenModal(std::function<void(QFileDialog&)> act) {
    // Must be called before the modal call: the zero timer fires only once an event loop runs,
    // which here is the dialog's own. It fires once, so each dialog needs its own whenModal. The
    // action is copied into the timer because this function returns before it runs.
    QTimer::singleShot(0, qApp, [act] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        // The cast gives null when no file dialog is active; the assertion then leaves the lambda
        // before the pointer is used.
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

// Creates missing parents too, and marks the URL as a directory.
URL folder(const std::string& relative) {
    const std::string path = platform::test::tempHome() + "/" + relative;
    fs::create_directories(path);
    return URL::fileURLWithPath(path, true);
}

URL file(const std::string& relative) {
    return URL::fileURLWithPath(platform::test::writeFile(relative, "x"), false);
}

TEST(SysDialogs, OpenPanelTakesTitleStartFolderButtonAndOptions) {
    const URL start = folder("start");
    // Multiple choice is requested here, yet the mode below is still Directory, since QFileDialog
    // has no mode for several directories.
    auto panel = MacOsDialogs::makeOpenPanel("Add folders", {MacOsDlgSettings::canChooseDirs}, start,
                                             std::string("Watch"), true);
    QFileDialog* d = panel->dialog();
    EXPECT_EQ(d->windowTitle(), "Add folders");
    EXPECT_EQ(d->accessibleDescription(), "Add folders");  // the message is the title
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(d->fileMode(), QFileDialog::Directory);
    EXPECT_TRUE(d->testOption(QFileDialog::ShowDirsOnly));
    EXPECT_FALSE(d->testOption(QFileDialog::ReadOnly));  // folders can be made
    EXPECT_TRUE(d->isSizeGripEnabled());
    EXPECT_FALSE(d->filter() & QDir::Hidden);
    // Comparing as fs::path ignores repeated separators that would make equal strings differ.
    EXPECT_EQ(fs::path(d->directory().absolutePath().toStdString()), fs::path(start.path()));
    EXPECT_EQ(d->labelText(QFileDialog::Accept), "Watch");
}

TEST(SysDialogs, OptionSetsDecideWhatCanBeChosen) {
    struct Case {
        std::set<MacOsDlgSettings> conf;
        bool many;
        QFileDialog::FileMode mode;
        bool filesShown;
    };
    // The flag for many matters only when files can be chosen: it turns ExistingFile into
    // ExistingFiles. Folders alone give Directory, and files together with folders use the file
    // mode with files shown.
    const Case cases[] = {
        {{}, true, QFileDialog::ExistingFile, false},  // nothing to choose: folders to browse only
        {{MacOsDlgSettings::canChooseDirs}, false, QFileDialog::Directory, false},
        {{MacOsDlgSettings::canChooseFiles}, false, QFileDialog::ExistingFile, true},
        {{MacOsDlgSettings::canChooseFiles}, true, QFileDialog::ExistingFiles, true},
        {{MacOsDlgSettings::canChooseFiles, MacOsDlgSettings::canChooseDirs}, true, QFileDialog::ExistingFiles, true},
    };
    for (const auto& c : cases) {
        auto panel = MacOsDialogs::makeOpenPanel("t", c.conf, std::nullopt, std::nullopt, c.many);
        QFileDialog* d = panel->dialog();
        // On failure the option count and the flag print side by side, such as 21 for the last
        // row.
        EXPECT_EQ(d->fileMode(), c.mode) << c.conf.size() << c.many;
        EXPECT_EQ(bool(d->filter() & QDir::Files), c.filesShown) << c.conf.size() << c.many;
    }
    auto hidden = MacOsDialogs::makeOpenPanel("t", {MacOsDlgSettings::showsHiddenFiles}, std::nullopt, std::nullopt, false);
    EXPECT_TRUE(hidden->dialog()->filter() & QDir::Hidden);
    // Without a button text the dialog keeps its standard one.
    auto plain = MacOsDialogs::makeOpenPanel("t", {MacOsDlgSettings::canChooseFiles}, std::nullopt, std::nullopt, false);
    EXPECT_FALSE(plain->prompt.has_value());
    // The standard label depends on style and language, so the test only rules out the custom text
    // used by the other test.
    EXPECT_NE(plain->dialog()->labelText(QFileDialog::Accept), "Watch");
}

TEST(SysDialogs, SavePanelTakesFolderNameAndHiddenOption) {
    const URL start = folder("out");
    auto panel = MacOsDialogs::makeSavePanel("Export", start, "list.txt", {MacOsSaveDlgSettings::showsHiddenFiles});
    QFileDialog* d = panel->dialog();
    EXPECT_EQ(d->windowTitle(), "Export");
    EXPECT_EQ(d->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(d->filter() & QDir::Hidden);
    EXPECT_EQ(fs::path(d->directory().absolutePath().toStdString()), fs::path(start.path()));
    // Guards the front() below. The suggested name shows up as a selection, joined to the start
    // folder.
    ASSERT_EQ(d->selectedFiles().size(), 1);
    EXPECT_EQ(fs::path(d->selectedFiles().front().toStdString()), fs::path(start.path()) / "list.txt");
}

TEST(SysDialogs, CancellingGivesNothingEvenWithASelection) {
    const URL start = folder("c");
    const URL a = file("c/a.txt");
    // The file is selected before rejecting, so a result built from the selection alone, without
    // regard to how the dialog ended, would be caught.
    whenModal([&](QFileDialog& d) {
        d.selectFile(QString::fromStdString(a.path()));
        d.reject();
    });
    EXPECT_FALSE(MacOsDialogs::openMany("t", {MacOsDlgSettings::canChooseFiles}, start).has_value());
    // The earlier timer is spent, so the next dialog needs a new one.
    whenModal([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(MacOsDialogs::open("t", {MacOsDlgSettings::canChooseFiles}, start).has_value());
    whenModal([](QFileDialog& d) { d.reject(); });
    EXPECT_FALSE(MacOsDialogs::save("t", start, "n.txt", {}).has_value());
}

TEST(SysDialogs, ConfirmingGivesTheChosenItems) {
    const URL start = folder("o");
    const URL a = file("o/a.txt");
    whenModal([&](QFileDialog& d) {
        d.selectFile(QString::fromStdString(a.path()));
        // QFileDialog::accept is protected, while QDialog::accept is public. The cast makes the
        // call possible, and because the method is virtual, QFileDialog's own checks still run.
        static_cast<QDialog&>(d).accept();
    });
    auto one = MacOsDialogs::open("t", {MacOsDlgSettings::canChooseFiles}, start);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->path(), a.path());

    const URL sub = folder("o/sub");
    whenModal([&](QFileDialog& d) {
        d.selectFile(QString::fromStdString(sub.path()));
        static_cast<QDialog&>(d).accept();
    });
    auto dirs = MacOsDialogs::openMany("t", {MacOsDlgSettings::canChooseDirs}, start);
    ASSERT_TRUE(dirs.has_value());
    ASSERT_EQ(dirs->size(), 1u);
    EXPECT_EQ(dirs->front().path(), sub.path());

    // Nothing is selected here, so the saved path must come from the suggested name and the start
    // folder.
    whenModal([&](QFileDialog& d) { static_cast<QDialog&>(d).accept(); });
    auto saved = MacOsDialogs::save("t", start, "new.txt", {});
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->path(), start.path() + "/new.txt");
}

TEST(SysDialogs, SeveralChosenFilesComeBackInOrderAndOpenKeepsOne) {
    const URL start = folder("m");
    const URL a = file("m/a.txt"), b = file("m/b.txt"), c = file("m/c.txt");
    auto chooseThree = [](QFileDialog& d) {
        // Several quoted names in one string select several files in the dialog's folder. The
        // order c, a, b is not alphabetical, so sorting the result would break the test.
        d.selectFile("\"c.txt\" \"a.txt\" \"b.txt\"");
        static_cast<QDialog&>(d).accept();
    };
    whenModal(chooseThree);
    auto many = MacOsDialogs::openMany("t", {MacOsDlgSettings::canChooseFiles}, start);
    ASSERT_TRUE(many.has_value());
    std::vector<std::string> paths;
    for (const auto& u : *many) paths.push_back(u.path());
    EXPECT_EQ(paths, (std::vector<std::string>{c.path(), a.path(), b.path()}));

    // A dialog that hands back several items to a single-choice panel: only the first counts.
    whenModal([](QFileDialog& d) {
        // The single-choice panel must be widened first, or the two names could not both be
        // selected. "b.txt" comes first so that the expected item is not also the alphabetical
        // first.
        d.setFileMode(QFileDialog::ExistingFiles);
        d.selectFile("\"b.txt\" \"a.txt\"");
        static_cast<QDialog&>(d).accept();
    });
    auto one = MacOsDialogs::open("t", {MacOsDlgSettings::canChooseFiles}, start);
    ASSERT_TRUE(one.has_value());
    EXPECT_EQ(one->path(), b.path());
}

TEST(SysDialogs, ItemsOfAKindThePanelRefusesAreDropped) {
    // A native dialog could hand back a file to a folders-only panel; it is not passed on.
    const URL start = folder("k");
    const URL a = file("k/a.txt");
    whenModal([&](QFileDialog& d) {
        // Changes only the dialog, not the panel's options, so the panel receives a file although
        // it was asked for folders.
        d.setFileMode(QFileDialog::ExistingFile);
        d.selectFile(QString::fromStdString(a.path()));
        static_cast<QDialog&>(d).accept();
    });
    auto dirs = MacOsDialogs::openMany("t", {MacOsDlgSettings::canChooseDirs}, start);
    ASSERT_TRUE(dirs.has_value());
    // The dialog was confirmed, so the result has a value; dropping the refused file leaves it
    // empty, which differs from a cancel.
    EXPECT_TRUE(dirs->empty());
}

}  // namespace
