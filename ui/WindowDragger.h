// Drags a frameless window by any point of its own surface, passing every proposed
// position through a "moving" rule (for example WindowLayout::Moving) before it moves.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;

namespace vorma {

class WindowDragger : public QObject {
    Q_OBJECT
  public:
    using Moving = std::function<QRect(const QRect& proposed)>;

    // Installs itself on `window`; the window owns it.
    WindowDragger(QWidget* window, Moving moving);

    // The drag steps, also used directly by tests: `global` is the cursor in screen
    // coordinates.
    void Press(const QPoint& global);
    void MoveTo(const QPoint& global);
    void Release();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget* window_;
    Moving moving_;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QRect startRect_;
};

}  // namespace vorma
