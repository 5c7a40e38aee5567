// Files dropped onto a folder tile of the grid: moved into the folder, copied with Ctrl. One copy
// or move runs at a time; the progress pill shows from the moment a drop is accepted, so a second
// drop is refused even while the first one is still measuring its files.

#include "app/grid/NSCollectionController.h"

#include "app/grid/DropValidation.h"
#include "app/gridstate/SelectionHolder.h"
#include "app/tiles/DragOutActions.h"

#include "Divodizara/core/Logger.h"
#include "Divodizara/system/FolderAccess.h"
#include "Pavane/foundation/Localization.h"
#include "platform/dispatch/Dispatch.h"
#include "platform/ui/Pasteboard.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDropEvent>
#include <QMimeData>

#include <atomic>
#include <sys/stat.h>
#include <unistd.h>

namespace lumbra {

using divodizara::BasicLogger;

namespace {

// Keeps the machine awake while dropped files are copied: a logind sleep inhibitor, released when
// the object goes. Without logind (no system bus) nothing is held.
class SleepInhibitor {
public:
    explicit SleepInhibitor(const QString& why) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                           "org.freedesktop.login1.Manager", "Inhibit");
        call << QStringLiteral("sleep") << QStringLiteral("Lumbra") << why << QStringLiteral("block");
        const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const auto fd = reply.arguments().first().value<QDBusUnixFileDescriptor>();
            if (fd.isValid()) fd_ = ::dup(fd.fileDescriptor());
        }
    }
    ~SleepInhibitor() {
        if (fd_ >= 0) ::close(fd_);
    }
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;

private:
    int fd_ = -1;
};

