#pragma once

// The chooser of an application to open a file with: the applications installed for the person,
// each by its name and icon, narrowed by typing. The filter field has the keyboard: letters narrow
// the list (a name holding the typed text, in any case), Up and Down move in it, Return (or a
// double-click, or the Open button) chooses the selected one, Escape closes the chooser choosing
// nothing. The first application shown is selected whenever the list changes.
//
//   ApplicationChooser chooser(rows, texts, readIconLater);
//   if (auto index = chooser.runModal()) open(file, apps[*index]);
//
// A caller whose list takes time to read opens the chooser with none and hands the list to
// setApplications() when it is there (on the main queue, also while runModal() runs): the rows
// come in narrowed by what was typed meanwhile.
//
// The caller lists the applications and opens the file with the one chosen; the chooser only
// shows them. Icons are outside input (a desktop entry names any theme icon or file): the chooser
// never reads one itself. A caller that reads the list off the main thread reads the icons there
// too and hands each as `picture` (iconPixels() square), so the rows come in with their icons in
// one change of the list; otherwise the chooser asks the caller's loader for a row's `icon`, which
// reads off the main thread and hands the picture back on the main queue. A row shows the generic
// application symbol until then (and for good when there is none). Pictures are plain images; the
// chooser makes the pixmaps and icons the list draws on the main thread. A top-level dialog, so
// while a floating panel shows, it stands over it and gives it the keyboard back when it closes
// (WindowStacking).
//
// Threads: main thread only.

#include "platform_ui_export.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QDialog;
class QLineEdit;
class QListWidget;
class QWidget;

namespace platform {

class PLATFORM_UI_EXPORT ApplicationChooser {
public:
    struct Application {
        QString name;
        std::string icon;  // a theme icon name or an image file's path; empty: none
        QImage picture;    // the icon, read already; null: asked of the loader (when `icon` names one)
    };
    struct Texts {
        QString title;              // the window's title
        QString filterPlaceholder;  // shown in the empty filter field
        QString open;               // the button that chooses
        QString cancel;
    };
    // Reads `icon` drawn to fit `side` pixels, off the main thread, and hands it to `done` on the
    // main queue (never, when there is none).
    using IconLoader = std::function<void(const std::string& icon, int side, std::function<void(QImage)> done)>;

    ApplicationChooser(std::vector<Application> applications, Texts texts, IconLoader icons = {}, QWidget* parent = nullptr);
    ~ApplicationChooser();
    ApplicationChooser(const ApplicationChooser&) = delete;
    ApplicationChooser& operator=(const ApplicationChooser&) = delete;

    // Shows these applications in place of the ones it had; indices are this list's from now on.
    void setApplications(std::vector<Application> applications);

    // The side in pixels of the rows' icons on this screen (what a picture is read to fit). Main
    // thread.
    static int iconPixels();

    // Runs the chooser in its own event loop: the index (in the given list) of the chosen
    // application, none when it was closed without one.
    std::optional<std::size_t> runModal();

    // For tests: the dialog, its filter field and its list (a row's data, Qt::UserRole, is the
    // application's index).
    QDialog* dialog() const;
    QLineEdit* filterField() const;
    QListWidget* list() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
