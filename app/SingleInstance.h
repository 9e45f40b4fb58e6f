// Keeps one running phone per user: the first start claims a per-user rendezvous named
// after "VormaPhoneClass"; a later start asks the first to come forward instead.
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
    // `folder` holds the rendezvous; empty means the user's runtime folder.
    explicit SingleInstance(QString folder = QString(), QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the one instance. False when another instance runs;
    // it has then been asked to come forward (as far as it could be reached).
    bool Claim();

    QString ServerPath() const;

  signals:
    // Another start asked this instance to come forward.
    void forwardRequested();

  private:
    bool Listen();
    bool AskRunningInstance();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer server_;
};

}  // namespace vorma
