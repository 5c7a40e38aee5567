/*
 * Runs one colour sampling at a time, either through the desktop portal or with a loupe window
 * over a photograph of the screens. start() chooses the route and stores the handlers. The loupe
 * reports moves to locationChanged() and a click on a pixel or Escape to selected(), which a
 * portal pick or cancel also reaches; other endings go through end() or finishWithoutPick(). The
 * handlers are moved out of the members before they run, so a handler may start the next sampling.
 */
#include "Pavane/controls/colour/ScreenColorSampler.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/controls/colour/PortalColorPick.h"
#include "Pavane/foundation/SceneModifiers.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace pavane {

namespace {

// Never deleted, so the provider stays usable while other statics are destroyed at exit.
ScreenColorSampler::SnapshotProvider& snapshotProvider() {
    static ScreenColorSampler::SnapshotProvider* provider = new ScreenColorSampler::SnapshotProvider;
    return *provider;
}

std::optional<QDBusConnection>& portalBusOverride() {
    static auto* bus = new std::optional<QDBusConnection>;
    return *bus;
}

// The bus whose desktop portal samplings ask, if they go through the portal.
std::optional<QDBusConnection> portalBus() {
    // The override wins whatever the platform. The prefix test below also matches platform names
    // such as wayland-egl.
    if (portalBusOverride()) return portalBusOverride();
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) return QDBusConnection::sessionBus();
    return std::nullopt;
}

// All screens in one picture of the virtual desktop, in logical pixels. Only X11 lets an
// application photograph the screens.
QImage photographScreens() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    QRect desktop;
    // The union may start below zero: a 1920-wide screen at x = -1920 beside one at 0 gives a
    // desktop 3840 wide that starts at -1920.
    for (QScreen* s : QGuiApplication::screens()) desktop |= s->geometry();
    if (desktop.isEmpty()) return {};
    QImage all(desktop.size(), QImage::Format_RGB32);
    // Screens of unequal size leave gaps in the union that no shot covers; these stay black.
    all.fill(Qt::black);
    QPainter p(&all);
    for (QScreen* s : QGuiApplication::screens()) {
        const QPixmap shot = s->grabWindow(0);
        // The shot is scaled into the screen's logical rectangle, so on a screen of ratio 2 a shot
        // 3840 pixels wide fills 1920.
        p.drawPixmap(QRect(s->geometry().topLeft() - desktop.topLeft(), s->geometry().size()), shot);
    }
    p.end();
    // Positions are global logical pixels: keep the picture's origin there.
    all.setOffset(desktop.topLeft());
    return all;
}

}  // namespace

// The loupe: a round window that follows the pointer over the photograph.
class ScreenColorSamplerWindow : public QWidget {
public:
    // Odd, so that one middle pixel has 62 on either side.
    static constexpr int side = 125;

