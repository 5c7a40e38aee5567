#pragma once

// The onboarding card's bottom row, 34 high: the back button (a round chevron, bound to Escape) in
// a 30-point slot that stays empty on the first page, then on the right the optional secondary
// button and the primary button (bound to Return, disabled while `primaryEnabled` is false), and
// centred over the row the page dots (PreludePageIndicator).
//
// The row is rebuilt from a Model whenever the card's state changes (setModel). The dots move
// unless the appearance it is given (the desktop's by default) asks for reduced motion. Main thread
// only.

#include "platform/ui/Appearance.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;
class QShortcut;

namespace lumbra {

class PreludePageIndicator;

class PreludeActionRow : public QWidget {
    Q_OBJECT
public:
    struct Model {
        int pageCount = 0;
        int currentIndex = 0;
        std::function<void()> onBack;  // none: no back button
        std::optional<QString> secondaryTitle;
        std::optional<QString> secondaryHint;
        std::function<void()> onSecondary;
        QString primaryTitle;
        std::function<void()> onPrimary;
        bool primaryEnabled = true;
        // Off while a control of the page needs Escape for itself.
        bool cancelKeyEnabled = true;
    };

    explicit PreludeActionRow(QWidget* parent = nullptr, platform::Appearance& appearance = platform::Appearance::shared());

    void setModel(Model model);
    const Model& model() const { return model_; }

    QPushButton* backButton() const { return back_; }
    QPushButton* secondaryButton() const { return secondary_; }
    QPushButton* primaryButton() const { return primary_; }
    PreludePageIndicator* indicator() const { return indicator_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    platform::Appearance& appearance_;
    Model model_;
    QPushButton* back_;
    QWidget* backSlot_;
    QPushButton* secondary_;
    QPushButton* primary_;
    PreludePageIndicator* indicator_;
    QShortcut* returnKeys_[2] = {nullptr, nullptr};
    QShortcut* escapeKey_ = nullptr;
};

}  // namespace lumbra
