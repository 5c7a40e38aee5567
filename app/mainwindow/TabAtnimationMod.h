#pragma once

// A wrapper that keeps its content out while it is off screen and fades it in when it appears:
// the content is hidden until the wrapper is shown, then faded in ease-in-out over 0.1 s, and
// hidden again (without a fade) when the wrapper is hidden. Each showing fades in anew.
//
//   layout->addWidget(tabAtnimationMod(page));
//
// Main thread.

#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace lumbra {

class TabAtnimationMod : public QWidget {
public:
    static constexpr int fadeMs = 100;

    // Takes the content over (it becomes a child, centred).
    explicit TabAtnimationMod(QWidget* content, QWidget* parent = nullptr);

    bool isContentHidden() const { return hidden_; }
    QWidget* content() const { return content_; }
    // The content's opacity now (1 once the fade has ended).
    double contentOpacity() const;
    // The fade in (tests step it).
    QVariantAnimation* fade() const { return fade_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content_;
    bool hidden_ = true;
    QGraphicsOpacityEffect* effect_;
    QVariantAnimation* fade_;
};

// Wraps `content` in a TabAtnimationMod.
TabAtnimationMod* tabAtnimationMod(QWidget* content);

}  // namespace lumbra
