#include "app/grid/LBCItemView.h"

#include "app/noise/FolderSeenStore.h"
#include "app/model/ICloudPlaceholders.h"
#include "app/viewmodel/AccessViewModel.h"
#include "app/viewmodel/ViewModelHost.h"

#include "platform/core/Clock.h"
#include "platform/ui/KeyEquivalent.h"

#include <sys/stat.h>

#include <QMouseEvent>
#include <QVBoxLayout>

namespace lumbra {

LBCItemView::LBCItemView(QWidget* parent, Actions actions)
    : QWidget(parent), actions(std::move(actions)), container_(new QVBoxLayout(this)) {
    container_->setContentsMargins(0, 0, 0, 0);
    container_->setSpacing(0);
}

void LBCItemView::setContent(QWidget* content) {
    if (content == content_) return;
    if (content_) content_->deleteLater();
    place(content);
}

void LBCItemView::place(QWidget* content) {
    content_ = content;
    if (content) {
        content->setParent(this);
        container_->addWidget(content, 0, Qt::AlignCenter);
        content->show();
    }
}

void LBCItemView::swapContents(LBCItemView& a, LBCItemView& b) {
    if (&a == &b) return;
    QWidget* fromA = a.content_;
    QWidget* fromB = b.content_;
    if (fromA) a.container_->removeWidget(fromA);
    if (fromB) b.container_->removeWidget(fromB);
    // The cells are alike in size: a content keeps its place within its new cell.
    a.place(fromB);
    b.place(fromA);
}

LBCItemView::Actions LBCItemView::standardActions(FolderSeenStore* given) {
    auto& seen = given ? *given : FolderSeenStore::shared();
    return Actions{
        [&seen](const platform::URL& url) {
            // A cloud placeholder is downloaded, not opened (inert here: there is no such service).
            if (startICloudDownloadIfPlaceholder(url)) return;
            struct stat st {};
            if (::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                seen.markSeen({url}, platform::Clock::current().now());
            if (ViewModelHost::current().isReadable(url))
                ViewModelHost::current().openWithAssociatedApp(url);
            else
                AccessViewModel::showNoAccessAlert(url);
        },
        [](const platform::URL& url) { ViewModelHost::current().revealInFileManager(url); }};
}

void LBCItemView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The grid sees the click first (as a press), then the cell acts on it.
    event->ignore();
    if (!acceptsMouseDown || event->button() != Qt::LeftButton || !url) return;
    // Copies of the item and the action: opening may ask a question, and a list arriving while it
    // is up rebinds this cell to another item.
    const platform::URL item = *url;
    const auto mods = platform::keyModifiers(event->modifiers());
    if (!mods) {
        if (auto open = actions.open) open(item);
    } else if (mods == platform::KeyModifiers(platform::KeyModifier::command)) {
        if (auto reveal = actions.reveal) reveal(item);
    }
}

}  // namespace lumbra
