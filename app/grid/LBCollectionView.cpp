/*
 * Builds the grid's view, coordinator and controller, and turns incoming commands into scrolling,
 * selection and focus. A command passes through the debounce into execute(), which queues it for
 * another main-queue turn; reveals go on to revealItem(), which requeues itself while view and
 * model disagree on the item count. A revealed item is selected through the holder, not directly
 * in the view. Queued blocks hold the widget by QPointer and test it first, so they may outlast
 * it. Construction order matters: the coordinator is linked to the view, and the controller is
 * handed both.
 */
#include "app/grid/LBCollectionView.h"

#include "app/grid/LBCItemView.h"
#include "app/grid/LBCollectionCoordinator.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"

#include "Divodizara/core/Logger.h"
#include "platform/dispatch/Dispatch.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <chrono>
#include <utility>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

// Until the file tiles exist: the name on a rounded card, highlighted when selected.
class LeastTile : public QWidget {
public:
    explicit LeastTile(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(130, 173); }
    std::optional<platform::URL> url;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The state is read from the enclosing cell at paint time, not stored, so a tile moved by
        // LBCItemView::swapContents() shows its new cell's state. Outside a cell it draws as
        // unselected.
        const auto* cell = dynamic_cast<const LBCItemView*>(parentWidget());
        const bool selected = cell && cell->isSelected;
        // At 130 x 173 the card measures 122 x 139 and ends at y = 143; the name gets the strip
        // from 145 to 171.
        const QRectF card = QRectF(rect()).adjusted(4, 4, -4, -30);
        p.setPen(Qt::NoPen);
        // An unselected slot without a URL gets a fainter card, alpha 18 against 40.
        p.setBrush(selected ? QColor(0, 100, 225, 90) : QColor(128, 128, 128, url ? 40 : 18));
        p.drawRoundedRect(card, 10, 10);
        if (!url) return;
        p.setPen(palette().color(QPalette::WindowText));
        const QString name = QString::fromStdString(url->lastPathComponent());
        // Eliding in the middle keeps both the start of a long name and its extension.
        p.drawText(QRectF(0, height() - 28, width(), 26), Qt::AlignHCenter | Qt::AlignTop,
                   fontMetrics().elidedText(name, Qt::ElideMiddle, width() - 8));
    }
};

}  // namespace

QWidget* LBCollectionView::leastTile(const std::optional<platform::URL>& url, int, SelectionHolder&, QWidget* reusable) {
    // The cast gives null for no widget and for one of another kind; both cases get a new tile,
    // without a parent until a cell takes it in. A reused tile needs the update() below, since
    // assigning url repaints nothing.
    auto* tile = dynamic_cast<LeastTile*>(reusable);
    if (!tile) tile = new LeastTile();
    tile->url = url;
    tile->update();
    return tile;
}

// model_ is a copy because config.model is moved into the controller at the end. Members are
// initialized in the order they are declared, so holder_ is bound before view_ receives it.
// execute() dereferences services_.refreshGate untested and relies on resolved() having filled it.
LBCollectionView::LBCollectionView(Config config, QWidget* parent)
    : QWidget(parent),
      model_(config.model),
      services_(config.services.resolved()),
      holder_(config.selectionHolder ? *config.selectionHolder : SelectionHolder::shared()),
      view_(new InternalCollectionView(this, holder_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    view_->setCollectionLayout(config.layout);
    view_->setAcceptsDrops(true);

    coordinator_ = LBCollectionCoordinator::make(holder_, services_);
    coordinator_->collectionView = view_;
    view_->coordinator = coordinator_;

    if (config.action) {
        QPointer<LBCollectionView> self(this);
        // Each command carries the person's selection count at its sending: the debounce delays it.
        SelectionHolder* holder = &holder_;
        // map has to stand before debounce: placed after it, the count would already include
        // selections made during the 0.4 s wait, and a newer click would go unnoticed.
        commandsCancellable_ = config.action
                                   ->map([holder](const LBCAction& action) {
                                       return std::pair<LBCAction, std::uint64_t>(action, holder->userChoices);
                                   })
                                   .debounce(std::chrono::milliseconds(400), platform::DispatchQueue::main())
                                   .sink([self](const std::pair<LBCAction, std::uint64_t>& sent) {
                                       if (self) self->execute(sent.first, sent.second);
                                   });
    }
    GridCellFactory factory = config.factory ? std::move(config.factory) : GridCellFactory(&LBCollectionView::leastTile);
    controller_ = NSCollectionController::make("", std::move(config.items), std::move(factory), view_, coordinator_,
                                               std::move(config.model), services_);
}

// Commands stop first, so none arrives during the teardown. The controller is given up while view_
// still exists, as child widgets are destroyed later, by the QWidget destructor. A copy of the
// coordinator taken through coordinator() may live on; with its view cleared, its sync and apply
// calls return at once.
LBCollectionView::~LBCollectionView() {
    commandsCancellable_.cancel();
    controller_.reset();
    coordinator_->collectionView = nullptr;
}

// Qt sends this on every show, including the restoring of a minimized window, so viewDidAppear()
// can run many times for one controller.
void LBCollectionView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    controller_->viewDidAppear();
}

