#pragma once

// ErrorsView: the compact line that shows an error pool's most recent error (through an
// ErrorsViewModel): a red rounded frame holding a button "Error: <description> ^" that opens a
// popup with the full multi-line description (clicking that text copies it to the pasteboard),
// and a "Dismiss" button that clears the pool's recent error. Empty (hidden) while there is no
// error. Made and used on the main thread.
//
// Its texts "Error: ", "^" and "Dismiss" are keys of the application's strings tables, which lie
// above this library: the application installs its lookup at start-up (installTexts); without one
// they are shown as written.

#include "divodizara_export.h"
#include "Divodizara/flow/ErrorsViewModel.h"
#include "platform/reactive/Cancellable.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string_view>

class QPushButton;
class QLabel;
class QFrame;

namespace divodizara {

class DIVODIZARA_EXPORT ErrorsView final : public QWidget {
public:
    using TextLookup = std::function<QString(std::string_view key)>;
    // The lookup of the view's texts for views made from now on (none: the keys as written).
    static void installTexts(TextLookup lookup);
    // One text through the installed lookup.
    static QString text(std::string_view key);

    explicit ErrorsView(std::shared_ptr<ErrorsViewModel> model, QWidget* parent = nullptr);
    ~ErrorsView() override;

    const std::shared_ptr<ErrorsViewModel>& model() const { return model_; }
    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);

    // The parts, for tests and styling.
    QPushButton* errorButton() const { return errorButton_; }
    QPushButton* dismissButton() const { return dismissButton_; }
    QFrame* popover() const { return popover_; }
    // The text the popover shows (and copies): the error's detailed description.
    QString detailText() const;

private:
    void refresh();

    const std::shared_ptr<ErrorsViewModel> model_;
    bool isPresented_ = false;
    QPushButton* errorButton_ = nullptr;
    QPushButton* dismissButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;
    QFrame* popover_ = nullptr;
    QPushButton* detailButton_ = nullptr;
    platform::AnyCancellable subscription_;
};

namespace Vodu {
class Pool;

// A new line over the pool's error pool, not presented. Each call makes its own view model, which
// starts from the pool's current recent error.
DIVODIZARA_EXPORT ErrorsView* errorView(const Pool& pool, QWidget* parent = nullptr);
}  // namespace Vodu

}  // namespace divodizara
