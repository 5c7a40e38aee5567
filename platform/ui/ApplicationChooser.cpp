/*
 * Lets the user pick one application from a filterable list in a modal dialog and hands back its
 * index. Rows are built once per list of applications, in the same order, and typing in the filter
 * only hides or shows them, so a row number stays equal to an index into the list. Icons that are
 * not supplied up front are requested from a loader and put into their rows when they arrive. The
 * Enter key, the open button and activating a row all end in the same acceptance check, after
 * which the index is read from the selected row.
 */
#include "platform/ui/ApplicationChooser.h"

#include "platform/ui/SymbolIcons.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr int iconPoints = 24;

// Up, Down, Page Up and Page Down typed in the filter field move in the list; everything else is
// the field's.
class ListKeys final : public QObject {
public:
    // The list is the QObject parent and so owns the filter object; the pointer cannot outlive its
    // target.
    explicit ListKeys(QListWidget* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Delivered synchronously, so the selection has moved before the field's event is
            // swallowed by returning true. The keyboard focus stays in the field and typing can go
            // on.
            QApplication::sendEvent(list_, key);
            return true;
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    QListWidget* list_;
};

}  // namespace

// Row i must stand for applications[i]: the stored index and the late icon lookup both depend on
// it. Don't sort the list or remove single rows.
struct ApplicationChooser::Impl {
    std::vector<Application> applications;
    IconLoader icons;
    QIcon generic;
    QDialog dialog;
    QLineEdit* filter = nullptr;
    QListWidget* list = nullptr;
    QPushButton* open = nullptr;

    // Shows the rows whose name holds the text, and selects the first of them.
    void narrow(const QString& text) {
        QListWidgetItem* first = nullptr;
        for (int row = 0; row < list->count(); ++row) {
            QListWidgetItem* item = list->item(row);
            const bool shown = text.isEmpty() || item->text().contains(text, Qt::CaseInsensitive);
            item->setHidden(!shown);
            if (shown && !first) first = item;
        }
        // With no match this is null, which clears the selection, so a row hidden by the filter
        // does not stay current.
        list->setCurrentItem(first);
        if (first) list->scrollToItem(first);
        open->setEnabled(first != nullptr);
    }

    // One row per application, with its picture when it came with one, else the generic symbol
    // until the loader has read its icon.
    void makeRows() {
        list->clear();
        const qreal ratio = pixelRatio();
        const int side = iconPixels();
        QPointer<QListWidget> shownList = list;
        for (std::size_t i = 0; i < applications.size(); ++i) {
            const Application& app = applications[i];
            auto* item = new QListWidgetItem(app.picture.isNull() ? generic : iconOf(app.picture, ratio), app.name, list);
            // The index travels with the item, and runModal() returns it.
            item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(i));
            // The remaining rows go to the loader: those without a picture whose application names
            // an icon, provided a loader was given.
            if (!app.picture.isNull() || !icons || app.icon.empty()) continue;
            // The row is looked up again when the icon arrives: the list may have been replaced.
            const QString name = app.name;
            // Captures the index and name rather than the item, since clear() deletes items while
            // a request may still be pending. If row 3 now carries another name, the image is
            // dropped.
            icons(app.icon, side, [shownList, i, name, ratio](const QImage& image) {
                if (!shownList || image.isNull()) return;  // the chooser closed meanwhile
                QListWidgetItem* shown = shownList->item(static_cast<int>(i));
                if (!shown || shown->text() != name) return;
                shown->setIcon(iconOf(image, ratio));
            });
        }
    }

    static qreal pixelRatio() { return qApp ? std::max<qreal>(1.0, qApp->devicePixelRatio()) : 1.0; }
    // Rounded up so that a fractional scale never yields too few pixels: at a ratio of 1.3, 31.2
    // becomes 32.
    static int iconPixels() { return static_cast<int>(std::ceil(iconPoints * pixelRatio())); }
    // The list's icon of a picture read elsewhere: pixmaps are made on the main thread only.
    static QIcon iconOf(const QImage& picture, qreal ratio) {
        QPixmap pixmap = QPixmap::fromImage(picture);
        // Without the ratio a 48 pixel image made for a ratio of 2 would count as 48 points
        // instead of 24.
        pixmap.setDevicePixelRatio(ratio);
        return QIcon(pixmap);
    }

    void choose() {
        QListWidgetItem* item = list->currentItem();
        if (item && !item->isHidden()) dialog.accept();
    }
};

