#pragma once

// One running instance per user. The first process holds a lock file and listens on a local socket
// beside it in a private folder; a later launch finds the lock taken, connects, sends the one
// command "reopen" and exits, and the first process reports reopenRequested() (the application then
// calls Application::handleReopen()). The lock goes with the process that held it, so a socket file
// found while the lock is free was left by an instance that died and is removed.
//
// The socket lives in $XDG_RUNTIME_DIR when that is a folder of ours that only we can enter, else
// in "<temp>/lumbra-<uid>", created with mode 0700 and checked the same way. The socket itself has
// mode 0700 (checked after listening), and a connecting peer must run as the same user. The
// listener accepts exactly "reopen" (one optional trailing newline) and ignores and logs anything
// else.
//
//   platform::SingleInstance instance("com.qendro.Lumbra.instance");
//   if (instance.start() == platform::SingleInstance::Role::secondary) return 0;
//   QObject::connect(&instance, &platform::SingleInstance::reopenRequested, [&] { app.handleReopen(); });

#include "platform_ui_export.h"

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace platform {

class PLATFORM_UI_EXPORT SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Role {
        primary,      // listening: this is the running instance
        secondary,    // another instance answered and was sent "reopen"
        unavailable,  // no private folder, lock or socket could be set up, or the running instance
                      // did not answer; run on without
    };

    static constexpr const char* reopenCommand = "reopen";

    // `name` is the socket's file name (no "/"); `directory` empty means runtimeDirectory().
    explicit SingleInstance(const QString& name, const QString& directory = {}, QObject* parent = nullptr);
    ~SingleInstance() override;

    Role start();
    Role role() const { return role_; }
    QString socketPath() const;

    // The private folder for the socket, created if needed; empty when none is usable.
    static QString runtimeDirectory();
    // Whether `path` is a real folder (not a link) owned by this user that no one else can enter.
    static bool isPrivateDirectory(const QString& path);

Q_SIGNALS:
    void reopenRequested();

private:
    bool listen();
    bool sendReopen();
    void accept(QLocalSocket* socket);
    void evaluate(QLocalSocket* socket);

    QString name_;
    QString directory_;
    Role role_ = Role::unavailable;
    QLocalServer* server_ = nullptr;
    int lockFd_ = -1;
};

}  // namespace platform
