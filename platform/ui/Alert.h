#pragma once

// A modal alert over QMessageBox: a message, an informative text, buttons in the order added (the
// first is the default button, Return picks it; a Return or Enter pressed before the alert showed
// and held into it picks nothing, only a press that begins while it shows), an optional
// suppression check box. The style's icon is drawn from the symbol font (SymbolIcons), never read
// from the desktop's icon theme. While a window of the application floats, the alert stands in
// front of the window it was opened from (WindowStacking).
//
// runModal() (or a sheet's completion) gets firstButtonReturn + the index of the clicked button. Escape picks the cancel
// button: the one set with setCancelButton(), else a button titled "Cancel"; an alert closed
// without a button returns cancelResponse. Without buttons an "OK" button is added.

#include "platform_ui_export.h"

#include <QPixmap>
#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;

namespace platform {

enum class AlertStyle { warning, informational, critical };

class PLATFORM_UI_EXPORT Alert {
public:
    static constexpr int firstButtonReturn = 1000;
    static constexpr int secondButtonReturn = 1001;
    static constexpr int thirdButtonReturn = 1002;
    static constexpr int cancelResponse = 0;

    explicit Alert(QWidget* parent = nullptr);
    ~Alert();
    Alert(const Alert&) = delete;
    Alert& operator=(const Alert&) = delete;

    void setMessageText(const QString& text);
    QString messageText() const;
    void setInformativeText(const QString& text);
    QString informativeText() const;
    void setAlertStyle(AlertStyle style);
    AlertStyle alertStyle() const { return style_; }
    void setIcon(const QPixmap& icon);

    // Adds a button; returns its index (0 for the first).
    int addButton(const QString& title);
    int buttonCount() const;
    void setCancelButton(int index);

    void setShowsSuppressionButton(bool shows);
    bool showsSuppressionButton() const;
    void setSuppressionButtonTitle(const QString& title);
    void setSuppressionButtonChecked(bool checked);
    // After runModal(): whether the user ticked the check box.
    bool suppressionButtonChecked() const;

    // Runs the alert in its own event loop and returns the response (see above).
    int runModal();
    // Shows the alert as a sheet of `window`: modal to that window only, returning at once. When it
    // closes, `completion` gets the response (as runModal() would return it) on the main thread and
    // the alert is freed. Without a window it runs modally and completes before returning.
    static void beginSheetModal(std::unique_ptr<Alert> alert, QWidget* window, std::function<void(int)> completion);

    // The dialog, for tests and for callers that need to look at it while it runs.
    QMessageBox* messageBox() const;

private:
    // Adds the default button when there is none and sets the Escape button.
    void prepare();
    int response() const;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    AlertStyle style_ = AlertStyle::warning;
};

}  // namespace platform