ApplicationChooser::ApplicationChooser(std::vector<Application> applications, Texts texts, IconLoader icons, QWidget* parent)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.applications = std::move(applications);
    // setParent() replaces the window flags, so they are passed again with Qt::Dialog; otherwise
    // the dialog would be embedded in the parent window.
    if (parent) d.dialog.setParent(parent->window(), d.dialog.windowFlags() | Qt::Dialog);
    d.dialog.setObjectName(QStringLiteral("applicationChooser"));
    d.dialog.setWindowTitle(texts.title);
    d.dialog.resize(420, 480);
    auto* layout = new QVBoxLayout(&d.dialog);
    d.filter = new QLineEdit(&d.dialog);
    d.filter->setPlaceholderText(texts.filterPlaceholder);
    d.filter->setAccessibleName(texts.filterPlaceholder);
    d.filter->setClearButtonEnabled(true);
    layout->addWidget(d.filter);
    d.list = new QListWidget(&d.dialog);
    d.list->setIconSize(QSize(iconPoints, iconPoints));
    d.list->setUniformItemSizes(true);
    d.list->setSelectionMode(QAbstractItemView::SingleSelection);
    d.list->setAccessibleName(texts.title);
    layout->addWidget(d.list, 1);
    auto* buttons = new QDialogButtonBox(&d.dialog);
    d.open = buttons->addButton(texts.open, QDialogButtonBox::AcceptRole);
    buttons->addButton(texts.cancel, QDialogButtonBox::RejectRole);
    d.open->setDefault(true);
    layout->addWidget(buttons);

    d.generic = SymbolIcons::icon(QStringLiteral("arrow.up.forward.app"), d.dialog.palette().color(QPalette::Text), iconPoints);
    d.icons = std::move(icons);
    // Needs the generic icon and the loader, both set just above.
    d.makeRows();
    d.filter->installEventFilter(new ListKeys(d.list));
    Impl* impl = impl_.get();
    QObject::connect(d.filter, &QLineEdit::textChanged, &d.dialog, [impl](const QString& text) { impl->narrow(text); });
    QObject::connect(d.list, &QListWidget::itemActivated, &d.dialog, [impl](QListWidgetItem*) { impl->choose(); });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d.dialog, [impl] { impl->choose(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d.dialog, &QDialog::reject);
    d.narrow({});
    d.filter->setFocus();
}

ApplicationChooser::~ApplicationChooser() = default;

void ApplicationChooser::setApplications(std::vector<Application> applications) {
    Impl& d = *impl_;
    d.applications = std::move(applications);
    d.makeRows();
    // New rows start out visible, so the text already typed has to be applied again.
    d.narrow(d.filter->text());
}

int ApplicationChooser::iconPixels() { return Impl::iconPixels(); }

std::optional<std::size_t> ApplicationChooser::runModal() {
    Impl& d = *impl_;
    d.filter->clear();
    // clear() emits no textChanged when the field is already empty, so the selection is put back
    // on the first row explicitly.
    d.narrow({});
    d.filter->setFocus();
    if (d.dialog.exec() != QDialog::Accepted) return std::nullopt;
    QListWidgetItem* item = d.list->currentItem();
    if (!item || item->isHidden()) return std::nullopt;
    return static_cast<std::size_t>(item->data(Qt::UserRole).toULongLong());
}

QDialog* ApplicationChooser::dialog() const { return &impl_->dialog; }
QLineEdit* ApplicationChooser::filterField() const { return impl_->filter; }
QListWidget* ApplicationChooser::list() const { return impl_->list; }

}  // namespace platform
