#include "platform/ui/OpenPanel.h"

#include "platform/ui/SymbolIcons.h"

#include <QAbstractButton>
#include <QAbstractFileIconProvider>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

#include <algorithm>
#include <iterator>
#include <vector>

#include <sys/stat.h>

namespace platform {

namespace {
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The dialog's places and files, drawn once on the main thread; the dialog's file model may ask
// from its own thread, and gets copies.
class SymbolFileIcons final : public QAbstractFileIconProvider {
public:
    explicit SymbolFileIcons(const QColor& color)
        : folder_(SymbolIcons::icon("folder", color)),
          file_(SymbolIcons::icon("doc", color)),
          drive_(SymbolIcons::icon("internaldrive", color)),
          computer_(SymbolIcons::icon("desktopcomputer", color)),
          trash_(SymbolIcons::icon("trash", color)),
          network_(SymbolIcons::icon("globe", color)) {}

    QIcon icon(IconType type) const override {
        switch (type) {
        case Computer:
        case Desktop: return computer_;
        case Trashcan: return trash_;
        case Network: return network_;
        case Drive: return drive_;
        case Folder: return folder_;
        case File: return file_;
        }
        return file_;
    }
    QIcon icon(const QFileInfo& info) const override {
        if (info.isRoot()) return drive_;
        return info.isDir() ? folder_ : file_;
    }

private:
    QIcon folder_, file_, drive_, computer_, trash_, network_;
};

// The files and places take the provider's icons; the folders the dialog already put in its "look
// in" list keep theirs.
void useSymbolFileIcons(QFileDialog& d, QAbstractFileIconProvider* icons) {
    if (d.iconProvider() == icons) return;
    d.setIconProvider(icons);
    if (auto* lookIn = d.findChild<QComboBox*>(QStringLiteral("lookInCombo")))
        for (int i = 0; i < lookIn->count(); ++i) lookIn->setItemIcon(i, icons->icon(QAbstractFileIconProvider::Folder));
}

// Qt's own dialog names its buttons; those that show no symbol here (Open, Cancel, which the dialog
// makes anew as its mode changes) lose the theme's icon.
void useSymbolButtonIcons(QFileDialog& d) {
    struct Button {
        const char* name;
        const char* symbol;
    };
    static constexpr Button symbols[] = {
        {"backButton", "chevron.left"},         {"forwardButton", "chevron.forward"},
        {"toParentButton", "arrow.up"},         {"newFolderButton", "folder.badge.plus"},
        {"listModeButton", "square.grid.2x2"},  {"detailModeButton", "list.bullet"},
    };
    const QColor color = d.palette().color(QPalette::ButtonText);
    for (QAbstractButton* button : d.findChildren<QAbstractButton*>()) {
        const auto* symbol = std::find_if(std::begin(symbols), std::end(symbols),
                                          [&](const Button& b) { return button->objectName() == QLatin1String(b.name); });
        button->setIcon(symbol == std::end(symbols) ? QIcon() : SymbolIcons::icon(QString::fromLatin1(symbol->symbol), color));
    }
    for (QAction* action : d.findChildren<QAction*>()) action->setIcon(QIcon());
}

// Qt's dialogs have no message area, and a window title is what a window manager cuts short or,
// without decorations, never shows. The message goes above the dialog's own rows, wrapped, so
// what the panel asks for stands in the dialog itself.
void showMessage(QFileDialog& d, const QString& message) {
    static const QString name = QStringLiteral("panelMessage");
    auto* label = d.findChild<QLabel*>(name, Qt::FindDirectChildrenOnly);
    if (!label) {
        if (message.isEmpty()) return;
        auto* grid = qobject_cast<QGridLayout*>(d.layout());
        if (!grid) return;
        label = new QLabel(&d);
        label->setObjectName(name);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        struct Placed {
            QLayoutItem* item;
            int row, column, rowSpan, columnSpan;
        };
        std::vector<Placed> placed;
        const int columns = grid->columnCount();
        while (grid->count() > 0) {
            Placed p{};
            grid->getItemPosition(0, &p.row, &p.column, &p.rowSpan, &p.columnSpan);
            p.item = grid->takeAt(0);
            placed.push_back(p);
        }
        grid->addWidget(label, 0, 0, 1, columns);
        for (const Placed& p : placed) grid->addItem(p.item, p.row + 1, p.column, p.rowSpan, p.columnSpan);
    }
    label->setText(message);
    label->setVisible(!message.isEmpty());
}

}  // namespace

SavePanel::SavePanel(QWidget* parent) : parent_(parent) {}
SavePanel::~SavePanel() = default;

QFileDialog* SavePanel::dialog() {
    if (!dialog_) {
        dialog_ = std::make_unique<QFileDialog>(parent_);
        icons_ = std::make_unique<SymbolFileIcons>(dialog_->palette().color(QPalette::Text));
    }
    // The file icons first: a folder set next lists its places with the icons the dialog has then.
    useSymbolFileIcons(*dialog_, icons_.get());
    configure(*dialog_);
    useSymbolButtonIcons(*dialog_);
    return dialog_.get();
}

void SavePanel::configure(QFileDialog& d) {
    d.setWindowTitle(title);
    d.setAccessibleDescription(message);
    // A desktop's own dialog has no place for the message: with one, the panel is Qt's dialog.
    if (!message.isEmpty()) d.setOption(QFileDialog::DontUseNativeDialog, true);
    showMessage(d, message);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::ReadOnly, !canCreateDirectories);
    d.setSizeGripEnabled(showsResizeIndicator);
    QDir::Filters filter = QDir::AllDirs | QDir::Files | QDir::Drives | QDir::NoDotAndDotDot;
    if (showsHiddenFiles) filter |= QDir::Hidden;
    d.setFilter(filter);
    if (prompt)
        d.setLabelText(QFileDialog::Accept, *prompt);
    if (directoryURL) d.setDirectory(QString::fromStdString(directoryURL->path()));
    if (!nameFieldStringValue.isEmpty()) d.selectFile(nameFieldStringValue);
    if (!nameFilters.isEmpty()) d.setNameFilters(nameFilters);
}

