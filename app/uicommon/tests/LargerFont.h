#pragma once

// The application's font made larger for the test's length, as a desktop's large-text setting
// does: the window tables check their texts at 1.5 times the size too.

#include <QApplication>
#include <QFont>

namespace lumbra::test {

class LargerFont {
public:
    explicit LargerFont(double scale) : before_(QApplication::font()) {
        QFont f = before_;
        f.setPointSizeF(f.pointSizeF() * scale);
        QApplication::setFont(f);
    }
    ~LargerFont() { QApplication::setFont(before_); }
    LargerFont(const LargerFont&) = delete;
    LargerFont& operator=(const LargerFont&) = delete;

private:
    QFont before_;
};

}  // namespace lumbra::test
