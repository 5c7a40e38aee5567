#pragma once

// A file-URL wrapper of the application-core framework: the existence test and the file
// information of the URL's path (see FSstr). Threads: any.

#include "platform_basalt_export.h"

#include "platform/basalt/FSstr.h"
#include "platform/core/URL.h"

namespace basalt {

class PLATFORM_BASALT_EXPORT FSurl {
public:
    explicit FSurl(const platform::URL& url) : path_(url.path()) {}

    bool exist() const { return FSstr(path_).exist(); }
    FSUrlFileInfo info() const { return FSUrlFileInfo(path_); }

private:
    std::string path_;
};

}  // namespace basalt
