/*
 * Shows rows kept in one vector that the view owns and a nested model exposes to Qt. The model is
 * the one place that changes the vector, between Qt's begin and end calls, and the delegate paints
 * from the same vector through the row number the model hands out. While the owner changes rows or
 * selection, a flag keeps the resulting selection signals from being reported as the user's. Mouse
 * and menu events turn a position into a row and the row into its key, then call the owner's
 * callbacks, each of which may be unset.
 */
#include "app/settings/SettingsListView.h"

#include "Pavane/foundation/Localization.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QAbstractListModel>
#include <QStyledItemDelegate>

namespace lumbra {

namespace {

// The row's number in the vector, for the delegate and the event handlers; it lies above
// Qt::UserRole so that it cannot collide with Qt's own roles.
constexpr int rowRole = Qt::UserRole + 1;

class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(SettingsListView* view) : QStyledItemDelegate(view), view_(view) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int i = index.data(rowRole).toInt();
        // An index without data reads as 0 here, so the upper bound is what stops it when the list
        // is empty.
        if (i < 0 || i >= static_cast<int>(view_->rows().size())) return;
        const SettingsListRow& row = view_->rows()[static_cast<std::size_t>(i)];
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        // The style still draws the background and selection; with the text left in, it would also
        // paint the row's text beneath the two parts drawn below.
        opt.text.clear();
        view_->style()->drawControl(QStyle::CE_ItemViewItem, &opt, p, view_);
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette& pal = opt.palette;
        const QColor primary = pal.color(selected ? QPalette::HighlightedText : QPalette::Text);
        // On a selected row both parts take the highlight's text colour, since the placeholder
        // colour is meant for the normal background.
        QColor secondary = selected ? primary : pal.color(QPalette::PlaceholderText);
        QRect r = opt.rect.adjusted(8, 0, -8, 0);
        const QFontMetrics fm = opt.fontMetrics;
        if (row.accessButton) {
            const QRect button = SettingsListView::accessButtonRect(opt.rect, fm);
            p->save();
            p->setRenderHint(QPainter::Antialiasing);
            p->setPen(pal.color(QPalette::Mid));
            p->setBrush(pal.color(QPalette::Button));
            p->drawRoundedRect(QRectF(button).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
            p->setPen(pal.color(QPalette::ButtonText));
            p->drawText(button, Qt::AlignCenter, SettingsListView::accessButtonTitle());
            p->restore();
            // The text area now ends short of the button, so a long name is clipped there instead
            // of running under the title.
            r.setRight(button.left() - 6);
        }
        // The name at full size; the parent takes what is left, cut in the middle.
        const int nameWidth = std::min(fm.horizontalAdvance(row.name), r.width());
        // With 300 pixels for text and a name of 120, the parent gets 180; a name of 300 or more
        // leaves it 0.
        const QString parent = fm.elidedText(row.parent, Qt::ElideMiddle, std::max(0, r.width() - nameWidth));
        // Measured after the cut, so the name starts right where the parent text ends and a short
        // parent leaves no gap.
        const int parentWidth = fm.horizontalAdvance(parent);
        p->setPen(secondary);
        p->drawText(QRect(r.left(), r.top(), parentWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft, parent);
        p->setPen(primary);
        p->drawText(QRect(r.left() + parentWidth, r.top(), r.width() - parentWidth, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    row.name);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        // A font height of 14 gives 22, raised to 24; a height of 20 gives 28.
        return {option.rect.width(), std::max(24, option.fontMetrics.height() + 8)};
    }

private:
    SettingsListView* view_;
};

}  // namespace

// The rows as the view's model: no item objects, the row's place is its identity.
class SettingsListView::RowsModel : public QAbstractListModel {
public:
    explicit RowsModel(SettingsListView* view) : QAbstractListModel(view), view_(view) {}
    int rowCount(const QModelIndex& parent) const override {
        // A flat list: Qt may ask for the children of a row too, and a row has none.
        return parent.isValid() ? 0 : static_cast<int>(view_->rows_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= static_cast<int>(view_->rows_.size())) return {};
        const SettingsListRow& row = view_->rows_[static_cast<std::size_t>(index.row())];
        switch (role) {
            case rowRole: return index.row();
            case Qt::DisplayRole:
            // Painting splits the text in two, but assistive technologies and the view's keyboard
            // search get it whole.
            case Qt::AccessibleTextRole: return row.parent + row.name;
            case Qt::ToolTipRole: return row.tooltip.isEmpty() ? QVariant() : QVariant(row.tooltip);
            default: return {};
        }
    }
    void reset(std::vector<SettingsListRow> rows) {
        // A reset invalidates the indexes and the selection with them, which is why setRows saves
        // the selected keys beforehand.
        beginResetModel();
        view_->rows_ = std::move(rows);
        endResetModel();
    }
    void append(std::vector<SettingsListRow> rows) {
        if (rows.empty()) return;
        const int first = static_cast<int>(view_->rows_.size());
        // Both ends count: 2 rows added to 5 announce 5 to 6. An empty list would announce 5 to 4,
        // which Qt does not allow, hence the early return.
        beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
        view_->rows_.insert(view_->rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        endInsertRows();
    }

private:
    SettingsListView* view_;
};

SettingsListView::SettingsListView(QWidget* parent) : QListView(parent), model_(new RowsModel(this)) {
    setModel(model_);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows share one height, so the view need not measure each of thousands.
    setUniformItemSizes(true);
    // The list refuses drops itself, so a drag over it goes on to a parent widget that accepts
    // them.
    setAcceptDrops(false);
    setMouseTracking(true);
    // The selection model comes into being with setModel, so this must follow it; another model
    // set later would bring a selection model without this connection.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!applying_ && onSelectionChanged) onSelectionChanged(selectedKeys());
    });
}

QString SettingsListView::accessButtonTitle() { return pavane::localizedQString("prelude_access_give_access"); }

// Painting and the click test both use this, which keeps the drawn button and its live area
// together. For a 300 by 24 row at the origin, a title 84 wide and a font height of 16, the button
// is 100 by 20 at x 191 (299 - 8 - 100) and y 1 (11 - 10).
QRect SettingsListView::accessButtonRect(const QRect& rowRect, const QFontMetrics& metrics) {
    const int width = metrics.horizontalAdvance(accessButtonTitle()) + 16;
    const int height = std::min(rowRect.height() - 4, metrics.height() + 4);
    return {rowRect.right() - 8 - width, rowRect.center().y() - height / 2, width, height};
}

void SettingsListView::setRows(std::vector<SettingsListRow> rows) {
    // Kept by key, because row numbers mean nothing after the reset. Keys missing from the new
    // rows drop out of the selection without a report to the owner.
    const std::set<QString> keep = selectedKeys();
    applying_ = true;
    model_->reset(std::move(rows));
    applying_ = false;
    setSelectedKeys(keep);
}

void SettingsListView::appendRows(std::vector<SettingsListRow> rows) {
    applying_ = true;
    model_->append(std::move(rows));
    applying_ = false;
}

void SettingsListView::setSelectedKeys(const std::set<QString>& keys) {
    // Shown already (a list update that kept the selection): no walk over thousands of rows.
    if (keys == selectedKeys()) return;
    // Without the flag the owner would get its own change back through onSelectionChanged.
    applying_ = true;
    QItemSelection selection;
    if (!keys.empty())
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            if (keys.count(rows_[static_cast<std::size_t>(i)].key)) selection.select(model_->index(i, 0), model_->index(i, 0));
    // One call replaces the whole selection, so the signal handler does not run once per row; an
    // empty set of keys clears it.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    applying_ = false;
}

std::set<QString> SettingsListView::selectedKeys() const {
    std::set<QString> out;
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        const int i = index.data(rowRole).toInt();
        if (i >= 0 && i < static_cast<int>(rows_.size())) out.insert(rows_[static_cast<std::size_t>(i)].key);
    }
    return out;
}

void SettingsListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !onDoubleClick) return;
    onDoubleClick(rows_[static_cast<std::size_t>(index.data(rowRole).toInt())].key);
}

void SettingsListView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && onAccessButton) {
        const auto& row = rows_[static_cast<std::size_t>(index.data(rowRole).toInt())];
        // The button is only paint, so its click is recognised by the release position. visualRect
        // gives the row in the same viewport coordinates as the event, and a hit skips the base
        // class's handling.
        if (row.accessButton && accessButtonRect(visualRect(index), fontMetrics()).contains(event->position().toPoint())) {
            onAccessButton(row.key);
            return;
        }
    }
    QListView::mouseReleaseEvent(event);
}

void SettingsListView::contextMenuEvent(QContextMenuEvent* event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !onContextMenu) return;
    // The menu can live on the stack because exec blocks until it closes. A callback that adds
    // nothing shows no menu.
    QMenu menu(this);
    onContextMenu(menu, rows_[static_cast<std::size_t>(index.data(rowRole).toInt())].key);
    if (!menu.isEmpty()) menu.exec(event->globalPos());
}

}  // namespace lumbra
