/*
 * Builds the folder-access page and connects it to an access model through a bundle of callbacks.
 * The constructor lays out the title, the subtitle and an empty row column, then calls rebuild(),
 * which asks the callbacks for the folders and adds one label per folder. Nothing here subscribes
 * to changes, so the rows show the state at the last rebuild().
 */
#include "app/mainwindow/AccessScreenView.h"

#include "app/onboarding/PreludeScreenChrome.h"
#include "app/viewmodel/AccessViewModel.h"

#include "Pavane/foundation/Localization.h"

#include <QLabel>
#include <QVBoxLayout>

#include <unistd.h>

namespace lumbra {

AccessScreenModel AccessScreenModel::of(AccessViewModel& access) {
    AccessScreenModel m;
    // The lambdas hold a reference and query the access model on each call, so a later rebuild()
    // sees its current folders.
    m.pickerRows = [&access] { return access.pickerRows(); };
    m.pickerEntitlementRow = [&access] { return access.pickerEntitlementRow(); };
    m.watchedPaths = [&access] { return access.watchedPaths.get(); };
    m.requestAccess = [&access](const std::vector<platform::URL>& folders) { access.requestAccess(folders); };
    return m;
}

AccessScreenModel AccessScreenModel::shared() { return of(AccessViewModel::shared()); }

AccessScreenView::AccessScreenView(AccessScreenModel model, double actionColWidth, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), actionColWidth_(actionColWidth) {
    setObjectName(QStringLiteral("AccessScreenView"));
    auto* subtitle = new QLabel(pavane::localizedQString("prelude_access_main_subtitle"));
    subtitle->setWordWrap(true);
    subtitle->setAlignment(Qt::AlignHCenter);
    auto* content = new QWidget();
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 0);
    auto* chrome = new PreludeScreenChrome(pavane::localizedQString("prelude_access_main_title"),
                                           pavane::localizedQString("prelude_access_main_title_colored"), 44, 12,
                                           subtitle, content, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(chrome);
    rebuild();
}

// Takes every old row out, then adds the rows afresh; an empty callback adds no folders, and
// without folders only the stretch is left.
void AccessScreenView::rebuild() {
    while (QLayoutItem* item = rows_->takeAt(0)) {
        // takeAt() hands over the layout item but not its widget, so both are released here. The
        // trailing stretch is an item without a widget, hence the check.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    std::vector<platform::URL> folders;
    if (model_.pickerEntitlementRow) folders = model_.pickerEntitlementRow();
    if (model_.pickerRows) {
        auto more = model_.pickerRows();
        folders.insert(folders.end(), more.begin(), more.end());
    }
    for (const auto& folder : folders) {
        // Without an isReadable callback the file system decides: a directory needs read
        // permission to be listed and execute permission to be entered.
        const bool readable = model_.isReadable ? model_.isReadable(folder) : ::access(folder.path().c_str(), R_OK | X_OK) == 0;
        auto* row = new QLabel(QString::fromStdString(folder.lastPathComponent()) + (readable ? QStringLiteral("  ✓") : QString()));
        row->setAlignment(Qt::AlignHCenter);
        rows_->addWidget(row);
    }
    // The stretch takes the spare height, keeping the rows together at the top.
    rows_->addStretch(1);
}

}  // namespace lumbra
