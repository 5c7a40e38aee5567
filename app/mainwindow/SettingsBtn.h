#pragma once

// The gear button: the "slider.horizontal.3" symbol in the text colour, named "settings_window_title"
// for screen readers; both follow palette and language changes. A press pops up the application's
// gear menu (PanelControl::showGearMenu; nothing without one).

#include <QWidget>

class QToolButton;

namespace lumbra {

class SettingsBtn : public QWidget {
public:
    explicit SettingsBtn(QWidget* parent = nullptr);
    QToolButton* button() const { return button_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    QToolButton* button_;
};

}  // namespace lumbra
