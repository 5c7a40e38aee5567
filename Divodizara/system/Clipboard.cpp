/*
 * Puts optional values on the general pasteboard. Each method first makes sure it has something to
 * write and returns early if not, because a write replaces the present contents. File copies turn
 * each URL into a file reference first, and a file that gives none is left out.
 */
#include "Divodizara/system/Clipboard.h"

#include "platform/ui/Pasteboard.h"

#include <QImage>

namespace divodizara {

using platform::Pasteboard;

void Clipboard::set(const std::optional<std::string>& text) {
    if (!text) return;
    Pasteboard::general().setString(*text);
}

void Clipboard::set(const std::optional<platform::URL>& url) {
    if (!url) return;
    Pasteboard::general().setURL(*url);
}

void Clipboard::setImageFrom(const std::optional<platform::URL>& url) {
    if (!url || !url->isFileURL()) return;
    // The image is loaded before the pasteboard is touched, so an unreadable file costs the user
    // nothing.
    QImage image(QString::fromStdString(url->path()));
    if (image.isNull()) return;
    Pasteboard::general().setImage(image);
}

void Clipboard::clear() { Pasteboard::general().clearContents(); }

void Clipboard::copyFileContent(const std::optional<platform::URL>& withUrl) {
    if (!withUrl) return;
    auto reference = Pasteboard::fileReferenceURL(*withUrl);
    if (!reference) return;
    Pasteboard::general().writeFileURLs({*reference});
}

void Clipboard::copyFileContent(const std::optional<std::string>& withPath) {
    if (!withPath) return;
    // The explicit optional selects the URL overload, which does the check for the file.
    copyFileContent(std::optional<platform::URL>(platform::URL::fileURLWithPath(*withPath)));
}

void Clipboard::copyFilesContent(const std::vector<platform::URL>& urls) {
    std::vector<platform::URL> references;
    for (const auto& url : urls)
        if (auto reference = Pasteboard::fileReferenceURL(url)) references.push_back(*reference);
    if (references.empty()) return;
    // All files go in one write, as a second write would replace the first. An empty list never
    // gets this far.
    Pasteboard::general().writeFileURLs(references);
}

}  // namespace divodizara
