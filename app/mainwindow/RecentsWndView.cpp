#include "app/mainwindow/RecentsWndView.h"

#include "app/base/Config.h"
#include "app/gridstate/RefreshGate.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/mainwindow/CopyProgressView.h"
#include "app/mainwindow/ErrorBanner.h"
#include "app/mainwindow/FileFilterPanel.h"
#include "app/mainwindow/FileTileEmpty.h"
#include "app/mainwindow/GridPlaceholder.h"
#include "app/mainwindow/Oru.h"
#include "app/mainwindow/ProgressButtonNew.h"
#include "app/mainwindow/SearchFieldView.h"
#include "app/shell/AppCommands.h"
#include "app/shell/SupportMail.h"
#include "app/viewmodel/MainViewModel.h"
#include "app/viewmodel/RecentsModel.h"

#include "Pavane/foundation/WindowAccess.h"

#include "platform/dispatch/Dispatch.h"
#include "platform/ui/SymbolIcons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace lumbra {

namespace {

QFrame* makeDivider(QWidget* parent, Qt::Orientation orientation) {
    auto* line = new QFrame(parent);
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette p = line->palette();
    QColor c = p.color(QPalette::WindowText);
    c.setAlphaF(0.12f);
    p.setColor(QPalette::WindowText, c);
    line->setPalette(p);
    return line;
}

// The item's cell until the tile widget takes its place: the kind's symbol and the name on up to
// two lines. Its accessible name is the item's display name.
class RecentCellStandIn : public QWidget {
public:
    RecentCellStandIn(const platform::URL& url, QWidget* parent = nullptr) : QWidget(parent), url_(url) {
        setObjectName(QStringLiteral("RecentCell"));
        const std::string name = url.lastPathComponent();
        name_ = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        name_.replace(u'\n', u' ');
        setToolTip(name_);
    }
    QString name() const { return name_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, true);
        const QColor fg = palette().color(QPalette::WindowText);
        const QString symbol = url_.hasDirectoryPath() ? QStringLiteral("folder.fill") : QStringLiteral("doc.fill");
        platform::SymbolIcons::paint(p, QRectF(15, 8, 100, 100), symbol, url_.hasDirectoryPath() ? Oru::mutedColor() : fg);
        QFont f = font();
        f.setPixelSize(12);
        p.setFont(f);
        p.setPen(fg);
        const QRectF text(4, 116, width() - 8, 40);
        const QString shown = QFontMetrics(f).elidedText(name_, Qt::ElideMiddle, static_cast<int>(text.width() * 2 - 12));
        p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWrapAnywhere, shown);
    }

private:
    platform::URL url_;
    QString name_;
};

}  // namespace

RecentsWndView::Services RecentsWndView::sharedServices() {
    return {MainViewModel::shared(), RecentsModel::shared(), SelectionHolder::shared(), RefreshGate::shared(),
            Config::shared()};
}

