#pragma once

// Qt's readers (QFile, QImageReader, poppler's documents) over a file named by the bytes of its
// path. Qt names files by text, and a Linux name that is no valid UTF-8 does not survive the trip
// (QString replaces the bytes, and encoding the text again gives another name), so a reader of the
// user's files opens the file here and hands Qt the open file:
//
//   QFile file;
//   if (!platform::openForReading(file, path)) return failure(errno);
//   QImageReader reader(&file);
//
// Kept apart from FileOps.h so that the file operations stay free of Qt; header only, so the
// thumbnail helper program uses it without linking the platform.

#include "platform/core/RegularFile.h"

#include <QFile>

#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {

// Opens the regular file at `path` for reading into `file` (platform::openRegularFile: never an open
// that waits); closing or destroying `file` closes it. False, with errno set, when it cannot be
// opened or is no regular file.
inline bool openForReading(QFile& file, const std::string& path) {
    const int fd = openRegularFile(path.c_str());
    if (fd < 0) return false;
    const auto fail = [fd](int code) {
        ::close(fd);
        errno = code;
        return false;
    };
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) return fail(EIO);
    // The descriptor is closed here, as the file closes (its close() or its destruction), not
    // inside Qt: the thread sanitizer ignores what Qt's library calls, so a descriptor Qt closed
    // stayed open to it, and the next file any thread opened under that number looked like a race
    // on it. Once per opening: the file may be opened again.
    QObject::connect(&file, &QIODevice::aboutToClose, &file, [fd] { ::close(fd); }, Qt::SingleShotConnection);
    return true;
}

}  // namespace platform
