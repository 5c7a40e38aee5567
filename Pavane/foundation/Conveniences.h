#pragma once

// Small conveniences.
//
// openSettings(): runs the application's settings command: in the main menu bar's menu named
//   "app" (objectName), the last action with the preferences role; failing that, the application
//   delegate's showSettingsWindow, else its showPreferencesWindow (a delegate offers them by
//   deriving from SettingsWindowShowing / PreferencesWindowShowing); else nothing.
// internalIdentifier / internalItemAction: an action's identifier (its objectName, none when
//   empty) and a closure that triggers it.
// contentOffset / setContentOffset / contentSizeFixed: the scroll position of a scroll area (the
//   top-left of the visible part of the content), set at once or animated over 0.3 s, and the far
//   corner of the visible part (offset plus viewport size).
// EdgeInsets: top, leading, bottom, trailing from optional lengths (absent counts as 0).
// makeFullyIntaractable(Overlay): the clickable, nearly invisible colour behind (over) the widget,
//   so its whole frame takes clicks and hovering, also in translucent windows.
// cursor / cursorPointHand: shows a cursor while the pointer is over the widget; each enter pushes
//   and each leave pops the application's cursor stack, one main-queue turn later.

#include "pavane_export.h"

#include <QCursor>
#include <QMargins>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>
#include <string>

class QAbstractScrollArea;
class QAction;
class QWidget;

namespace pavane {

class PAVANE_EXPORT SettingsWindowShowing {
public:
    virtual ~SettingsWindowShowing();
    virtual void showSettingsWindow() = 0;
};

class PAVANE_EXPORT PreferencesWindowShowing {
public:
    virtual ~PreferencesWindowShowing();
    virtual void showPreferencesWindow() = 0;
};

PAVANE_EXPORT void openSettings();

PAVANE_EXPORT std::optional<std::string> internalIdentifier(const QAction* item);
PAVANE_EXPORT std::function<void()> internalItemAction(QAction* item);

PAVANE_EXPORT QPoint contentOffset(const QAbstractScrollArea* scrollView);
PAVANE_EXPORT void setContentOffset(QAbstractScrollArea* scrollView, QPoint offset, bool animated = false);
PAVANE_EXPORT QSize contentSizeFixed(const QAbstractScrollArea* scrollView);

struct PAVANE_EXPORT EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;

    static EdgeInsets horizontalVertical(std::optional<double> horizontal, std::optional<double> vertical);
    static EdgeInsets horizontalTopBottom(std::optional<double> horizontal, std::optional<double> top, std::optional<double> bottom);
    static EdgeInsets verticalLeadingTrailing(std::optional<double> vertical, std::optional<double> leading,
                                              std::optional<double> trailing);
    QMargins margins() const;
    bool operator==(const EdgeInsets&) const = default;
};

PAVANE_EXPORT QWidget* makeFullyIntaractable(QWidget* view);
PAVANE_EXPORT QWidget* makeFullyIntaractableOverlay(QWidget* view);

PAVANE_EXPORT QWidget* cursor(QWidget* view, const QCursor& cursor);
PAVANE_EXPORT QWidget* cursorPointHand(QWidget* view);

}  // namespace pavane
