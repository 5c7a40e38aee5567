/*
 * Moves text, images and URLs between the program's types and the Qt clipboard. The setters each
 * build a fresh QMimeData holding a single kind of content and pass it to one shared write step.
 * The readers ask the clipboard anew on every call, so the object keeps no state and sees what
 * other programs have copied since. Building and parsing URL lists touches no clipboard, which
 * lets drag and drop use the same format.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QStringList>

#include <sys/stat.h>

namespace platform {

// The board is created on first use and never deleted, so references to it stay valid even while
// other statics are being destroyed.
Pasteboard& Pasteboard::general() {
    static Pasteboard* board = new Pasteboard();
    return *board;
}

void Pasteboard::write(QMimeData* data) {
    // setMimeData replaces what was there and takes ownership.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

void Pasteboard::clearContents() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

void Pasteboard::setString(const std::string& text) {
    auto* data = new QMimeData();
    data->setText(QString::fromStdString(text));
    write(data);
}

void Pasteboard::setURL(const URL& url) {
    auto* data = new QMimeData();
    data->setData(uriListType, QByteArray::fromStdString(url.absoluteString() + "\r\n"));
    write(data);
}

void Pasteboard::setImage(const QImage& image) {
    auto* data = new QMimeData();
    data->setImageData(image);
    write(data);
}

void Pasteboard::writeFileURLs(const std::vector<URL>& urls) { write(fileURLsData(urls)); }

QMimeData* Pasteboard::fileURLsData(const std::vector<URL>& urls) {
    // The URLs' own percent-encoded forms, so file names that are not UTF-8 survive unchanged.
    QByteArray uriList;
    QByteArray gnome("copy");
    for (const URL& url : urls) {
        const QByteArray text = QByteArray::fromStdString(url.absoluteString());
        uriList += text + "\r\n";
        gnome += "\n" + text;
    }
    auto* data = new QMimeData();
    data->setData(uriListType, uriList);
    data->setData(gnomeCopiedFilesType, gnome);
    return data;
}

std::optional<std::vector<URL>> Pasteboard::parseURIList(const QByteArray& list) {
    std::vector<URL> out;
    for (const QByteArray& line : list.split('\n')) {
        // Splitting at '\n' leaves the '\r' of a CRLF ending on the line; trimming removes it
        // before the URL is parsed.
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        auto url = URL::fromString(trimmed.toStdString());
        // One bad line rejects the whole list, whereas urls() skips it and keeps the rest. An
        // empty list gives an empty vector, not nullopt.
        if (!url) return std::nullopt;
        out.push_back(*url);
    }
    return out;
}

std::optional<URL> Pasteboard::fileReferenceURL(const URL& url) {
    if (!url.isFileURL()) return std::nullopt;
    const URL standard = url.standardizedFileURL();
    struct stat st {};
    // lstat looks at a link itself: a dangling link still counts as existing, and a link to a
    // directory is not marked as a directory.
    if (::lstat(standard.path().c_str(), &st) != 0) return std::nullopt;
    return URL::fileURLWithPath(standard.path(), S_ISDIR(st.st_mode));
}

std::optional<std::string> Pasteboard::string() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // Only plain text counts: Qt would also offer URLs as text.
    if (!data || !data->hasFormat("text/plain")) return std::nullopt;
    return data->text().toStdString();
}

std::vector<URL> Pasteboard::urls() const {
    std::vector<URL> out;
    const QByteArray list = data(uriListType);
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;
        if (auto url = URL::fromString(trimmed.toStdString())) out.push_back(*url);
    }
    return out;
}

QByteArray Pasteboard::data(const QString& mimeType) const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // An empty result can mean no clipboard data, a type that is not offered, or a type whose
    // content is empty.
    return data ? data->data(mimeType) : QByteArray();
}

QStringList Pasteboard::types() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data ? data->formats() : QStringList();
}

}  // namespace platform
