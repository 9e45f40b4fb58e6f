#include "app/SingleInstance.h"

#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <memory>

namespace vorma {

namespace {

// A request: "forward", then "call ADDRESS" and "token TOKEN" when given, then "end",
// each a line. A request without "end" (cut short, or from an older phone that only
// wrote "forward") still means "come forward" once its sender has gone.
const QByteArray kForward = QByteArrayLiteral("forward\n");
const QByteArray kEnd = QByteArrayLiteral("end\n");

// Only printable text of one line is handed on.
QByteArray OneLine(const QByteArray& text) {
    QByteArray line;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= ' ' && c != 0x7F) line += c;
    return line;
}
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
            auto buffer = std::make_shared<QByteArray>();
            auto served = std::make_shared<bool>(false);
            connect(peer, &QLocalSocket::disconnected, peer, [this, peer, buffer, served] {
                if (!*served) {
                    buffer->append(peer->readAll().left(kMaxRequestBytes - buffer->size()));
                    if (!Serve(*buffer) && buffer->contains('\n')) emit forwardRequested({}, {});
                }
                peer->deleteLater();
            });
            connect(peer, &QLocalSocket::readyRead, this, [this, peer, buffer, served] {
                if (*served) {
                    peer->readAll();
                    return;
                }
                buffer->append(peer->read(kMaxRequestBytes + 1 - buffer->size()));
                if (buffer->size() > kMaxRequestBytes) {
                    // Too long to be ours: only "come forward".
                    emit forwardRequested({}, {});
                } else if (!Serve(*buffer)) {
                    return;
                }
                *served = true;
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

bool SingleInstance::Serve(const QByteArray& request) {
    if (!request.endsWith(kEnd) && !request.contains("\n" + kEnd)) return false;
    QString address;
    QByteArray token;
    for (const QByteArray& line : request.split('\n')) {
        if (line.startsWith("call ")) address = QString::fromUtf8(OneLine(line.mid(5)));
        if (line.startsWith("token ")) token = OneLine(line.mid(6));
    }
    emit forwardRequested(address, token);
    return true;
}

bool SingleInstance::Claim(const Request& request) {
    QDir().mkpath(folder_);
    lock_ = std::make_unique<QLockFile>(ServerPath() + QStringLiteral(".lock"));
    // Only a dead owner makes the lock stale, never its age.
    lock_->setStaleLockTime(0);
    const QDeadlineTimer deadline(kAskForMs);
    for (;;) {
        // A lock left by a crashed instance is taken over, and with it the socket file.
        if (lock_->tryLock(0)) return Listen();
        if (AskRunningInstance(request)) return false;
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

bool SingleInstance::AskRunningInstance(const Request& request) {
    QLocalSocket socket;
    socket.connectToServer(ServerPath());
    if (!socket.waitForConnected(kConnectTryMs)) return false;
    QByteArray message = kForward;
    if (!request.callAddress.isEmpty()) message += "call " + OneLine(request.callAddress.toUtf8()) + '\n';
    if (!request.activationToken.isEmpty())
        message += "token " + OneLine(request.activationToken) + '\n';
    message += kEnd;
    socket.write(message.left(kMaxRequestBytes));
    socket.waitForBytesWritten(kConnectTryMs);
    socket.waitForDisconnected(kConnectTryMs);
    return true;
}

}  // namespace vorma
