// A second process for the window tests against a real X server: the test process runs offscreen,
// this one on the X display its environment names (DISPLAY, QT_QPA_PLATFORM=xcb).
//   WindowHelper desktops   shows the application's floating main panel ("panel"), then over it a
//                           floating tool window ("plain") and one that asks to be on every desktop
//                           ("every desktop"), each titled as quoted; runs until it is ended
//   WindowHelper over-panel shows the floating main panel ("panel") and a floating settings window
//                           ("settings") over it; then each line on its input hides or shows the
//                           panel ("hide", "show"); runs until it is ended
//   WindowHelper keyboard   shows the floating main panel ("panel"); then each line on its input
//                           shows the floating settings window ("settings"), or asks a question
//                           over the panel ("ask", a modal alert titled "question") or answers it
//                           with its default button ("answer"), or hides or shows the panel ("hide",
//                           "show"). Prints "active" and "inactive" as
//                           the application gains and loses the keyboard, "key" and the title of
//                           the window that gets it (as the application learns it), "asked" and
//                           "answered"
//   WindowHelper shown      shows the floating main panel ("panel"); then each line on its input
//                           toggles it as the application's hot key does ("toggle": a panel shown
//                           on the screen hides, any other is shown, and brought back when the window
//                           manager keeps it out of sight) or prints its state ("state": "shown",
//                           "hidden" or "miniaturized")

#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <functional>

#include <cstdio>
#include <unistd.h>

namespace {

using namespace platform;

// Titled, floating as the application's windows over its panel are, and shown.
void showFloating(Window& window, const QString& title) {
    window.setTitle(title);
    window.setLevel(WindowLevel::floating);
    window.show();
}

// The application's main panel: borderless, floating, takes the keyboard.
void showMainPanel(Panel& panel) {
    panel.setCanBecomeKeyWindow(true);
    showFloating(panel, QStringLiteral("panel"));
}

// Calls `line` with each line that comes on the standard input.
void readLines(QSocketNotifier& input, QByteArray& pending, std::function<void(const QByteArray&)> line) {
    QObject::connect(&input, &QSocketNotifier::activated, [&input, &pending, line] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) line(pending.left(end));
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const WindowStyleMask titled = WindowStyle::titled | WindowStyle::closable;
    if (args.size() >= 2 && args[1] == QLatin1String("desktops")) {
        Panel panel(QSize(300, 100));
        showMainPanel(panel);
        Panel plain(QSize(200, 100), titled);
        showFloating(plain, QStringLiteral("plain"));
        Panel everywhere(QSize(200, 100), titled);
        everywhere.setCollectionBehavior(WindowCollection::canJoinAllSpaces);
        showFloating(everywhere, QStringLiteral("every desktop"));
        return app.exec();
    }
    if (args.size() >= 2 && args[1] == QLatin1String("over-panel")) {
        Panel panel(QSize(300, 100));
        showMainPanel(panel);
        Window settings(QSize(200, 100), titled);
        showFloating(settings, QStringLiteral("settings"));
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray pending;
        QObject::connect(&input, &QSocketNotifier::activated, [&] {
            char buffer[256];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                input.setEnabled(false);
                return;
            }
            pending.append(buffer, n);
            for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
                const QByteArray line = pending.left(end);
                if (line == "hide") panel.orderOut();
                if (line == "show") panel.orderFront();
            }
        });
        return app.exec();
    }
    if (args.size() >= 2 && args[1] == QLatin1String("keyboard")) {
        QObject::connect(qApp, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState state) {
            std::fputs(state == Qt::ApplicationActive ? "active\n" : "inactive\n", stderr);
        });
        QObject::connect(qApp, &QGuiApplication::focusWindowChanged, [](QWindow* window) {
            if (window) std::fprintf(stderr, "key %s\n", qPrintable(window->title()));
        });
        Panel panel(QSize(300, 100));
        showMainPanel(panel);
        Window settings(QSize(200, 100), titled);
        settings.setTitle(QStringLiteral("settings"));
        settings.setLevel(WindowLevel::floating);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray pending;
        readLines(input, pending, [&](const QByteArray& line) {
            if (line == "settings") settings.makeKeyAndOrderFront();
            if (line == "ask") {
                // Out of the input's handler: the question's loop reads the next lines.
                QTimer::singleShot(0, [] {
                    Alert alert;
                    alert.setMessageText(QStringLiteral("question"));
                    alert.messageBox()->setWindowTitle(QStringLiteral("question"));
                    alert.addButton(QStringLiteral("OK"));
                    alert.addButton(QStringLiteral("Cancel"));
                    std::fputs("asked\n", stderr);
                    alert.runModal();
                    std::fputs("answered\n", stderr);
                });
            }
            if (line == "hide") panel.orderOut();
            if (line == "show") panel.setVisible(true);
            if (line == "answer")
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->defaultButton()->click();
        });
        return app.exec();
    }
    if (args.size() >= 2 && args[1] == QLatin1String("shown")) {
        Panel panel(QSize(300, 100));
        showMainPanel(panel);
        QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
        QByteArray pending;
        readLines(input, pending, [&](const QByteArray& line) {
            if (line == "toggle") {
                if (panel.isVisible() && !panel.isMiniaturized()) {
                    panel.orderOut();
                } else {
                    panel.setVisible(true);
                    panel.deminiaturize();
                }
            }
            if (line == "state")
                std::fputs(panel.isMiniaturized() ? "miniaturized\n"
                           : panel.isVisible()    ? "shown\n"
                                                  : "hidden\n",
                           stderr);
        });
        return app.exec();
    }
    std::fputs("usage: WindowHelper desktops | over-panel | keyboard | shown\n", stderr);
    return 1;
}
