#pragma once

// Vodu::ProjectID names a project by the path of its folder. Every project id has, for the whole
// process, one storage of its own with its own pool on a serial queue labelled "Vodu.ProjectID."
// and the folder's path, so all objects of a project share one queue and one error pool, and any
// code can report an error against a project. Made on first use (lookup and creation are one
// critical section), kept until the process ends.
//
// Coded as {"path": "<path>"}.

#include "divodizara_export.h"
#include "Divodizara/flow/Storage.h"
#include "platform/core/Error.h"
#include "platform/core/JSONCoding.h"
#include "platform/core/URL.h"

#include <functional>
#include <memory>
#include <string>

namespace divodizara::Vodu {

struct DIVODIZARA_EXPORT ProjectID {
    std::string path;

    ProjectID() = default;
    // The path without one trailing "/".
    explicit ProjectID(std::string path);
    explicit ProjectID(const platform::URL& url);

    platform::URL url() const;
    // The project's storage, its pool, and sending an error to that pool's error pool.
    std::shared_ptr<Storage<ProjectID>> storage() const;
    std::shared_ptr<Pool> pool() const;
    void send(const platform::Error& error) const;

    friend bool operator==(const ProjectID&, const ProjectID&) = default;
    static auto jsonFields() { return platform::jsonFields(platform::jsonField("path", &ProjectID::path)); }
};

}  // namespace divodizara::Vodu

template <>
struct std::hash<divodizara::Vodu::ProjectID> {
    std::size_t operator()(const divodizara::Vodu::ProjectID& id) const noexcept {
        return std::hash<std::string>()(id.path);
    }
};
