#pragma once

// FlowUI::HSplit: two widgets side by side with a thin draggable divider between them. The left
// width is remembered under the user-defaults key "FlowUI.HSplit." + id (as JSON), so a split with
// the same id opens at the width the user last dragged to; with nothing stored it starts at the
// default width.
//
// The divider follows the pointer: during a drag (started once the pointer moved 10 points) the
// left width is the width at the start of the drag plus the pointer's horizontal travel since
// then, kept within [minimum, container width - minimum]. Over the 5-point divider strip the
// cursor is the left-right resize cursor. Made and used on the main thread.

#include "divodizara_export.h"
#include "Divodizara/flow/UserDefaultsJSON.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace divodizara::FlowUI {

class DIVODIZARA_EXPORT HSplit final : public QWidget {
public:
    // The split takes ownership of both widgets.
    HSplit(const std::string& id, double defaultWidth, double min, QWidget* left, QWidget* right,
           std::shared_ptr<platform::UserDefaults> userDefaults = Vodu::standardUserDefaults(), QWidget* parent = nullptr);
    ~HSplit() override;

    double leftWidth() const { return value_.get(); }
    double minimum() const { return min_; }
    QWidget* left() const { return left_; }
    QWidget* right() const { return right_; }
    QWidget* divider() const { return divider_; }

    // The drag, in the container's horizontal coordinates (also what the divider's mouse events
    // call): begin at x, move to x, end.
    void beginDrag(double x);
    void dragTo(double x);
    void endDrag();

private:
    class Divider;

    void applyWidth();

    UserDefaultsJSON<double> value_;
    const double min_;
    QWidget* left_;
    QWidget* right_;
    QWidget* divider_;
    struct Drag {
        double startX;
        double startWidth;
        bool moving = false;
    };
    std::optional<Drag> drag_;
};

}  // namespace divodizara::FlowUI
