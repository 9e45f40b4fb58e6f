// The statistics window: the call's rates, picture sizes and frame rates drawn over the
// skin's table picture; repaints only the cells that changed at each refresh.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/stats/CallStatistics.h"

namespace vorma {

class WindowDragger;
class WindowLayout;

inline constexpr int kStatisticsWidth = 479, kStatisticsHeight = 310;

class StatisticsView : public QWidget {
    Q_OBJECT
  public:
    using Source = std::function<StatisticsInputs()>;

    // `snapshot` outlives the window, so reopening keeps what was last shown.
    StatisticsView(QWidget* owner, WindowLayout& layout, StatisticsSnapshot& snapshot,
                   Source source);

    // The refresh notification: repaints the changed cells; returns their rectangles.
    std::vector<QRect> StatsRefresh();
    // Runs on a double click on the line that says how the call travels.
    void SetSecurityLineAction(std::function<void()> action) {
        securityAction_ = std::move(action);
    }
    // What the view shows right now.
    StatisticsInputs Inputs() const { return source_ ? source_() : StatisticsInputs{}; }
    WindowDragger* Dragger() const { return dragger_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    WindowLayout& layout_;
    StatisticsSnapshot& snapshot_;
    Source source_;
    std::function<void()> securityAction_;
    QPixmap background_;
    WindowDragger* dragger_;
};

}  // namespace vorma
