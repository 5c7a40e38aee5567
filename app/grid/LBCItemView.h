#pragma once

// One cell of the recents grid: a thin host for the tile the cell factory makes (the content is
// rebound, not remade, when the cell shows another item), remembering which file it shows. A
// plain double-click opens the file (a folder is marked seen first; an unreadable one shows the
// no-access alert instead); Command-double-click reveals it in the file manager. Single clicks
// go on to the grid, which selects.
//
// Threads: main thread only. Lifetime: made and reused by the grid; the content is its child; the
// seen-folders store its actions write to outlives it.

#include "app/model/ItemID.h"

#include "platform/core/URL.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace lumbra {

class FolderSeenStore;

class LBCItemView : public QWidget {
    Q_OBJECT
public:
    // What a double-click does; the grid gives the real actions (tests give their own).
    struct Actions {
        std::function<void(const platform::URL&)> open;
        std::function<void(const platform::URL&)> reveal;
    };
    // Open: a cloud placeholder starts its download; a folder is marked seen in `seen` (none: the
    // process's store), then an accessible item opens in its application, an unreadable one gets
    // the no-access alert. Reveal: the file manager shows the item.
    static Actions standardActions(FolderSeenStore* seen = nullptr);

    explicit LBCItemView(QWidget* parent = nullptr, Actions actions = standardActions());

    // Places the content (replacing and deleting another one).
    void setContent(QWidget* content);
    // Trades the two cells' contents, deleting neither: a tile follows its item to another cell.
    static void swapContents(LBCItemView& a, LBCItemView& b);
    QWidget* content() const { return content_; }

    bool acceptsMouseDown = true;
    std::optional<platform::URL> url;
    std::optional<ItemID> representedID;
    std::uint64_t representedGeneration = 0;
    bool isSelected = false;

    Actions actions;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void place(QWidget* content);

    QVBoxLayout* container_;
    QPointer<QWidget> content_;
};

}  // namespace lumbra
