/*
 * Finds the mount that holds a path and ejects it, or unmounts it when it cannot be ejected. eject
 * runs ejectNow on a global queue and hands the result to the main queue. ejectNow makes GIO's
 * asynchronous request blocking by running a private main context until the callback has filled an
 * Outcome.
 */
#include "platform/files/VolumeEject.h"

#include "platform/dispatch/Dispatch.h"

#include <gio/gio.h>

namespace platform {

// The header writes the number out so that its users need no GIO; a mismatch stops the build.
static_assert(VolumeEject::busyCode == G_IO_ERROR_BUSY);

namespace {

struct Outcome {
    bool done = false;
    GError* error = nullptr;
};

Error fromGError(GError* error, const std::string& path) {
    // Codes are unique only within a domain, so one from elsewhere becomes -1 and cannot pass for
    // busyCode.
    const int code = error->domain == G_IO_ERROR ? error->code : -1;
    Error out(VolumeEject::domain, code, std::string(error->message ? error->message : "eject failed") + ": " + path);
    // Takes ownership of the error; the message was copied above.
    g_error_free(error);
    return out;
}

}  // namespace

Result<void> VolumeEject::ejectNow(const std::string& path) {
    GMainContext* context = g_main_context_new();
    // Must precede the request, since GIO delivers the callback to the context that is the
    // thread's default when the request starts.
    g_main_context_push_thread_default(context);
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GMount* mount = g_file_find_enclosing_mount(file, nullptr, &error);
    g_object_unref(file);
    Result<void> result;
    if (!mount) {
        result = fromGError(error, path);
    } else {
        // Lives on this stack frame, so the loop below must not end before the callback has run.
        Outcome outcome;
        auto finished = [](GObject* source, GAsyncResult* res, gpointer data) {
            auto* out = static_cast<Outcome*>(data);
            GMount* m = G_MOUNT(source);
            if (g_mount_can_eject(m)) g_mount_eject_with_operation_finish(m, res, &out->error);
            else g_mount_unmount_with_operation_finish(m, res, &out->error);
            out->done = true;
        };
        if (g_mount_can_eject(mount))
            g_mount_eject_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, finished, &outcome);
        else
            g_mount_unmount_with_operation(mount, G_MOUNT_UNMOUNT_NONE, nullptr, nullptr, finished, &outcome);
        while (!outcome.done) g_main_context_iteration(context, TRUE);
        if (outcome.error) result = fromGError(outcome.error, path);
        g_object_unref(mount);
    }
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
    return result;
}

void VolumeEject::eject(const std::string& path, Completion completion) {
    DispatchQueue::global(QoS::userInitiated)->async([path, completion = std::move(completion)] {
        auto result = ejectNow(path);
        DispatchQueue::main()->async([completion, result] {
            if (completion) completion(result);
        });
    });
}

}  // namespace platform
