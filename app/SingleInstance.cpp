#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace vorma {

namespace {

const QByteArray kForward = QByteArrayLiteral("forward\n");
constexpr int kAskForMs = 3000;
constexpr int kConnectTryMs = 250;

QString BaseName() {
    return QStringLiteral("VormaPhoneClass-%1").arg(static_cast<qulonglong>(::getuid()));
}

}  // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {
    if (folder_.isEmpty())
        folder_ = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder_.isEmpty()) folder_ = QDir::tempPath();
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_.nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
                // Any request, even a damaged one, only ever means "come forward".
                if (peer->readAll().contains('\n')) emit forwardRequested();
                peer->disconnectFromServer();
            });
        }
    });
}

SingleInstance::~SingleInstance() {
    server_.close();
    if (lock_) lock_->unlock();
}

QString SingleInstance::ServerPath() const {
    return QDir(folder_).filePath(BaseName());
}

bool SingleInstance::Claim() {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(ServerPath() + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(kAskForMs);
    for (;;) {
        // A lock left by a crashed instance is taken over, and with it the socket file.
        if (lock_->tryLock(0)) return Listen();
        if (AskRunningInstance()) return false;
        // The other instance holds the lock but does not answer yet: it is starting up.
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
}

bool SingleInstance::Listen() {
    QLocalServer::removeServer(ServerPath());
    // Without the rendezvous this instance still runs; it just cannot be found.
    server_.listen(ServerPath());
    return true;
}

bool SingleInstance::AskRunningInstance() {
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    if (!socket.waitForConnected(kConnectTryMs)) return false;
    socket.write(kForward);
    socket.waitForBytesWritten(kConnectTryMs);
    socket.waitForDisconnected(kConnectTryMs);
    return true;
}

}  // namespace vorma
