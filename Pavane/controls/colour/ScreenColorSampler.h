#pragma once

// Picks the colour of any pixel on the screens through a round loupe, 125 points across, that
// follows the pointer and shows the pixels around it enlarged (no smoothing) with the centre pixel
// outlined. A click picks the centre pixel's colour, Escape cancels, the scroll wheel changes the
// magnification (7 at the start, 2 to 24).
//
//   pavane::ScreenColorSampler::sample().onSuccess(mainExecutor, [](std::optional<QColor> c) { ... });
//
// On X11 the screens are photographed when a sampling starts (the loupe is never in the picture)
// and the loupe magnifies that picture: a frameless window on top, made round by a shape mask (no
// compositor needed), with the pointer and keyboard grabbed and the pointer blank while it is
// open. Positions are top-left logical pixels. Every end (a pick, Escape, the loupe losing focus,
// a new sampling replacing it) releases the grabs and restores the pointer. Captured pictures are
// never logged or stored.
//
// On Wayland an application may not photograph the screens: every sampling asks the desktop's own
// picker through the desktop portal instead (PortalColorPick); there is no loupe and the location
// handler is never called. The user dismissing that picker counts as Escape. Without the portal,
// or when it fails, the sampling ends at once with no colour, logged. Elsewhere (offscreen) a
// sampling ends at once with no colour, logged once.
//
// One sampling at a time, process-wide. Its selection handler hears the picked colour, or none for
// Escape; a sampling that ends otherwise (replaced, focus lost, a click without a picture) does not
// call it. sample()'s future completes on every end, with none when nothing was picked.
//
// Main thread only.

#include "pavane_export.h"

#include "platform/futures/Future.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QDBusConnection;

namespace pavane {

class PortalColorPick;
class ScreenColorSamplerWindow;

class PAVANE_EXPORT ScreenColorSampler : public QObject {
    Q_OBJECT
public:
    using SelectionHandler = std::function<void(std::optional<QColor>)>;
    using LocationHandler = std::function<void(const QImage& capture, const QColor& centre)>;

    static ScreenColorSampler& shared();
    ~ScreenColorSampler() override;

    // Starts a sampling on the shared sampler (whatever the receiver).
    void show(SelectionHandler selectionHandler);
    static void show(LocationHandler locationChange, SelectionHandler selectionHandler);
    // The same sampling as show(): the loupe on X11, the desktop's own picker on Wayland.
    static void selectColor(SelectionHandler selectionHandler);
    static platform::Future<std::optional<QColor>> sample();

    // Whether a sampling is under way (a loupe or the desktop's picker), and the open loupe's window
    // (send it events in tests).
    bool isOpen() const;
    QWidget* loupe() const;
    // The open loupe's magnification, the rectangle it captures around a pointer position (top-left
    // logical pixels) and its last capture.
    double pixelZoom() const;
    QRect captureRect(QPointF global) const;
    QImage lastCapture() const;
    // The centre pixel's colour of a capture (none for an empty one).
    static std::optional<QColor> centreColour(const QImage& image);

    // The picture of the screens a sampling magnifies; replaced in tests. Null: no picture can be
    // taken here.
    using SnapshotProvider = std::function<QImage()>;
    static void setSnapshotProvider(SnapshotProvider provider);
    // Samplings ask the desktop portal on this bus whatever the display server (tests); null: the
    // session bus on Wayland only.
    static void setPortalBus(const QDBusConnection* bus);

private:
    friend class ScreenColorSamplerWindow;
    ScreenColorSampler() = default;
    void start(LocationHandler location, SelectionHandler selection, std::function<void()> onEnd);
    void end();
    void selected(std::optional<QColor> color);
    void locationChanged(const QImage& image, const QColor& centre);

    void startPortalPick(const QDBusConnection& bus, SelectionHandler selection, std::function<void()> onEnd);
    // Ends with no pick: the handlers are dropped and the end is reported.
    void finishWithoutPick();

    QPointer<ScreenColorSamplerWindow> window_;
    QPointer<PortalColorPick> portal_;
    SelectionHandler selection_;
    LocationHandler location_;
    std::function<void()> onEnd_;
};

}  // namespace pavane
