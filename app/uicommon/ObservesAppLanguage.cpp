/*
 * Shows one widget made by a factory and swaps it for a new one whenever the language's update
 * counter takes another value.
 */
#include "app/uicommon/ObservesAppLanguage.h"

#include "app/uicommon/AppLanguage.h"

#include <QVBoxLayout>

namespace lumbra {

ObservesAppLanguage::ObservesAppLanguage(AppLanguage& language, ContentFactory makeContent, QWidget* parent)
    : QWidget(parent), makeContent_(std::move(makeContent)), counter_(language.updateCounter.get()) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rebuild();
    subscription_ = language.updateCounter.publisher().sink([this](std::int64_t counter) {
        // A delivered value equal to the one already shown causes no rebuild, so the content keeps
        // its state.
        if (counter == counter_) return;
        counter_ = counter;
        rebuild();
    });
}

void ObservesAppLanguage::rebuild() {
    QWidget* old = content_;
    // An empty factory, or one that returns null, leaves this widget without content.
    content_ = makeContent_ ? makeContent_() : nullptr;
    if (old) {
        layout_->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    if (content_) {
        layout_->addWidget(content_);
        content_->show();
        content_->setFocus();
    }
}

}  // namespace lumbra
