#pragma once

// One cell of the recents grid: a thin host for the tile the cell factory makes (the content is
// rebound, not remade, when the cell shows another item), remembering which file it shows. A
// plain double-click opens the file (a folder is marked seen first; an unreadable one shows the
// no-access alert instead); Command-double-click reveals it in the file manager. Single clicks
// go on to the grid, which selects.
//
// Threads: main thread only. Lifetime: made and reused by the grid; the content is its child.

#include "app/model/ItemID.h"

#include "platform/core/URL.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace lumbra {

class LBCItemView : public QWidget {
    Q_OBJECT
public:
    explicit LBCItemView(QWidget* parent = nullptr);

    // Places the content (replacing and deleting another one).
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    bool acceptsMouseDown = true;
    std::optional<platform::URL> url;
    std::optional<ItemID> representedID;
    std::uint64_t representedGeneration = 0;
    bool isSelected = false;

    // What a double-click does; the grid installs the real actions (tests give their own).
    struct Actions {
        std::function<void(const platform::URL&)> open;
        std::function<void(const platform::URL&)> reveal;
    };
    static Actions& actions();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QVBoxLayout* container_;
    QPointer<QWidget> content_;
};

}  // namespace lumbra
