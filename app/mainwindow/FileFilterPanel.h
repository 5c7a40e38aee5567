#pragma once

// The filter bar: the all-recents button (titled with the current time scope's short title) and
// its chevron, which opens the time-scope menu (so does a secondary click on that group); a 12-pt
// gap; then one button per other kind in the kinds' order. Exactly the button of the model's kind
// is selected. A click writes only the kind; the bar redraws from the model's publishers. Main
// thread.

#include "app/model/FileFilterMode.h"

#include "platform/reactive/CancellableBag.h"

#include <QWidget>

#include <map>

class QMenu;
class QToolButton;

namespace lumbra {

class Config;
class FilterButton;
class RecentsModel;

class FileFilterPanel : public QWidget {
    Q_OBJECT
public:
    FileFilterPanel(RecentsModel& model, Config& config, QWidget* parent = nullptr);

    FilterButton* button(FileFilterMode mode) const { return buttons_.at(mode); }
    QToolButton* chevron() const { return chevron_; }
    // The time-scope menu as the chevron and the context menu show it (built afresh).
    QMenu* scopeMenu();

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void retitle();

    RecentsModel& model_;
    Config& config_;
    std::map<FileFilterMode, FilterButton*> buttons_;
    QToolButton* chevron_ = nullptr;
    QMenu* menu_ = nullptr;
    bool refreshing_ = false;
    platform::CancellableBag bag_;
};

}  // namespace lumbra
