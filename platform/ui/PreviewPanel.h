#pragma once

// The one shared preview window (the Quick Look panel's stand-in): a tool window that shows one
// item of a list its data source provides, and steps through the list with the arrow keys.
//
//   auto& panel = PreviewPanel::shared();
//   panel.setDataSource(&source);        // numberOfPreviewItems(), previewItem(index)
//   panel.setDelegate(&delegate);        // handleEvent() sees every key first
//   panel.setCurrentPreviewItemIndex(3);
//   panel.setTransientParent(mainPanel); // shown above the main panel, on its screen
//   panel.makeKeyAndOrderFront();
//   panel.orderOut();
//
// Keys: the delegate's handleEvent() sees each key press and release first and ends it by
// answering true. Otherwise Left and Right step through the list and wrap at its ends, as the
// system panel does (the delegate may step back, see the grid); Space and Escape close the panel.
//
// What it shows: images (read with a size limit), PDF documents (the first page, through
// poppler), text (the first 256 KiB, invalid UTF-8 replaced), audio and video (the media back end,
// only when it can play: platform::MediaPlayback), otherwise a file's or folder's symbol (never an icon
// file of the desktop's theme, which Qt would read on the main thread) with its name, kind,
// size and modification date. Nothing it reads is run or interpreted beyond decoding.
//
// Showing an item shows its name at once, under a generic document symbol (shownKind() is none
// meanwhile); what the item is and what it holds are read on a worker, and shown when read, unless
// another item was shown since. A file on a slow disk or a network mount never holds the window.
//
// Threads: main thread only (the reads run on a global user-initiated queue). Lifetime: shared() is made on first use and lives until the
// application object goes; data source and delegate are not owned, and must be cleared (set to
// nullptr) before they are destroyed.

#include "platform_ui_export.h"
#include "platform/core/URL.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class QLabel;
class QStackedWidget;
class QPlainTextEdit;

namespace platform {

class PreviewPanel;
struct PreviewRead;

class PLATFORM_UI_EXPORT PreviewPanelDataSource {
public:
    virtual ~PreviewPanelDataSource();
    virtual int numberOfPreviewItems(PreviewPanel& panel) = 0;
    virtual std::optional<URL> previewItem(PreviewPanel& panel, int index) = 0;
};

class PLATFORM_UI_EXPORT PreviewPanelDelegate {
public:
    virtual ~PreviewPanelDelegate();
    // Key presses and releases, before the panel's own handling; true ends the event.
    virtual bool handleEvent(PreviewPanel& panel, QKeyEvent* event);
};

class PLATFORM_UI_EXPORT PreviewPanel : public QWidget {
    Q_OBJECT
public:
    // What the panel shows for its current item.
    enum class Kind { none, image, pdf, text, media, info };

    static PreviewPanel& shared();
    // Whether shared() has made the panel (it is never made just to ask).
    static bool sharedExists();

    void setDataSource(PreviewPanelDataSource* source) { dataSource_ = source; }
    void setDelegate(PreviewPanelDelegate* delegate) { delegate_ = delegate; }
    PreviewPanelDataSource* dataSource() const { return dataSource_; }
    PreviewPanelDelegate* delegate() const { return delegate_; }

    int currentPreviewItemIndex() const { return current_; }
    // Moves to the index (clamped into the list) and shows that item.
    void setCurrentPreviewItemIndex(int index);
    // Reads the list again and shows the current item.
    void reloadData();
    void setTransientParent(QWidget* parent);

    // Centres the panel over its parent's screen, shows it and gives it the focus.
    void makeKeyAndOrderFront();
    // Hides the panel; when it had the keyboard, its transient parent gets it back.
    void orderOut();

    // What the current item is shown as; none while it is still read.
    Kind shownKind() const { return kind_; }
    // The information view's lines (name, type, size, date); for tests.
    QString shownInfoText() const;
    // The size the picture (an image, a PDF's page) is drawn at, or an empty size; for tests.
    QSize shownPictureSize() const;
    std::optional<URL> shownItem() const { return shown_; }
    // Decides what an item is shown as (from its content type and what this process can play).
    // Reads the file's first bytes: call it off the main thread.
    static Kind kindFor(const URL& url);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    PreviewPanel();
    // Shows the item's name at once and its content once a worker has read it.
    void show(const std::optional<URL>& item);
    // Shows what the worker read of the current item.
    void showRead(const URL& item, const PreviewRead& read);
    // The room the shown item has, the panel laid out at its size.
    QSize contentRoom();
    // Draws the kept image scaled to fit the room, its aspect kept.
    void fitPicture();
    // Keeps the panel with its window manager's frame inside the screen's available area: the
    // frame is known only once the manager has put it round the shown panel, so a panel as tall as
    // the area would otherwise lose its bottom (its title bar's height) past the screen's edge.
    void keepWholeInFrame();
    bool wholeCheckQueued_ = false;

    PreviewPanelDataSource* dataSource_ = nullptr;
    PreviewPanelDelegate* delegate_ = nullptr;
    int current_ = 0;
    Kind kind_ = Kind::none;
    std::optional<URL> shown_;
    // Counts the items shown: a read whose count is no longer this one's is dropped.
    std::uint64_t reading_ = 0;
    QStackedWidget* stack_;
    QLabel* picture_;
    // The image read for the current item, kept to be fitted again when the room changes.
    QImage pictureSource_;
    QPlainTextEdit* text_;
    QWidget* info_;
    QLabel* infoIcon_;
    QLabel* infoText_;
    QLabel* title_;
    QPointer<QWidget> media_;
};

}  // namespace platform
