#pragma once

// Open and save panels over QFileDialog. The dialog is the platform's native one where the
// desktop offers it (the portal's file chooser, or the desktop's own dialog through Qt's platform
// theme) and Qt's own dialog otherwise; Qt chooses when the panel runs.
//
// A panel keeps its settings as plain values and builds its QFileDialog from them in dialog(), so
// the configuration can be looked at without running the panel. runModal() returns OKResponse when
// the user confirmed and cancelResponse otherwise; only then do url()/urls() hold the choice.
//
// Qt's own dialog draws its places, files and buttons with symbols of the application's font
// (SymbolIcons), not with the desktop's icon theme, whose files Qt would open by name on the main
// thread as it paints them: an icon file that is a FIFO in the user's icon folder would hold the
// whole application while the dialog shows.
//
// QFileDialog cannot offer files and folders for choosing in one dialog: an open panel that may
// choose files lets the user open folders to look into them, and folders are chosen only by a
// panel that chooses folders alone. A panel that may choose neither shows folders to browse and
// accepts nothing. Chosen items of a kind the panel does not allow are dropped, whatever dialog
// returned them.

#include "platform_ui_export.h"
#include "platform/core/URL.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAbstractFileIconProvider;
class QFileDialog;
class QWidget;

namespace platform {

class PLATFORM_UI_EXPORT SavePanel {
public:
    static constexpr int OKResponse = 1;
    static constexpr int cancelResponse = 0;

    explicit SavePanel(QWidget* parent = nullptr);
    virtual ~SavePanel();
    SavePanel(const SavePanel&) = delete;
    SavePanel& operator=(const SavePanel&) = delete;

    QString title;
    // What the panel asks for, shown wrapped above the dialog's rows (and as its accessible
    // description). A panel with a message is always Qt's own dialog: a desktop's native one has
    // no place for it, and its title alone may be cut short or not shown at all.
    QString message;
    // The confirm button's text; absent: the dialog's standard text.
    std::optional<QString> prompt;
    bool canCreateDirectories = true;
    bool showsHiddenFiles = false;
    bool showsResizeIndicator = true;
    // The folder the panel starts in; absent: the dialog's own choice.
    std::optional<URL> directoryURL;
    // The proposed file name (save panels).
    QString nameFieldStringValue;
    // The dialog's file filters, as QFileDialog takes them ("Applications (*.desktop)"); empty: all.
    QStringList nameFilters;

    // The dialog, (re)configured from the settings above. Owned by the panel.
    QFileDialog* dialog();
    // Runs the dialog modally on the calling (main) thread.
    int runModal();
    // The chosen item after OKResponse; absent otherwise.
    std::optional<URL> url() const;

protected:
    virtual void configure(QFileDialog& dialog);
    // Keeps the dialog's chosen local files that the panel accepts.
    virtual std::vector<URL> accepted(const std::vector<URL>& chosen) const;

    std::vector<URL> urls_;

private:
    QWidget* parent_;
    std::unique_ptr<QAbstractFileIconProvider> icons_;  // outlives the dialog that uses it
    std::unique_ptr<QFileDialog> dialog_;
};

class PLATFORM_UI_EXPORT OpenPanel final : public SavePanel {
public:
    explicit OpenPanel(QWidget* parent = nullptr);
    ~OpenPanel() override;

    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;

    // The chosen items after OKResponse, in the dialog's order; empty otherwise.
    const std::vector<URL>& urls() const { return urls_; }

protected:
    void configure(QFileDialog& dialog) override;
    std::vector<URL> accepted(const std::vector<URL>& chosen) const override;
};

}  // namespace platform