void LBCollectionView::focusGrid(const char* what) {
    // A name edited in place keeps the keyboard. Taken from it, the field would end the rename and
    // commit the name as it stands: the grid's focus that a show asks for a moment later, read late
    // on a busy machine, would close the field F2 had just opened.
    if (holder_.renamingURL.get()) {
        BasicLogger::log("LBC", std::string(what) + " skipped: a name is edited in place", false);
        return;
    }
    const bool ok = view_->window() != nullptr;
    // In an inactive window Qt grants the focus once the window becomes active, so the logged
    // result tells that focus was asked for, not that the view has it.
    if (ok) view_->setFocus(Qt::OtherFocusReason);
    BasicLogger::log("LBC", std::string(what) + " result: " + (ok ? "true" : "false"), false);
}

void LBCollectionView::execute(const LBCAction& action, std::optional<std::uint64_t> choicesAtSend) {
    QPointer<LBCollectionView> self(this);
    // The block copies the action, since the caller's reference may be gone by the next turn.
    platform::DispatchQueue::main()->async([self, action, choicesAtSend] {
        if (!self) return;
        auto& gate = *self->services_.refreshGate;
        switch (action.kind) {
        case LBCAction::Kind::ScrollToItem:
            self->revealItem(action.url, false, 0, choicesAtSend);
            return;
        case LBCAction::Kind::RevealItem:
            self->revealItem(action.url, true, 0, choicesAtSend);
            return;
        case LBCAction::Kind::ScrollToTop:
            // The lock is read when the block runs, not when the command was sent, so a lock taken
            // in between still suppresses the scroll.
            if (gate.isLocked()) {
                BasicLogger::log("LBC", ".ScrollToTop SUPPRESSED (" + gate.lockDescription() + ")", false);
                return;
            }
            BasicLogger::log("LBC", ".ScrollToTop", false);
            self->view_->scrollToPoint({0, 0});
            return;
        case LBCAction::Kind::ScrollToTopAndMakeFirstResponder:
            if (gate.isLocked()) {
                BasicLogger::log("LBC", ".ScrollToTopAndMakeFirstResponder SUPPRESSED (" + gate.lockDescription() + ")",
                                 false);
                return;
            }
            BasicLogger::log("LBC", ".ScrollToTopAndMakeFirstResponder", false);
            self->view_->scrollToPoint({0, 0});
            self->focusGrid(".ScrollToTopAndMakeFirstResponder");
            return;
        case LBCAction::Kind::MakeFirstResponder:
            BasicLogger::log("LBC", ".MakeFirstResponder", false);
            self->focusGrid(".MakeFirstResponder");
            return;
        case LBCAction::Kind::ReloadData:
            self->controller_->applySnapshot();
            return;
        }
    });
}

void LBCollectionView::revealItem(const platform::URL& url, bool focus, int attempt,
                                  std::optional<std::uint64_t> choicesAtSend) {
    // Attempts run from 0 to 19 with 50 ms between them, so the last comes about 0.95 s after the
    // first; attempt 20 ends here without a log line.
    if (attempt > 19) return;
    // Tested again on each retry. A command sent at count 7 is dropped once a click has raised the
    // count to 8; without a count the test is skipped.
    if (choicesAtSend && *choicesAtSend != holder_.userChoices) {
        BasicLogger::log("LBC", ".RevealItem - the person selected in the grid since", false);
        return;
    }
    static const std::vector<platform::URL> none;
    const auto& displayed = model_.displayed ? model_.displayed() : none;
    // The position found below in the model's list is used as a cell index, so both sides must
    // have the same length first. An unset displayed function counts as an empty list.
    if (view_->numberOfItems() != int(displayed.size())) {
        QPointer<LBCollectionView> self(this);
        platform::DispatchQueue::main()->asyncAfter(platform::DispatchTime::now() + std::chrono::milliseconds(50),
                                                    [self, url, focus, attempt, choicesAtSend] {
                                                        if (self) self->revealItem(url, focus, attempt + 1, choicesAtSend);
                                                    });
        return;
    }
    // Both sides are compared in standardized form, so different spellings of one path can match.
    // The first match wins.
    const std::string wanted = url.standardizedFileURL().path();
    int position = -1;
    for (std::size_t i = 0; i < displayed.size(); ++i) {
        if (displayed[i].standardizedFileURL().path() == wanted) {
            position = int(i);
            break;
        }
    }
    if (position < 0) {
        BasicLogger::log("LBC", ".RevealItem - URL not in displayed items", false);
        return;
    }
    // Even a partly visible cell is scrolled, because the whole item rectangle must lie inside the
    // visible one.
    if (!view_->visibleRect().contains(view_->itemRect(position)))
        view_->scrollToItem(position, platform::CollectionView::ScrollPosition::centeredVertically);
    coordinator_->selectionHolder.setSelectionSticky({url});
    if (focus && view_->window()) view_->setFocus(Qt::OtherFocusReason);
    BasicLogger::log("LBC",
                     "reveal done at " + std::to_string(position) + " focus=" + (focus ? "true" : "false") + " (attempt " +
                         std::to_string(attempt) + ")",
                     false);
}

}  // namespace lumbra
