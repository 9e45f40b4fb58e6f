// The "Call History" window: the calls of the history, newest first, with "Call back" and
// "Add to address book" for the selected one. It only shows and forwards; the program
// does the calling and the adding.
#pragma once

#include <QWidget>
#include <functional>

#include "app/history/CallHistory.h"

class QPushButton;
class QTreeWidget;

namespace vorma {

class CallHistoryWindow : public QWidget {
    Q_OBJECT

  public:
    CallHistoryWindow(const CallHistory& history, std::function<void(const CallRecord&)> callBack,
                      std::function<void(const CallRecord&)> addToBook, QWidget* owner);

    // Shows the history's records again (after a call ended).
    void Refresh();
    QTreeWidget* List() const { return list_; }
    QPushButton* CallBackButton() const { return callBack_; }
    QPushButton* AddButton() const { return add_; }

  private:
    const CallRecord* Selected() const;
    void UpdateButtons();

    const CallHistory& history_;
    std::function<void(const CallRecord&)> onCallBack_;
    std::function<void(const CallRecord&)> onAdd_;
    QTreeWidget* list_;
    QPushButton* callBack_;
    QPushButton* add_;
};

// The texts of one record's columns: time, direction, name, address, duration, result.
QStringList CallRecordColumns(const CallRecord& record);

}  // namespace vorma
