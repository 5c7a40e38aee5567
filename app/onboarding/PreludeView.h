#pragma once

// The onboarding window's root view. Its pages are not built yet, so it is the window's empty card;
// finish() is what its last page will call.

#include <QWidget>

namespace lumbra {

class PreludeView : public QWidget {
    Q_OBJECT
public:
    explicit PreludeView(QWidget* parent = nullptr);

    // Ends the onboarding: stores it as passed, closes the onboarding window, shows the main window
    // with the reason "finish()" and, on the next main-queue turn, drops the onboarding window's
    // controller so a later opening builds a new window.
    static void finish();

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace lumbra
