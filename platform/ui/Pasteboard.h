#pragma once

// The general pasteboard over QClipboard (the desktop's CLIPBOARD selection).
//
// Every write replaces the whole contents. Files are written the way Linux file managers read a
// copy: "text/uri-list" (RFC 2483, one URL per line, CRLF) and "x-special/gnome-copied-files"
// ("copy" and then one URL per line), so pasting in a file manager copies the files.

#include "platform_ui_export.h"
#include "platform/core/URL.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QImage;
class QMimeData;

namespace platform {

class PLATFORM_UI_EXPORT Pasteboard {
public:
    static constexpr const char* uriListType = "text/uri-list";
    static constexpr const char* gnomeCopiedFilesType = "x-special/gnome-copied-files";

    // The desktop's clipboard. Needs a QGuiApplication; use it on the main thread.
    static Pasteboard& general();

    void clearContents();
    // Plain text (text/plain, UTF-8).
    void setString(const std::string& text);
    // One URL as text/uri-list.
    void setURL(const URL& url);
    void setImage(const QImage& image);
    // File URLs (given in order) as text/uri-list and x-special/gnome-copied-files.
    void writeFileURLs(const std::vector<URL>& urls);

    // The data writeFileURLs puts on the clipboard, for a drag to carry the same (the caller owns it).
    static QMimeData* fileURLsData(const std::vector<URL>& urls);
    // The URLs of a text/uri-list, in order (comment lines skipped); none when a line is no URL.
    static std::optional<std::vector<URL>> parseURIList(const QByteArray& list);

    // The URL that names an existing file: its absolute, standardised file URL; absent for a
    // missing file and for URLs that are not file URLs.
    static std::optional<URL> fileReferenceURL(const URL& url);

    // Reading back.
    std::optional<std::string> string() const;
    std::vector<URL> urls() const;  // text/uri-list, in order
    QByteArray data(const QString& mimeType) const;
    QStringList types() const;

private:
    Pasteboard() = default;
    void write(QMimeData* data);
};

}  // namespace platform
