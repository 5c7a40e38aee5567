#pragma once

// Keeps a widget's mouse transparency in step with takesHits(widget, alpha()): re-evaluated when
// the widget or any of its ancestors moves, resizes, shows or hides, when the widget gets another
// parent, and when update() is called (after an alpha change). Owned by the widget (a QObject
// child), so it ends with it. Internal to the library.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace pavane {

class HitTransparency final : public QObject {
public:
    HitTransparency(QWidget* view, std::function<double()> alpha);
    ~HitTransparency() override;

    void update();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchAncestors();

    QWidget* const view_;
    const std::function<double()> alpha_;
    QList<QPointer<QWidget>> watched_;
};

}  // namespace pavane
