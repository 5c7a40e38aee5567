#pragma once

// A popover: a frameless, floating, shadowed window showing arbitrary content, placed with its
// top-left corner at a point given in the active window's content coordinates (top-left origin, y
// down). Shown, it takes focus (so fields inside it get typing); as soon as it loses activation it
// fades out over 0.5 s and then closes.
//
// With no active window there is nothing to place it against: make() creates no popover and
// answers nullptr. The window keeps the size its content wanted at creation.

#include "pavane_export.h"

#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <memory>

class QPropertyAnimation;

namespace pavane {

class PAVANE_EXPORT CustomPopoverWindow : public QWidget {
    Q_OBJECT
public:
    explicit CustomPopoverWindow(QWidget* content);

Q_SIGNALS:
    void resignedKey();

protected:
    void changeEvent(QEvent* event) override;
};

class PAVANE_EXPORT CustomPopoverWindowController : public QObject {
    Q_OBJECT
public:
    // nullptr when the application has no active window.
    static std::unique_ptr<CustomPopoverWindowController> make(QWidget* rootView, QPoint topLeft);
    ~CustomPopoverWindowController() override;

    CustomPopoverWindow* window() const { return window_; }
    // Activates and raises the window.
    void show();
    // Fades the window out over 0.5 s, then closes it.
    void dismiss();
    bool isDismissing() const;

private:
    CustomPopoverWindowController(QWidget* rootView, QRect frame);
    void windowDidResignKey();

    QPointer<CustomPopoverWindow> window_;
    QPropertyAnimation* fade_ = nullptr;
};

}  // namespace pavane
