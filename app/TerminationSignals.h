// Turns SIGTERM, SIGINT and SIGHUP (a session ending, Ctrl+C, a closed terminal) into a
// Qt signal on the main thread, so the phone shuts down and stores its files instead of
// dying with them unsaved. One object per process.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

namespace vorma {

class TerminationSignals : public QObject {
    Q_OBJECT

  public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

  signals:
    void requested();

  private:
    void OnReadable();

    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vorma
