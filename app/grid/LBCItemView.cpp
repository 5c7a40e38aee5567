#include "app/grid/LBCItemView.h"

#include "platform/ui/KeyEquivalent.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumbra {

LBCItemView::LBCItemView(QWidget* parent) : QWidget(parent), container_(new QVBoxLayout(this)) {
    container_->setContentsMargins(0, 0, 0, 0);
    container_->setSpacing(0);
}

void LBCItemView::setContent(QWidget* content) {
    if (content == content_) return;
    if (content_) content_->deleteLater();
    content_ = content;
    if (content) {
        content->setParent(this);
        container_->addWidget(content, 0, Qt::AlignCenter);
        content->show();
    }
}

LBCItemView::Actions& LBCItemView::actions() {
    static auto* actions = new Actions();
    return *actions;
}

void LBCItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The grid sees the click first (as a press), then the cell acts on it.
    event->ignore();
    if (!acceptsMouseDown || event->button() != Qt::LeftButton || !url) return;
    const auto mods = platform::keyModifiers(event->modifiers());
    if (!mods) {
        if (actions().open) actions().open(*url);
    } else if (mods == platform::KeyModifiers(platform::KeyModifier::command)) {
        if (actions().reveal) actions().reveal(*url);
    }
}

}  // namespace lumbra
