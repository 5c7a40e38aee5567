#include "platform/ui/OpenPanel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include <sys/stat.h>

namespace platform {

namespace {
bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
}  // namespace

SavePanel::SavePanel(QWidget* parent) : parent_(parent) {}
SavePanel::~SavePanel() = default;

QFileDialog* SavePanel::dialog() {
    if (!dialog_) dialog_ = std::make_unique<QFileDialog>(parent_);
    configure(*dialog_);
    return dialog_.get();
}

void SavePanel::configure(QFileDialog& d) {
    d.setWindowTitle(title);
    d.setAccessibleDescription(message);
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