std::vector<URL> SavePanel::accepted(const std::vector<URL>& chosen) const {
    std::vector<URL> out;
    if (!chosen.empty()) out.push_back(chosen.front());
    return out;
}

int SavePanel::runModal() {
    urls_.clear();
    QFileDialog* d = dialog();
    if (d->exec() != QDialog::Accepted) return cancelResponse;
    std::vector<URL> chosen;
    for (const QUrl& u : d->selectedUrls()) {
        if (!u.isLocalFile()) continue;
        chosen.push_back(URL::fileURLWithPath(u.toLocalFile().toStdString()));
    }
    urls_ = accepted(chosen);
    return OKResponse;
}

std::optional<URL> SavePanel::url() const {
    if (urls_.empty()) return std::nullopt;
    return urls_.front();
}

OpenPanel::OpenPanel(QWidget* parent) : SavePanel(parent) {}
OpenPanel::~OpenPanel() = default;

void OpenPanel::configure(QFileDialog& d) {
    SavePanel::configure(d);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    QDir::Filters filter = QDir::AllDirs | QDir::Drives | QDir::NoDotAndDotDot;
    if (canChooseFiles) {
        d.setFileMode(allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
        d.setOption(QFileDialog::ShowDirsOnly, false);
        filter |= QDir::Files;
    } else if (canChooseDirectories) {
        // Qt's directory mode picks one folder. Qt's own dialog accepts every selected folder
        // when its views allow extended selection; native dialogs choose one folder.
        d.setFileMode(QFileDialog::Directory);
        d.setOption(QFileDialog::ShowDirsOnly, true);
        if (allowsMultipleSelection)
            for (auto* view : d.findChildren<QAbstractItemView*>())
                view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    } else {
        // Nothing may be chosen: files are hidden, and opening a folder only browses into it.
        d.setFileMode(QFileDialog::ExistingFile);
        d.setOption(QFileDialog::ShowDirsOnly, true);
    }
    if (showsHiddenFiles) filter |= QDir::Hidden;
    d.setFilter(filter);
}

std::vector<URL> OpenPanel::accepted(const std::vector<URL>& chosen) const {
    std::vector<URL> out;
    for (const URL& u : chosen) {
        const bool dir = isDirectory(u.path());
        if (dir ? !canChooseDirectories : !canChooseFiles) continue;
        out.push_back(u);
        if (!allowsMultipleSelection) break;
    }
    return out;
}

}  // namespace platform