RecentsWndView::RecentsWndView(Services services, QWidget* parent) : QWidget(parent), s_(services) {
    setObjectName(QStringLiteral("RecentsWndView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar();
    buildGridArea();
    buildFooter();
    column->addWidget(topBar_);
    column->addWidget(gridArea_, 1);
    column->addWidget(footer_);

    // Published values are announced before they are stored; handlers use the announced value.
    bool firstKind = true;
    bag_.insert(s_.recents.fileFilterMode.publisher().sink([this, firstKind](const FileFilterMode&) mutable {
        if (std::exchange(firstKind, false)) return;
        beginTabSwitch();
    }));
    bag_.insert(RecentsModel::displayedSettled().sink([this](const FileFilterMode&) { finishTabSwitch(); }));
    bool firstList = true;
    bag_.insert(s_.recents.recentsDisplayedPublished.publisher().sink(
        [this, firstList](const std::vector<platform::URL>& list) mutable {
            grid_->setItems(list);
            if (std::exchange(firstList, false)) return;
            displayedListChanged(list);
        }));
    bag_.insert(s_.model.lbAction.sink([this](const LBCAction& action) {
        if (action.kind == LBCAction::Kind::ScrollToTop || action.kind == LBCAction::Kind::ScrollToTopAndMakeFirstResponder) {
            if (!s_.gate.isLocked()) grid_->scrollToTop();
        }
        if (action.kind == LBCAction::Kind::MakeFirstResponder ||
            action.kind == LBCAction::Kind::ScrollToTopAndMakeFirstResponder)
            grid_->setFocus(Qt::OtherFocusReason);
    }));
    bag_.insert(s_.model.actionRefreshing.publisher().sink([this](const bool& on) { dimming_->setVisible(on); }));
    bag_.insert(s_.model.topDividerShown.publisher().sink([this](const bool& on) { topDivider_->setVisible(on); }));
    bag_.insert(s_.model.errorBanner.publisher().sink([this](const std::optional<LBErrorBanner>& b) {
        // The banner may be the sender (its hide item): swap on the next turn.
        onNextTurn([this, b] { showBanner(b); });
    }));
    bag_.insert(s_.model.copyProgress.publisher().sink(
        [this](const std::optional<CopyProgress>& progress) { showCopyProgress(progress); }));
    bag_.insert(s_.model.progressStage.publisher().sink(
        [this](const ProgressStage& stage) { progressButton_->setStage(stage); }));
}

void RecentsWndView::onNextTurn(std::function<void()> work) {
    platform::DispatchQueue::main()->async([self = QPointer<RecentsWndView>(this), work = std::move(work)] {
        if (self) work();
    });
}

void RecentsWndView::buildTopBar() {
    topBar_ = new QWidget(this);
    topBar_->setObjectName(QStringLiteral("topBar"));
    topBar_->setFixedHeight(topBarHeight);
    auto* stack = new QStackedLayout(topBar_);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* drag = new pavane::DragWndView(false, topBar_);
    auto* front = new QWidget(topBar_);
    front->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* col = new QVBoxLayout(front);
    col->setContentsMargins(22, 0, 22, 0);
    col->setSpacing(0);
    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 10, 0, 0);
    row->setSpacing(0);
    filterPanel_ = new FileFilterPanel(s_.recents, s_.config, front);
    row->addWidget(filterPanel_);
    row->addStretch(1);
    row->addSpacing(17);
    searchField_ = new SearchFieldView(s_.recents, s_.model, s_.selection, front);
    row->addWidget(searchField_);
    col->addLayout(row);
    col->addStretch(1);
    topDivider_ = makeDivider(front, Qt::Horizontal);
    topDivider_->setObjectName(QStringLiteral("topDivider"));
    topDivider_->setVisible(false);
    col->addWidget(topDivider_);
    // The bare parts of the bar pass presses to the drag view behind.
    front->setAttribute(Qt::WA_NoSystemBackground, true);
    stack->addWidget(front);
    stack->addWidget(drag);
    front->raise();
    col->setContentsMargins(22, 0, 22, 0);
}

void RecentsWndView::buildGridArea() {
    gridArea_ = new QWidget(this);
    auto* stack = new QStackedLayout(gridArea_);
    stack->setStackingMode(QStackedLayout::StackAll);
    grid_ = new GridPlaceholder([this](const std::optional<platform::URL>& url, int index) { return makeGridCell(url, index); },
                                gridArea_);
    grid_->onScrollOffset = [this](double offset) {
        if (s_.model.topDividerShown.get() != (offset > 0)) s_.model.topDividerShown.set(offset > 0);
    };
    stack->addWidget(grid_);
    dimming_ = new QWidget(gridArea_);
    dimming_->setObjectName(QStringLiteral("refreshDimming"));
    dimming_->setAutoFillBackground(true);
    QPalette p = dimming_->palette();
    p.setColor(QPalette::Window, QColor(0, 0, 0, 84));
    dimming_->setPalette(p);
    dimming_->setVisible(false);
    stack->addWidget(dimming_);
    dimming_->raise();
}

void RecentsWndView::buildFooter() {
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeDivider(content, Qt::Horizontal));
    footerRow_ = new QHBoxLayout();
    footerRow_->setContentsMargins(22, 0, 22, 0);
    leftSlot_ = new QWidget(content);
    auto* left = new QHBoxLayout(leftSlot_);
    left->setContentsMargins(0, 0, 0, 0);
    pathBar_ = new QWidget(leftSlot_);
    pathBar_->setObjectName(QStringLiteral("PathStackPlace"));
    left->addWidget(pathBar_);
    footerRow_->addWidget(leftSlot_, 1);
    footerRow_->addSpacing(30);
    copyDivider_ = makeDivider(content, Qt::Vertical);
    copyDivider_->setFixedHeight(16);
    copyDivider_->setVisible(false);
    progressButton_ = new ProgressButtonNew(content);
    footerRow_->addWidget(copyDivider_);
    footerRow_->addSpacing(4);
    footerRow_->addWidget(progressButton_);
    footerRow_->addSpacing(8);
    footerRow_->addWidget(new SettingsBtn(content));
    col->addLayout(footerRow_, 1);
    footer_ = new EventBlockingContainer(content, this);
    footer_->setFixedHeight(footerHeight);
}

