// The main window's numbered timers, each a QTimer that reports its number.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <map>

#include "app/call/CallPorts.h"

namespace vorma {

class CallTimers : public QObject, public ITimers {
    Q_OBJECT

  public:
    explicit CallTimers(std::function<void(int)> tick, QObject* parent = nullptr);

    void Start(int id, int periodMs) override;
    void Kill(int id) override;
    bool Running(int id) const;

  private:
    std::function<void(int)> tick_;
    std::map<int, QTimer*> timers_;
};

}  // namespace vorma
