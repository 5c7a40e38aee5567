/*
 * Decides through a non-blocking file lock which process is the running one, then carries one
 * short command between launches over a local socket. start() settles the folder and the lock
 * first; the lock holder goes on to listen(), a process that fails to get the lock to
 * sendReopen(). On the holder's side, a connection that passes the user check has its bytes
 * gathered in accept() and judged in evaluate(). The socket file is touched only while the lock is
 * held, so the two must stay in that order. Incoming connections are served from the Qt event
 * loop, whereas sendReopen() blocks its caller.
 */
#include "platform/ui/SingleInstance.h"

#include "platform/ui/UiLogger.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A command is a handful of bytes; anything longer is not ours.
constexpr qsizetype kMaxCommandLength = 64;
// How long a connection may stay silent before it is dropped (real time: a peer's doing).
constexpr int kPeerTimeoutMs = 2000;
// How long a second launch waits for the running instance.
constexpr int kClientTimeoutMs = 1000;

// The state of a connection lives on its socket as dynamic properties, so it disappears with the
// socket and needs no table here.
const char* kPendingProperty = "lumbraPendingCommand";
const char* kDoneProperty = "lumbraCommandDone";

// Asks the kernel who is at the other end, so nothing the peer sends can change the answer. A
// closed descriptor or a failed query counts as another user.
bool peerIsSameUser(QLocalSocket* socket) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    const auto fd = static_cast<int>(socket->socketDescriptor());
    if (fd < 0 || ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    return credentials.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance(const QString& name, const QString& directory, QObject* parent)
    : QObject(parent), name_(name), directory_(directory) {}

// The next instance uses the same path: were the lock dropped first, it could already be listening
// there when close() removes the file.
SingleInstance::~SingleInstance() {
    if (server_) server_->close();  // removes the socket file
    if (lockFd_ >= 0) ::close(lockFd_);  // and only then lets the next instance in
}

QString SingleInstance::socketPath() const {
    const QString dir = directory_.isEmpty() ? runtimeDirectory() : directory_;
    if (dir.isEmpty()) return {};
    return QDir(dir).filePath(name_);
}

// lstat() looks at the path itself, so a link to a private folder is refused. The mask 077 covers
// all group and other bits: 0700 leaves 0 and passes, 0750 leaves 050 and fails.
bool SingleInstance::isPrivateDirectory(const QString& path) {
    if (path.isEmpty()) return false;
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

QString SingleInstance::runtimeDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateDirectory(runtime)) return runtime;

    const QString fallback = QDir(QDir::tempPath()).filePath(QStringLiteral("lumbra-%1").arg(::getuid()));
    const QByteArray native = QFile::encodeName(fallback);
    // A folder that already exists is accepted at this point, since an earlier launch may have
    // made it; the check below then decides whether it can be used.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
        uiLogger().error("Cannot create the instance folder: %{public}s", {std::string(std::strerror(errno))});
        return {};
    }
    if (!isPrivateDirectory(fallback)) {
        uiLogger().error("The instance folder %s is not private to this user; running without single-instance",
                       {fallback.toStdString()});
        return {};
    }
    return fallback;
}

// A primary returns at once when called again; after any other outcome a new call goes through all
// the steps again, with the lock file already open if it got that far.
SingleInstance::Role SingleInstance::start() {
    if (role_ == Role::primary) return role_;
    // The name becomes a file name inside the private folder, so a separator or a dot name, which
    // would lead out of that folder, is refused.
    if (name_.isEmpty() || name_.contains(QLatin1Char('/')) || name_ == QLatin1String(".") ||
        name_ == QLatin1String("..")) {
        uiLogger().error("Invalid single-instance socket name");
        return role_ = Role::unavailable;
    }
    if (!directory_.isEmpty() && !isPrivateDirectory(directory_)) {
        uiLogger().error("The instance folder %s is not private to this user", {directory_.toStdString()});
        return role_ = Role::unavailable;
    }
    const QString path = socketPath();
    if (path.isEmpty()) return role_ = Role::unavailable;

    if (lockFd_ < 0) {
        const QByteArray lockPath = QFile::encodeName(path + QStringLiteral(".lock"));
        // O_CLOEXEC keeps programs started from this process from inheriting the descriptor and
        // holding the lock after it exits. O_NOFOLLOW makes the open fail when the lock path is a
        // link. The file itself stays behind on exit; only the lock on it counts.
        lockFd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) {
            uiLogger().error("Cannot open the instance lock: %{public}s", {std::string(std::strerror(errno))});
            return role_ = Role::unavailable;
        }
    }
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) != 0) {
        // Another instance runs (or is just starting: give it a moment to listen).
        if (sendReopen()) return role_ = Role::secondary;
        uiLogger().error("The running instance did not answer; running on without single-instance");
        return role_ = Role::unavailable;
    }

    // The lock is ours, so any socket file here was left by an instance that died.
    if (QFile::exists(path)) {
        uiLogger().notice("Removing a stale instance socket");
        // A left-over socket file can make listen() fail, so it goes first.
        QLocalServer::removeServer(path);
    }
    if (listen()) return role_ = Role::primary;
    uiLogger().error("Cannot listen for other launches: %{public}s",
                   {server_ ? server_->errorString().toStdString() : std::string("no server")});
    return role_ = Role::unavailable;
}