    // A window that bypasses the window manager gets no keyboard focus by itself, so start() has
    // to activate it and grab the keyboard.
    ScreenColorSamplerWindow(QImage snapshot, ScreenColorSampler& owner)
        : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint),
          owner_(owner), snapshot_(std::move(snapshot)) {
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_DeleteOnClose);
        // Without tracking, moves would arrive only while a button is held.
        setMouseTracking(true);
        setFixedSize(side, side);
        // Round without a compositor: the shape mask cuts the corners away.
        setMask(QRegion(rect(), QRegion::Ellipse));
    }

    double pixelZoom() const { return pixelZoom_; }
    const QImage& capture() const { return image_; }

    // At zoom 7, 125 / 7 = 17.86 gives size 17 and half 8, so a pointer at x = 100 captures 92 to
    // 108. half equals size / 2 for odd and even sizes alike, which is the index centreColour()
    // reads, so the centre is the pointer's own pixel.
    QRect captureRect(QPointF global) const {
        const double capture = side / pixelZoom_;
        const int size = int(std::floor(capture));
        const int half = int(std::floor(capture / 2));
        return QRect(int(std::floor(global.x())) - half, int(std::floor(global.y())) - half, size, size);
    }

    void pointerAt(QPointF global) {
        const QRect area = captureRect(global);
        // Global positions become picture positions by taking off the desktop's origin: with an
        // origin of -1920, x = -1900 is column 20.
        const QRect inPicture = area.translated(-snapshot_.offset());
        if (snapshot_.isNull()) return;
        // Outside the screens the picture is transparent.
        image_ = QImage(area.size(), QImage::Format_ARGB32);
        image_.fill(Qt::transparent);
        {
            // The block ends the painter before image_ is read and handed to the location handler.
            QPainter p(&image_);
            p.drawImage(QPoint(0, 0), snapshot_, inPicture);
        }
        if (const auto centre = ScreenColorSampler::centreColour(image_)) owner_.locationChanged(image_, *centre);
        move(int(std::floor(global.x())) - side / 2, int(std::floor(global.y())) - side / 2);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // Source mode replaces the old pixels; blending a transparent fill over them would change
        // nothing.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(rect(), Qt::transparent);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        if (!image_.isNull()) {
            // The capture, enlarged without smoothing, fills the round window as a texture: much
            // cheaper on every pointer move than clipping a scaled image to a round path.
            QBrush pixels(image_);
            // The scale comes from the capture's real size, not the zoom: 17 pixels across 125
            // points give about 7.35, so the texture fills the window without repeating.
            pixels.setTransform(QTransform::fromScale(double(width()) / image_.width(), double(height()) / image_.height()));
            p.setRenderHint(QPainter::SmoothPixmapTransform, false);
            p.setPen(Qt::NoPen);
            p.setBrush(pixels);
            p.drawEllipse(QRectF(rect()));
        }
        const QColor text = palette().color(QPalette::Text), back = palette().color(QPalette::Base);
        const QRectF centre(width() / 2.0 - pixelZoom_ / 2, height() / 2.0 - pixelZoom_ / 2, pixelZoom_, pixelZoom_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(text, 1));
        p.drawRect(centre);
        p.setPen(QPen(back, 1));
        p.drawRect(centre.adjusted(-1, -1, 1, 1));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(text, 1));
        p.drawEllipse(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
        p.setPen(QPen(back, 1));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mouseMoveEvent(QMouseEvent* event) override { pointerAt(event->globalPosition()); }

    void mousePressEvent(QMouseEvent* event) override {
        const auto centre = ScreenColorSampler::centreColour(image_);
        // The mouse is grabbed, so presses outside the loupe arrive here too; they end the
        // sampling without a pick.
        const bool inside = frameGeometry().contains(event->globalPosition().toPoint());
        // Reported before the loupe hides: hiding the active loupe deactivates it, and a
        // deactivation ends the sampling without a pick. Both ends hide the loupe.
        if (inside && centre) owner_.selected(centre);
        else owner_.end();  // ordered out without a pick: the sampling is over
    }

    void wheelEvent(QWheelEvent* event) override {
        const double dy = scrollingDelta(*event).y();
        // Only the sign counts: each event changes the zoom by one step however far it scrolls,
        // and movements within 0.01 are ignored.
        if (dy > 0.01) pixelZoom_ += 1;
        else if (dy < -0.01) pixelZoom_ -= 1;
        // The limits give captures from 62 pixels wide at zoom 2 down to 5 at zoom 24.
        pixelZoom_ = std::clamp(pixelZoom_, 2.0, 24.0);
        // The captured area depends on the zoom, so it is cut out again even though the pointer
        // has not moved.
        pointerAt(event->globalPosition());
    }

    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() != Qt::Key_Escape) return;  // every other key is ignored
        // Goes through selected() and not end(), so the selection handler hears of the cancel.
        owner_.selected(std::nullopt);
    }

    void changeEvent(QEvent* event) override {
        // Losing focus ends the sampling without a selection.
        if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible() && wasActive_) owner_.end();
        // Until the loupe has been active once, an activation change does not count as losing
        // focus and cannot end a sampling that is just opening.
        if (event->type() == QEvent::ActivationChange && isActiveWindow()) wasActive_ = true;
        QWidget::changeEvent(event);
    }

private:
    ScreenColorSampler& owner_;
    QImage snapshot_;
    QImage image_;
    double pixelZoom_ = 7;
    bool wasActive_ = false;
};

ScreenColorSampler& ScreenColorSampler::shared() {
    static ScreenColorSampler* sampler = new ScreenColorSampler;
    return *sampler;
}

void ScreenColorSampler::setSnapshotProvider(SnapshotProvider provider) { snapshotProvider() = std::move(provider); }

// The connection is copied, so the pointer need not outlive the call. It takes effect from the
// next sampling on.
void ScreenColorSampler::setPortalBus(const QDBusConnection* bus) {
    portalBusOverride() = bus ? std::optional<QDBusConnection>(*bus) : std::nullopt;
}

// Both are QPointers, so a window or pick destroyed some other way reads as closed.
bool ScreenColorSampler::isOpen() const { return window_ != nullptr || portal_ != nullptr; }
QWidget* ScreenColorSampler::loupe() const { return window_; }
// The fallback repeats the loupe's starting zoom; keep the two in step.
double ScreenColorSampler::pixelZoom() const { return window_ ? window_->pixelZoom() : 7.0; }
QRect ScreenColorSampler::captureRect(QPointF global) const { return window_ ? window_->captureRect(global) : QRect(); }
QImage ScreenColorSampler::lastCapture() const { return window_ ? window_->capture() : QImage(); }

std::optional<QColor> ScreenColorSampler::centreColour(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    // A pixel outside the screens is still a valid colour, with alpha 0.
    const QColor c = image.pixelColor(image.width() / 2, image.height() / 2);
    if (!c.isValid()) return std::nullopt;
    return c;
}

void ScreenColorSampler::show(SelectionHandler selectionHandler) { shared().start({}, std::move(selectionHandler), {}); }

void ScreenColorSampler::show(LocationHandler locationChange, SelectionHandler selectionHandler) {
    shared().start(std::move(locationChange), std::move(selectionHandler), {});
}

