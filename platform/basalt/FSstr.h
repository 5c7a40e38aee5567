#pragma once

// A path wrapper of the application-core framework: the existence test and the file information
// of one path string.
//
//   if (basalt::FSstr(path).exist()) ...
//   auto dates = basalt::FSstr(path).info().getAttributes();
//
// exist() is stat(2) (it follows a symbolic link, as an existence test of what the path names
// should); info() does not follow links (see FSFileInfo). Threads: any. Cost: one system call.

#include "platform_basalt_export.h"

#include "platform/basalt/FSFileInfo.h"

#include <string>

namespace basalt {

class PLATFORM_BASALT_EXPORT FSstr {
public:
    explicit FSstr(std::string path) : path_(std::move(path)) {}

    // True when something exists at the path (a link counts when its target exists).
    bool exist() const;
    FSFileInfo info() const { return FSFileInfo(path_); }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace basalt
