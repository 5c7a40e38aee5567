#pragma once

// A running copy or move of dropped files in the footer: the verb (shown as given), a bar of at
// most 1 with the percentage rounded half away from zero (uncapped), or an indeterminate bar when
// the fraction is negative or not a number; and a cancel glyph (secondary, primary under the
// pointer). The label is the tooltip of the whole view. Main thread.

#include "app/viewmodel/CopyProgress.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QToolButton;

namespace lumbra {

class CopyProgressView : public QWidget {
    Q_OBJECT
public:
    CopyProgressView(CopyProgress progress, std::function<void()> onCancel, QWidget* parent = nullptr);

    void setProgress(const CopyProgress& progress);

    // The percentage text of a fraction ("0%", "100%"); empty for an indeterminate fraction.
    static QString percentText(double fraction);
    static bool isIndeterminate(double fraction);

    QProgressBar* bar() const { return bar_; }
    QLabel* percentLabel() const { return percent_; }
    QToolButton* cancelButton() const { return cancel_; }
    bool hoverCancel() const { return hoverCancel_; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void paintCancel();

    CopyProgress progress_;
    std::function<void()> onCancel_;
    QLabel* verb_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* percent_ = nullptr;
    QToolButton* cancel_ = nullptr;
    bool hoverCancel_ = false;
};

// Takes every mouse press inside its rectangle, so clicks on the footer's empty parts never fall
// through to what lies behind it; its child controls still get their own clicks, also the first
// click on an inactive window. Its one content widget fills it.
class EventBlockingContainer : public QWidget {
    Q_OBJECT
public:
    explicit EventBlockingContainer(QWidget* content, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

    int absorbedPresses = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* content_;
};

}  // namespace lumbra
