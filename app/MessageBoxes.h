// Message boxes with the program title as caption, shown without blocking the caller.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/call/CallPorts.h"

namespace vorma {

class MessageBoxes : public IMessageBoxes {
  public:
    explicit MessageBoxes(QWidget* owner) : owner_(owner) {}
    void Show(BoxIcon icon, const QString& text) override;

  private:
    QPointer<QWidget> owner_;
};

}  // namespace vorma
