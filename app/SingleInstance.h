// Keeps one running phone per user: the first start claims a per-user rendezvous named
// after "VormaPhoneClass"; a later start asks the first to come forward instead, handing
// on the address it was started to call and the launcher's activation token.
#pragma once

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace vorma {

class SingleInstance : public QObject {
    Q_OBJECT

  public:
    // What a later start hands on to the running phone.
    struct Request {
        QString callAddress;      // empty: only come forward
        QByteArray activationToken;  // XDG_ACTIVATION_TOKEN or DESKTOP_STARTUP_ID; may be empty
    };
    static constexpr int kMaxRequestBytes = 4096;

    // `folder` holds the rendezvous; empty means the user's runtime folder.
    explicit SingleInstance(QString folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. False when another instance runs;
    // it has then been asked to come forward, with `request` (as far as it could be reached).
    bool Claim(const Request& request = {});

    QString ServerPath() const;

  signals:
    // Another start asked this instance to come forward, and perhaps to call.
    void forwardRequested(const QString& callAddress, const QByteArray& activationToken);

  private:
    bool Listen();
    bool AskRunningInstance(const Request& request);
    // Answers one request of another start; false while it is not complete.
    bool Serve(const QByteArray& request);

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace vorma
