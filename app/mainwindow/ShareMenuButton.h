#pragma once

// The share entry of a tile's context menu, and the menu row button.
//
// ShareMenuButton adds the item "main_window_context_share_1" (with the share symbol) to a menu;
// choosing it runs showSharePicker(). There is no system share sheet on Linux: the picker is a
// small menu popped up at the pointer over the main panel on the next main-queue turn, with
// "E-mail" (the desktop's mail composer through xdg-email, one --attach per file, run with an
// argument vector; left out when xdg-email is not installed) and "Copy" (the files' URLs on the
// clipboard). Files that vanished are left out; with none left, or with no main panel, nothing is
// shown. The last picker is kept in activeSharePicker() until the next replaces it. Where the
// picker appears and how the composer is started are given to the constructor (tests pass their
// own; empty: at the pointer on the next turn, and a detached process); a copy, such as the one
// the menu item keeps, shares them.
//
// LumbraMenuBtn is a row of a custom menu: a symbol and a label at a fixed width, 17 high, the
// whole row taking clicks, drawn with MenuBtnStyle. Main thread.

#include "platform/core/URL.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace lumbra {

class ShareMenuButton {
public:
    // Shows the picker (the default pops it up at the pointer).
    using Presenter = std::function<void(QMenu&)>;
    // Starts a program with its arguments, no shell between; false when it could not be started
    // (the default starts it detached).
    using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& args)>;

    explicit ShareMenuButton(std::vector<platform::URL> urls, Presenter present = {}, Launcher launch = {})
        : urls(std::move(urls)), present_(std::move(present)), launch_(std::move(launch)) {}

    // Appends the share item to `menu`; the item shares this button's files.
    QAction* addTo(QMenu& menu) const;
    void showSharePicker() const;

    // The picker shown last (none before the first share, or once it is gone).
    static QMenu* activeSharePicker();
    // The argument vector of the e-mail composer for the files (no shell).
    static std::vector<std::string> emailArguments(const std::vector<platform::URL>& files);

    std::vector<platform::URL> urls;

private:
    Presenter present_;
    Launcher launch_;
};

class LumbraMenuBtn : public QWidget {
    Q_OBJECT
public:
    LumbraMenuBtn(const QString& sfImg, const QString& lbl, int width, std::function<void()> action,
                  QWidget* parent = nullptr);

private:
    std::function<void()> action_;
};

}  // namespace lumbra
