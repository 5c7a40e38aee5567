// A bare tray icon opening a 1210 x 475 frameless window, measured as Lumbra's panel is measured
// by bench/panel-first-tiles.sh: from the icon's left click to the end of the window's first paint
// after it was shown, printed as "first paint: <ms>ms after the tray click". A click on the shown
// window's icon hides it.

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

std::optional<std::chrono::steady_clock::time_point> g_click;

class Panel : public QWidget {
public:
    Panel() : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) { resize(1210, 475); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0xf4, 0xf4, 0xf2));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("bare tray window"));
        p.end();
        if (!g_click) return;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - *g_click).count();
        std::printf("first paint: %.1fms after the tray click\n", ms);
        std::fflush(stdout);
        g_click.reset();
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Panel panel;
    QPixmap pixmap(22, 22);
    pixmap.fill(QColor(0x33, 0x88, 0xdd));
    QSystemTrayIcon tray{QIcon(pixmap)};
    QObject::connect(&tray, &QSystemTrayIcon::activated, [&panel](QSystemTrayIcon::ActivationReason reason) {
        if (reason != QSystemTrayIcon::Trigger) return;
        if (panel.isVisible()) {
            panel.hide();
            return;
        }
        g_click = std::chrono::steady_clock::now();
        panel.move(195, 130);
        panel.show();
        panel.raise();
        panel.activateWindow();
    });
    tray.show();
    std::printf("bare tray window: ready\n");
    std::fflush(stdout);
    return app.exec();
}
