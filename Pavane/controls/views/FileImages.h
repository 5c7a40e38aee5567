#pragma once

// Two image views.
//
// ZELImage(path, size): a picture of a file, stretched to the widget: the file's thumbnail (the
// freedesktop cache, made when missing) when one can be made, else the file's icon at size × size
// (whole pixels). Until then it shows the "photo" symbol. The picture is made once, off the main
// thread, when the view is first shown; at most one load per view is in flight, and a result
// arriving after the view is gone is dropped. Only regular files are read; a vanished or
// unreadable file, or a name that is not UTF-8 (read by its path bytes), gives the file icon. A
// size that is negative, NaN or huge falls back to 64.
//
// DoubleIcon: a symbol with a smaller symbol as a badge at its bottom-right corner, the main
// symbol cut away in a circle (badge size + maskPadding across, shifted with the badge) so the
// badge stands free. The widget grows to the badge frame when that is larger than the icon.
//
// Main thread only (the loading itself runs on the background queue).

#include "pavane_export.h"

#include "Pavane/foundation/Color.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

namespace pavane {

class PAVANE_EXPORT ZELImage : public QWidget {
    Q_OBJECT
public:
    ZELImage(std::string path, double size, QWidget* parent = nullptr);
    ~ZELImage() override;

    const std::string& path() const { return path_; }
    double pictureSize() const { return size_; }
    // The picture once made (null before).
    const QImage& thumbnail() const { return thumbnail_; }
    bool isLoading() const { return loading_; }

    // The whole-pixel side the icon step asks for (the size's fraction dropped).
    static int iconPixels(double size);
    // Makes the thumbnail of a file (off the main thread); null when there is none.
    static QImage makeThumbnail(const std::string& path, double size);
    // Loads of any view still running on the background queue (a load outlives its view).
    static int pendingLoads();

    QSize sizeHint() const override;

Q_SIGNALS:
    void pictureReady();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startLoading();
    void accept(QImage thumbnail);

    std::string path_;
    double size_;
    QImage thumbnail_;
    bool loading_ = false;
    // Released with the view; a load's hand-over on the main queue checks it before using the view.
    std::shared_ptr<const int> alive_ = std::make_shared<const int>(0);
};

class PAVANE_EXPORT DoubleIcon : public QWidget {
    Q_OBJECT
public:
    DoubleIcon(QString icon, std::optional<Color> iconColor, double iconSize, QString subIcon,
               std::optional<Color> subIconColor, double subIconSize, double offsetX, double offsetY,
               double maskPadding, QWidget* parent = nullptr);

    // The cut-out circle's (and the badge frame's) rectangle in the widget.
    QRectF cutOutRect() const;
    QRectF iconRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_, subIcon_;
    std::optional<Color> iconColor_, subIconColor_;
    double iconSize_, subIconSize_, offsetX_, offsetY_, maskPadding_;
};

}  // namespace pavane