void ScreenColorSampler::selectColor(SelectionHandler selectionHandler) { shared().show(std::move(selectionHandler)); }

platform::Future<std::optional<QColor>> ScreenColorSampler::sample() {
    platform::Promise<std::optional<QColor>> promise;
    shared().start({}, [promise](std::optional<QColor> c) { promise.succeed(c); },
                   // Every other end completes it with nothing (a completed promise ignores it).
                   [promise] { promise.succeed(std::nullopt); });
    return promise.future();
}

// The new handlers are stored only after end(), which clears the members and may run the previous
// sampling's end callback.
void ScreenColorSampler::start(LocationHandler location, SelectionHandler selection, std::function<void()> onEnd) {
    end();  // a new sampling replaces the open one without calling its handler
    if (const auto bus = portalBus()) return startPortalPick(*bus, std::move(selection), std::move(onEnd));
    QImage snapshot = snapshotProvider() ? snapshotProvider()() : photographScreens();
    if (snapshot.isNull()) {
        static bool logged = false;
        if (!logged) {
            logged = true;
            divodizara::BasicLogger::log("ScreenColorSampler", "no picture of the screens can be taken here; the colour sampler ends at once");
        }
        if (onEnd) onEnd();
        return;
    }
    selection_ = std::move(selection);
    location_ = std::move(location);
    onEnd_ = std::move(onEnd);
    window_ = new ScreenColorSamplerWindow(std::move(snapshot), *this);
    // Override cursors form a stack, so this push needs exactly one restore, which end() does.
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    window_->show();
    window_->raise();
    window_->activateWindow();
    // Only a visible widget can grab the mouse, so the grabs follow show().
    window_->grabMouse();
    window_->grabKeyboard();
    // Takes the first capture at once; otherwise a click before any pointer move would find no
    // picture.
    window_->pointerAt(QCursor::pos());
}

void ScreenColorSampler::startPortalPick(const QDBusConnection& bus, SelectionHandler selection, std::function<void()> onEnd) {
    selection_ = std::move(selection);
    onEnd_ = std::move(onEnd);
    auto pick = PortalColorPick::start(bus, [this](const PortalColorPick::Outcome& outcome) {
        // The pick is done; it goes once its own call has returned.
        if (portal_) portal_->deleteLater();
        // Cleared before the outcome is handled: selected() calls end(), which would otherwise
        // delete the pick while its callback is still running.
        portal_ = nullptr;
        switch (outcome.kind) {
        case PortalColorPick::Outcome::Kind::picked:
            return selected(outcome.colour);
        case PortalColorPick::Outcome::Kind::cancelled:
            return selected(std::nullopt);
        case PortalColorPick::Outcome::Kind::failed:
            divodizara::BasicLogger::log("ScreenColorSampler", "the desktop's colour picker is not available: " + outcome.reason.toStdString());
            return finishWithoutPick();
        }
    });
    // start() never reports from inside itself, so portal_ is set before the callback can run. A
    // QPointer does not own the pick: from here the callback or end() has to delete it.
    portal_ = pick.release();
}

void ScreenColorSampler::finishWithoutPick() {
    selection_ = nullptr;
    location_ = nullptr;
    auto onEnd = std::move(onEnd_);
    // A moved-from std::function has an unspecified state, so it is emptied explicitly. This comes
    // before the call, which may store a new sampling's callback here.
    onEnd_ = nullptr;
    if (onEnd) onEnd();
}

void ScreenColorSampler::end() {
    if (portal_) {
        // Replaced or given up: the request is closed, its handler never called.
        delete portal_.data();
        portal_ = nullptr;
        finishWithoutPick();
        return;
    }
    if (!window_) return;
    ScreenColorSamplerWindow* window = window_;
    // Cleared before hide(), which can deactivate the loupe and call end() again; that inner call
    // then finds no window and returns.
    window_ = nullptr;
    window->releaseKeyboard();
    window->releaseMouse();
    QGuiApplication::restoreOverrideCursor();
    window->hide();
    // Deletion is deferred because end() is often reached from one of the window's own event
    // handlers.
    window->deleteLater();
    selection_ = nullptr;
    location_ = nullptr;
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    if (onEnd) onEnd();
}

void ScreenColorSampler::selected(std::optional<QColor> color) {
    // The handler hears the selection before the end is reported, so sample() gets the colour.
    auto handler = std::move(selection_);
    auto onEnd = std::move(onEnd_);
    onEnd_ = nullptr;
    // Releases the grabs and the cursor before the handler runs. Both callbacks were taken out
    // above, as end() would drop the first and call the second too early. After a portal pick
    // nothing is open any more, so this does nothing.
    end();
    if (handler) handler(color);
    if (onEnd) onEnd();
}

ScreenColorSampler::~ScreenColorSampler() = default;

void ScreenColorSampler::locationChanged(const QImage& image, const QColor& centre) {
    // Empty for samplings started with only a selection handler and for sample().
    if (location_) location_(image, centre);
}

}  // namespace pavane
