/*
 * Chooses once, in the constructor, between a playing video and a text message, so that exactly
 * one of video_ and message_ is set and sizeHint can fall back to the label without a check.
 */
#include "Pavane/controls/views/GifyVideoView.h"

#include "Divodizara/core/Logger.h"
#include "Pavane/foundation/Color.h"
#include "Pavane/foundation/Localization.h"
#include "platform/core/Bundle.h"
#include "platform/ui/LoopingVideoView.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace pavane {

GifyVideoView::GifyVideoView(const QString& videoName, const QString& extension, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto path = platform::Bundle::main().path(videoName.toStdString(), extension.toStdString());
    if (path) {
        auto* video = new platform::LoopingVideoView(this);
        if (auto accepted = video->setSource(*path)) {
            video_ = video;
            layout->addWidget(video_);
            return;
        } else {
            divodizara::BasicLogger::log("GifyVideoView", accepted.error());
        }
        // The rejected player is already a child of this widget, so it is deleted here rather than
        // left behind as a stray child outside the layout. Control then falls through to the
        // message, as it does when the bundle has no path.
        delete video;
    }
    message_ = new QLabel(this);
    message_->setTextFormat(Qt::PlainText);
    message_->setAlignment(Qt::AlignCenter);
    message_->setText(localizedQString("Can't open video resource \"%@\"", std::nullopt, {LocalizedArg(videoName.toStdString())}));
    layout->addWidget(message_);
}

GifyVideoView::~GifyVideoView() = default;

QSize GifyVideoView::sizeHint() const { return video_ ? video_->sizeHint() : message_->sizeHint(); }

void GifyVideoView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Color::clickableAlpha().ns());
}

}  // namespace pavane
