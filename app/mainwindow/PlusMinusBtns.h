#pragma once

// The joined pair of small "+" and "—" buttons under the settings lists: each 25 × 20 on the
// control colour, a 1 × 12 divider between them, the pair clipped to a rounded rectangle of
// radius 4. "+" runs actionPlus, "—" actionMinus. Main thread.

#include <QWidget>

#include <functional>

class QPushButton;

namespace lumbra {

class PlusMinusBtns : public QWidget {
public:
    PlusMinusBtns(std::function<void()> actionPlus, std::function<void()> actionMinus, QWidget* parent = nullptr);

    QPushButton* plusButton() const { return plus_; }
    QPushButton* minusButton() const { return minus_; }

private:
    QPushButton* plus_;
    QPushButton* minus_;
};

}  // namespace lumbra
