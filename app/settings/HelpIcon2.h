#pragma once

// The small question-mark button beside a heading or a command of a settings page: a click opens
// a popover (arrow on top) with the page's explanatory content, framed to `width` points and
// padded by 5; a second click on the icon closes it. The popover starts closed each time the page
// builds the icon. Used by the list pages (width 300), the General page (300), the Shortcuts page
// and the onboarding's settings page (240). Main thread.

#include "Pavane/foundation/PopoverButtons.h"

#include <QWidget>

#include <functional>

namespace lumbra {

class HelpIcon2 : public QWidget {
public:
    // `content` is called at each opening; the popover owns what it returns.
    HelpIcon2(int width, std::function<QWidget*()> content, QWidget* parent = nullptr);

    bool isPresented() const { return presented_; }
    int popoverWidth() const { return width_; }
    // The button and its popup (null while closed), for tests.
    pavane::PopoverButt* popoverButton() const { return button_; }

private:
    bool presented_ = false;
    int width_;
    pavane::PopoverButt* button_ = nullptr;
};

}  // namespace lumbra