void RecentsWndView::showBanner(const std::optional<LBErrorBanner>& banner) {
    if (banner_) {
        banner_->hide();
        banner_->deleteLater();
        banner_ = nullptr;
    }
    if (banner) {
        auto* view = new ErrorBanner(
            *banner, [this, b = *banner] { reportError(b); }, [this] { dismissErrorBanner(); }, leftSlot_);
        leftSlot_->layout()->addWidget(view);
        banner_ = view;
    }
    pathBar_->setVisible(!banner);
}

void RecentsWndView::showCopyProgress(const std::optional<CopyProgress>& progress) {
    if (!progress) {
        if (copyView_) {
            copyView_->hide();
            copyView_->deleteLater();
            copyView_ = nullptr;
        }
        copyDivider_->setVisible(false);
        return;
    }
    if (copyView_) {
        copyView_->setProgress(*progress);
    } else {
        // The cancel goes to the running drop copy once its tracker exists; until then there is
        // no copy to cancel.
        copyView_ = new CopyProgressView(*progress, [] {}, footer_->content());
        const int at = footerRow_->indexOf(copyDivider_);
        footerRow_->insertWidget(at, copyView_);
    }
    copyDivider_->setVisible(true);
}

QWidget* RecentsWndView::makeGridCell(const std::optional<platform::URL>& url, int) {
    if (!url) return new FileTileEmpty(130);
    auto* cell = new RecentCellStandIn(*url);
    cell->setAccessibleName(cell->name());
    return cell;
}

void RecentsWndView::beginTabSwitch() {
    s_.gate.lock(RefreshGate::LockReason::tabSwitch);
    s_.gate.pendingScrollToTop = true;
    ++pendingTabSwitches_;
}

void RecentsWndView::finishTabSwitch() {
    // One settle report frees one of this view's locks; reports without a pending switch (a time
    // scope change, a list that settles again) free nothing.
    if (pendingTabSwitches_ <= 0) return;
    --pendingTabSwitches_;
    if (s_.gate.lockCount(RefreshGate::LockReason::tabSwitch) < 1) return;
    const auto& displayed = s_.recents.recentsDisplayed();
    s_.gate.pendingSelectionUpdate =
        displayed.empty() ? std::set<platform::URL>{} : std::set<platform::URL>{displayed.front()};
    s_.gate.unlock(RefreshGate::LockReason::tabSwitch);
    if (!s_.gate.isLocked() && s_.gate.pendingScrollToTop) {
        s_.gate.pendingScrollToTop = false;
        grid_->scrollToTop();
    }
}

void RecentsWndView::displayedListChanged(const std::vector<platform::URL>&) {
    if (s_.model.actionRefreshing.get()) {
        s_.model.actionRefreshing.set(false);
        s_.model.progressStage.set(ProgressStage{});
    }
}

void RecentsWndView::reportError(const LBErrorBanner& banner) {
    openURL(openSupportMail("bug", composeErrorReport(banner)));
}

void RecentsWndView::dismissErrorBanner() { s_.model.errorBanner.set(std::nullopt); }

void RecentsWndView::paintEvent(QPaintEvent*) {}

}  // namespace lumbra