bool isDirectory(const platform::URL& url) {
    struct stat st {};
    return ::stat(url.path().c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string dropLabel(const std::vector<platform::URL>& sources, const platform::URL& folder, bool copy) {
    const std::string name = sources.size() == 1
                                 ? sources.front().lastPathComponent()
                                 : pavane::localized("drop_items_count", std::nullopt, {std::to_string(sources.size())});
    return pavane::localized(copy ? "drop_copying_named" : "drop_moving_named", std::nullopt,
                             {name, folder.lastPathComponent()});
}

}  // namespace

const std::vector<platform::URL>& NSCollectionController::draggedFileURLs(const QMimeData* data) {
    if (!draggedData_ || data != draggedData_) {
        draggedData_ = data;
        draggedURLs_.clear();
        if (data && data->hasFormat(platform::Pasteboard::uriListType)) {
            const auto parsed = platform::Pasteboard::parseURIList(data->data(platform::Pasteboard::uriListType));
            // Only a list of local files is a drop here; one foreign entry refuses the whole list.
            if (parsed && std::all_of(parsed->begin(), parsed->end(), [](const platform::URL& u) { return u.isFileURL(); }))
                draggedURLs_ = *parsed;
        }
    }
    return draggedURLs_;
}

void NSCollectionController::setDropTarget(const std::optional<platform::URL>& target) {
    auto& holder = this->holder();
    if (holder.dropTargetURL.get() != target) holder.dropTargetURL.set(target);
}

void NSCollectionController::clearDropTarget() {
    holder().dropTargetURL.set(std::nullopt);
    draggedData_ = nullptr;
    draggedURLs_.clear();
}

Qt::DropAction NSCollectionController::validateDrop(platform::CollectionView&, QDropEvent* event, int index) {
    const auto target = url(index);
    if (!target) {
        setDropTarget(std::nullopt);
        return Qt::IgnoreAction;
    }
    const auto& sources = currentDragURLs.empty() ? draggedFileURLs(event->mimeData()) : currentDragURLs;
    const bool copy = folderDropCopies(event->modifiers());
    if (!validateDropSources(sources, *target, copy)) {
        setDropTarget(std::nullopt);
        return Qt::IgnoreAction;
    }
    setDropTarget(*target);
    return copy ? Qt::CopyAction : Qt::MoveAction;
}

bool NSCollectionController::acceptDrop(platform::CollectionView&, QDropEvent* event, int index) {
    struct ClearTarget {
        NSCollectionController* self;
        ~ClearTarget() { self->holder().dropTargetURL.set(std::nullopt); }
    } clearTarget{this};

    const auto target = url(index);
    if (!target || !isDirectory(*target)) return false;
    const std::vector<platform::URL> sources =
        currentDragURLs.empty() ? draggedFileURLs(event->mimeData()) : currentDragURLs;
    if (sources.empty()) return false;
    if (!divodizara::isSandboxAccessible(*target)) {
        auto ask = askAccessForDriveOf;
        platform::DispatchQueue::main()->async([ask, folder = *target] {
            if (ask) ask(folder);
        });
        return false;
    }
    auto& progress = copyProgress();
    if (progress.get()) {
        BasicLogger::log("DROP", "⏳ Drop ignored — a copy is already in progress", false);
        if (dropServices.busySound) dropServices.busySound();
        return false;
    }
    if (!dropServices.perform) return false;
    // The release is judged again on its own point and list: a folder copied into its own subtree
    // would fill the disk.
    const bool copy = folderDropCopies(event->modifiers());
    const auto check = validateDropSources(sources, *target, copy);
    if (!check) return false;

    // Busy from this moment: the pill shows (indeterminate until the sizes are known) and its
    // cancel stops the run, also before the engine has started.
    progress.set(CopyProgress{pavane::localized(copy ? "drop_copying" : "drop_moving"),
                              dropLabel(*check.sources, *target, copy), -1.0});
    lastDragLandedInLumbra = true;
    performDrop(*check.sources, copy, *target);
    return true;
}

void NSCollectionController::performDrop(std::vector<platform::URL> sources, bool copy, platform::URL folder) {
    const DropServices services = dropServices;
    const auto record = model_.recordDroppedFiles;
    // Resolved once for the run: every step below reports to the same pill.
    auto* progress = &copyProgress();
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    if (services.startTracking)
        services.startTracking(
            [cancelled, cancel = services.cancel] {
                cancelled->store(true);
                if (cancel) cancel();
            },
            [progress](double fraction) {
                if (auto value = progress->get()) {
                    value->fraction = fraction;
                    progress->set(*value);
                }
            });
    const auto finish = [services, progress](std::function<void()> then) {
        platform::DispatchQueue::main()->async([services, progress, then] {
            if (services.finishTracking) services.finishTracking();
            progress->set(std::nullopt);
            if (then) then();
        });
    };

    platform::DispatchQueue::global(platform::QoS::userInitiated)->async([=] {
        SleepInhibitor awake(QStringLiteral("Copying dropped files"));
        const char* what = copy ? "Copy" : "Move";
        std::vector<std::int64_t> sizes;
        std::int64_t total = 0;
        for (const auto& source : sources) {
            if (cancelled->load()) break;
            sizes.push_back(services.size ? services.size(source) : 0);
            total += sizes.back();
        }
        if (cancelled->load()) {
            // Cancelled before the engine started: no file was touched.
            BasicLogger::log("DROP", std::string("⏹️ ") + what + " cancelled by user", false);
            finish(nullptr);
            return;
        }
        platform::DispatchQueue::main()->async([progress, total] {
            if (auto value = progress->get(); value && total > 0) {
                value->fraction = 0.0;
                progress->set(*value);
            }
        });
        const DropRunResult result = services.perform(sources, folder, !copy, total, sizes);
        // What a stopped run placed before it stopped stays undoable, as one step; and what stayed
        // behind or was left out is told in the banner, whatever the outcome.
        const auto keepUndoable = [services, result, folder, copy] {
            if (services.notice)
                if (auto text = result.notice()) services.notice(*text, folder);
            if (!result.operations.empty() && services.finished) services.finished(folder, result.operations, copy);
        };
        if (result.cancelled) {
            BasicLogger::log("DROP", std::string("⏹️ ") + what + " cancelled by user", false);
            finish(keepUndoable);
        } else if (result.error) {
            BasicLogger::log("DROP", std::string("❌ ") + what + " failed: " + *result.error, false);
            finish([services, result, folder, copy, keepUndoable] {
                keepUndoable();
                if (services.failed) services.failed(result, folder, copy);
            });
        } else {
            // Only a finished run is recorded: the recents model learns where the files went
            // (activity dates, seen folders, the moved selection) before the undo is registered.
            finish([services, record, result, folder, copy] {
                if (record) {
                    std::vector<std::pair<platform::URL, platform::URL>> pairs;
                    pairs.reserve(result.operations.size());
                    for (const auto& op : result.operations) pairs.emplace_back(op.sourceURL, op.destinationURL);
                    record(folder, pairs, copy);
                }
                if (services.notice)
                    if (auto text = result.notice()) services.notice(*text, folder);
                if (services.finished) services.finished(folder, result.operations, copy);
            });
        }
    });
}

}  // namespace lumbra
