/*
 * Shows the call history as a list and passes the chosen record to one of two callbacks. Refresh()
 * fills the rows and stores in each the position of its record; Selected() turns the current row
 * back into that record for the buttons and for activation. The window holds a reference to the
 * history, which must outlive it, and needs Refresh() after a change because the stored positions
 * may no longer fit.
 */
#include "app/history/CallHistoryWindow.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/call/PeerName.h"
#include "ui/PlaceDialog.h"

namespace vorma {
namespace {

constexpr int kRecordRole = Qt::UserRole;

// Part seconds are cut off. 65000 ms gives "1:05" and 3725000 ms gives "1:02:05": hours appear
// from 3600 seconds on, and the leading figure is not padded.
QString Duration(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    return s >= 3600 ? QStringLiteral("%1:%2:%3")
                           .arg(s / 3600)
                           .arg(s / 60 % 60, 2, 10, QChar('0'))
                           .arg(s % 60, 2, 10, QChar('0'))
                     : QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QChar('0'));
}

}  // namespace

QStringList CallRecordColumns(const CallRecord& r) {
    // Indexed by the outcome's numeric value, so the words must stay in the order of the
    // enumerators.
    static const char* const results[] = {"answered", "rejected", "missed", "failed"};
    // The order here must match the header labels set in the constructor.
    return {QDateTime::fromMSecsSinceEpoch(r.startMs).toString(QStringLiteral("yyyy-MM-dd hh:mm")),
            r.direction == CallDirection::Incoming ? QStringLiteral("in") : QStringLiteral("out"),
            // Names came from the network: shown as the phone shows them everywhere.
            ShownPeerName(r.name), r.address,
            r.outcome == CallOutcome::Answered ? Duration(r.durationMs) : QString(),
            QString::fromLatin1(results[static_cast<int>(r.outcome)])};
}

CallHistoryWindow::CallHistoryWindow(const CallHistory& history,
                                     std::function<void(const CallRecord&)> callBack,
                                     std::function<void(const CallRecord&)> addToBook,
                                     QWidget* owner)
    : QWidget(owner, Qt::Window),
      history_(history),
      onCallBack_(std::move(callBack)),
      onAdd_(std::move(addToBook)) {
    setWindowTitle(QStringLiteral("Call History"));
    list_ = new QTreeWidget(this);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("Direction"), QStringLiteral("Name"),
                            QStringLiteral("Address"), QStringLiteral("Duration"),
                            QStringLiteral("Result")});
    list_->header()->setStretchLastSection(false);
    callBack_ = new QPushButton(QStringLiteral("Call back"), this);
    add_ = new QPushButton(QStringLiteral("Add to address book"), this);
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(callBack_);
    buttons->addWidget(add_);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    connect(list_, &QTreeWidget::itemSelectionChanged, this, &CallHistoryWindow::UpdateButtons);
    connect(list_, &QTreeWidget::itemActivated, this, [this] {
        if (const CallRecord* r = Selected()) onCallBack_(*r);
    });
    connect(callBack_, &QPushButton::clicked, this, [this] {
        if (const CallRecord* r = Selected()) onCallBack_(*r);
    });
    connect(add_, &QPushButton::clicked, this, [this] {
        if (const CallRecord* r = Selected()) onAdd_(*r);
    });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    resize(640, 360);
    // Comes after both buttons exist, because it ends in UpdateButtons(), which uses them.
    Refresh();
    PlaceDialog(this, owner);
}

void CallHistoryWindow::Refresh() {
    list_->clear();
    const auto& records = history_.Records();
    // Counts down for newest first; the test comes before the decrement, so an empty history ends
    // the loop at once. With three records the top row holds position 2, which is why the row
    // number cannot serve as the index.
    for (std::size_t i = records.size(); i-- > 0;) {
        auto* item = new QTreeWidgetItem(list_, CallRecordColumns(records[i]));
        item->setData(0, kRecordRole, static_cast<qulonglong>(i));
    }
    for (int c = 0; c < list_->columnCount(); ++c) list_->resizeColumnToContents(c);
    if (list_->topLevelItemCount() > 0) list_->setCurrentItem(list_->topLevelItem(0));
    // Called directly as well, since with an empty list no row gets selected, yet the buttons must
    // still be disabled.
    UpdateButtons();
}

const CallRecord* CallHistoryWindow::Selected() const {
    const QTreeWidgetItem* item = list_->currentItem();
    if (!item) return nullptr;
    const auto index = static_cast<std::size_t>(item->data(0, kRecordRole).toULongLong());
    // The bounds check covers a position past the end of the history. The pointer leads into the
    // history's own vector, so it must not be kept across a call to Add().
    return index < history_.Records().size() ? &history_.Records()[index] : nullptr;
}

void CallHistoryWindow::UpdateButtons() {
    const CallRecord* r = Selected();
    callBack_->setEnabled(r && !r->address.isEmpty());
    add_->setEnabled(r && !r->address.isEmpty());
}

}  // namespace vorma
