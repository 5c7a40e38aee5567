#pragma once

// Buttons that show content in a popover when clicked.
//
// PopoverButtCust   opens a new CustomPopover window at the button's top-left corner in its
//                   window plus `offset`, on every click and, with a presentation binding, when
//                   the bound value turns true (call presentationChanged() after changing it);
//                   the bound value turning false fades the last popover out. Clicks never write
//                   the binding, and a popover that closes itself does not tell it.
// PopoverVision     the same with the content in the floating-card look (applyVisionStyle).
// PopoverButt       a push button that toggles its binding; while true, a popup anchored to the
//                   button with an arrow on `edge` shows the content over a backdrop (light: gray
//                   0.25 under white 0.5; dark: gray 0.25 under black 0.3). Dismissing the popup
//                   (a click outside) sets the binding false.
// PopoverButtSimple the same popup (default edge: bottom) with its own state and no backdrop;
//                   drawn at 0.6 opacity and not opening while disabled.
//
// Content comes from a factory called at each opening; the popover owns what it returns.

#include "pavane_export.h"

#include "Pavane/foundation/Binding.h"

#include <QAbstractButton>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPushButton;

namespace pavane {

class CustomPopoverWindowController;

using ContentFactory = std::function<QWidget*()>;

class PAVANE_EXPORT PopoverButtCust : public QAbstractButton {
    Q_OBJECT
public:
    PopoverButtCust(QWidget* lbl, QPoint offset, ContentFactory content, QWidget* parent = nullptr);
    PopoverButtCust(Binding<bool> isPresented, QWidget* lbl, QPoint offset, ContentFactory content, QWidget* parent = nullptr);
    ~PopoverButtCust() override;

    // Reacts to a change of the bound value: true opens a popover, false fades the last one out.
    void presentationChanged();
    // The last popover opened (kept until the next opening or until the button goes away).
    CustomPopoverWindowController* popoverController() const { return controller_.get(); }
    // Where the next popover's top-left corner goes, in its window's content coordinates.
    QPoint popoverTopLeft() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    virtual QWidget* makeContent();

private:
    void open();

    std::optional<Binding<bool>> isPresented_;
    QPoint offset_;
    ContentFactory content_;
    std::unique_ptr<CustomPopoverWindowController> controller_;
};

class PAVANE_EXPORT PopoverVision : public PopoverButtCust {
    Q_OBJECT
public:
    using PopoverButtCust::PopoverButtCust;

protected:
    QWidget* makeContent() override;
};

enum class Edge { top, leading, bottom, trailing };

// The popup with a painted arrow the two system-look buttons show.
class PAVANE_EXPORT SystemPopover : public QWidget {
    Q_OBJECT
public:
    SystemPopover(QWidget* anchor, Edge edge, QWidget* content, bool backdrop);

    Edge edge() const { return edge_; }
    // Placement beside the anchor's bounds (global coordinates) for the popover's size.
    static QRect placement(const QRect& anchorGlobal, const QSize& size, Edge edge);
    static constexpr int arrowSize = 8;

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Edge edge_;
    bool backdrop_;
};

class PAVANE_EXPORT PopoverButt : public QWidget {
    Q_OBJECT
public:
    PopoverButt(Edge edge, Binding<bool> isPresented, QWidget* label, ContentFactory content, QWidget* parent = nullptr);
    // Without a label.
    PopoverButt(Edge edge, Binding<bool> isPresented, ContentFactory content, QWidget* parent = nullptr);

    // Shows or hides the popup to match the binding.
    void presentationChanged();
    SystemPopover* popover() const { return popover_; }
    QPushButton* button() const { return button_; }

private:
    Edge edge_;
    Binding<bool> isPresented_;
    ContentFactory content_;
    QPushButton* button_;
    QPointer<SystemPopover> popover_;
};

class PAVANE_EXPORT PopoverButtSimple : public QWidget {
    Q_OBJECT
public:
    PopoverButtSimple(QWidget* label, ContentFactory content, QWidget* parent = nullptr);

    bool isPresented() const { return presented_; }
    SystemPopover* popover() const { return popover_; }
    QPushButton* button() const { return button_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void setPresented(bool on);

    bool presented_ = false;
    ContentFactory content_;
    QPushButton* button_;
    QPointer<SystemPopover> popover_;
};

}  // namespace pavane
