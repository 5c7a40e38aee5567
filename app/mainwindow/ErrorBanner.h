#pragma once

// The footer's error banner: a warning glyph, "<label> · <message>" on one line (plain text, line
// breaks shown as spaces, cut at the tail, the whole message as tooltip), a report button and a
// hide button. Its context menu copies exactly the message, or hides the banner. The message is
// outside text: it is never used as a format or as rich text; bytes that are not UTF-8 show as
// U+FFFD. Main thread.

#include "app/base/LBErrorBanner.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace lumbra {

class ErrorBanner : public QWidget {
    Q_OBJECT
public:
    ErrorBanner(LBErrorBanner banner, std::function<void()> onReport, std::function<void()> onDismiss,
                QWidget* parent = nullptr);

    const LBErrorBanner& banner() const { return banner_; }
    QLabel* textLabel() const { return text_; }
    QPushButton* reportButton() const { return report_; }
    QToolButton* dismissButton() const { return dismiss_; }

    // The message as shown: one line, breaks as spaces.
    static QString displayMessage(const std::string& message);
    // The glyph's colour per scheme.
    static QColor glyphColor(bool dark);
    // The context menu's actions: copy the message; hide.
    void copyMessage() const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void elide();
    void retitle();

    LBErrorBanner banner_;
    std::function<void()> onReport_, onDismiss_;
    QLabel* glyph_ = nullptr;
    QLabel* text_ = nullptr;
    QLabel* paw_ = nullptr;
    QPushButton* report_ = nullptr;
    QToolButton* dismiss_ = nullptr;
    QString fullText_;
};

}  // namespace lumbra
