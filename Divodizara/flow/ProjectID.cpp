/*
 * Ties a project, named by its path, to a storage kept in one process-wide registry. The
 * registry's factory gives each storage it makes a pool of its own, on a queue labelled with the
 * project's path. pool() goes through storage(), and send() through pool(), so errors end up in
 * that project's error pool.
 */
#include "Divodizara/flow/ProjectID.h"

#include "Divodizara/core/Locks.h"
#include "Divodizara/flow/Pool.h"
#include "platform/dispatch/Dispatch.h"

namespace divodizara::Vodu {

namespace {

std::string withoutOneTrailingSlash(std::string path) {
    // Removes one slash at most: "/work/app/" becomes "/work/app", "/work/app//" keeps one, and
    // "/" becomes empty.
    if (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

using Registry = SafeDictionary<ProjectID, std::shared_ptr<Storage<ProjectID>>>;

Registry& registry() {
    // Made on first use and never destroyed: project storages live until the process ends.
    static auto* dictionary = new Registry([](const ProjectID& project) {
        auto queue = platform::DispatchQueue::make("Vodu.ProjectID." + project.url().path(), platform::QoS::unspecified);
        return Storage<ProjectID>::make(project, Pool::make(std::move(queue)));
    });
    return *dictionary;
}

}  // namespace

ProjectID::ProjectID(std::string path) : path(withoutOneTrailingSlash(std::move(path))) {}

ProjectID::ProjectID(const platform::URL& url) : ProjectID(url.path()) {}

platform::URL ProjectID::url() const { return platform::URL::fileURLWithPath(path); }

std::shared_ptr<Storage<ProjectID>> ProjectID::storage() const { return registry().get(*this); }

std::shared_ptr<Pool> ProjectID::pool() const { return storage()->pool(); }

void ProjectID::send(const platform::Error& error) const { pool()->errorPool()->append(error); }

}  // namespace divodizara::Vodu