bool SingleInstance::listen() {
    // A server from an earlier failed attempt is dropped here; deleting null does nothing.
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    if (!server_->listen(path)) return false;

    // Only this user may connect: check the mode the socket really got.
    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &st) != 0 || !S_ISSOCK(st.st_mode) || (st.st_mode & 077) != 0) {
        // One attempt is made to narrow the mode, and the result is read back rather than assumed.
        // A mode of 0755 leaves 055 under the mask and leads here.
        if (::chmod(native.constData(), 0700) != 0 || ::lstat(native.constData(), &st) != 0 ||
            (st.st_mode & 077) != 0) {
            uiLogger().error("The instance socket is open to other users; closing it");
            server_->close();
            return false;
        }
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) accept(socket);
    });
    return true;
}

// True means that a connection was made, even if the write then failed; false means that nobody
// answered in time.
bool SingleInstance::sendReopen() {
    QLocalSocket socket;
    // The instance holding the lock may not be listening yet: try again for a short while.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(kClientTimeoutMs)) break;
        // The limit is checked only after a failed attempt, and the last attempt has its own wait,
        // so the worst case is about two seconds rather than one.
        if (waited.elapsed() >= kClientTimeoutMs) return false;
        QThread::msleep(20);
    }
    // The newline lets the receiver judge the command at once instead of waiting for the
    // connection to close.
    const QByteArray command = QByteArray(reopenCommand) + '\n';
    socket.write(command);
    // waitForBytesWritten() also returns false when nothing is left to write, so an empty buffer
    // counts as success.
    const bool written = socket.waitForBytesWritten(kClientTimeoutMs) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kClientTimeoutMs);
    if (!written) uiLogger().error("Could not send the reopen command to the running instance");
    // It answered, so it is running: this launch ends either way.
    return true;
}

// Three events can end a connection: enough bytes, the peer closing, or the timer. All of them
// lead to evaluate(), which acts on the first.
void SingleInstance::accept(QLocalSocket* socket) {
    if (!peerIsSameUser(socket)) {
        uiLogger().error("Ignored a connection to the instance socket from another user");
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->setProperty(kPendingProperty, QByteArray());
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
        QByteArray pending = socket->property(kPendingProperty).toByteArray();
        // The cap keeps the buffer at 66 bytes or fewer: with 60 pending, at most 6 more are read.
        // Beyond 64 the command is judged as it stands, so the amount asked for here stays at 2 or
        // more.
        pending += socket->read(kMaxCommandLength + 2 - pending.size());
        socket->setProperty(kPendingProperty, pending);
        if (pending.contains('\n') || pending.size() > kMaxCommandLength) evaluate(socket);
    });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { evaluate(socket); });
    auto* timer = new QTimer(socket);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, socket] { evaluate(socket); });
    // Arriving bytes do not restart the timer, so a peer that trickles its command is cut off
    // after 2000 ms as well.
    timer->start(kPeerTimeoutMs);
    // Bytes may have arrived with the connection.
    if (socket->bytesAvailable() > 0) Q_EMIT socket->readyRead();
}

void SingleInstance::evaluate(QLocalSocket* socket) {
    // The timer's connection to this object outlives the disconnect below until the socket is
    // deleted, so a late timeout must find the flag set.
    if (socket->property(kDoneProperty).toBool()) return;
    socket->setProperty(kDoneProperty, true);
    QByteArray command = socket->property(kPendingProperty).toByteArray();
    if (command.endsWith('\n')) command.chop(1);
    // abort() can emit disconnected() at once, which would call back into this method; the
    // handlers are therefore removed first. Deletion is deferred because the caller may be a
    // signal of this very socket.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();

    if (command == reopenCommand) {
        uiLogger().notice("Another launch asked to reopen");
        Q_EMIT reopenRequested();
        return;
    }
    uiLogger().error("Ignored an unknown command on the instance socket (%d bytes): %s",
                   {static_cast<long long>(command.size()), command.toStdString()});
}

}  // namespace platform
