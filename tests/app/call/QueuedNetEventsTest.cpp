// Notifications from network threads reach the main thread in the order they were
// posted, and those still queued when their phone goes are dropped and freed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "app/call/QueuedNetEvents.h"

namespace vorma {
namespace {

// Builds a message of a full header and one payload byte. The handler below reads n back as
// Payload()[0], so index 8 must be the first byte after the header; a change of the header size
// has to be followed here.
NetNotification Message(std::uint8_t n) {
    NetNotification note;
    note.event = NetEvent::NetMessage;
    std::vector<std::uint8_t> bytes(kMessageHeaderSize + 1, 0);
    bytes[0] = kMessageMarker;
    bytes[1] = 0x25;
    bytes[4] = 1;
    bytes[8] = n;
    note.message = std::make_unique<ReceivedMessage>(std::move(bytes));
    return note;
}

TEST(QueuedNetEventsTest, ArriveOnTheMainThreadInPostingOrder) {
    QObject context;
    std::vector<int> seen;
    std::vector<bool> onMainThread;
    // Both kinds of event end up in one list: messages as 0 to 199, the closed link as 1000 + 5 =
    // 1005. The list needs no lock because the handler runs on the main thread, which also reads
    // it.
    QueuedNetEvents events(&context, [&](NetNotification& n) {
        seen.push_back(n.message ? n.message->Payload()[0] : 1000 + n.error);
        onMainThread.push_back(QThread::currentThread() == context.thread());
    });
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) events.Post(Message(static_cast<std::uint8_t>(i)));
        NetNotification closed;
        closed.event = NetEvent::NetLinkClosed;
        closed.error = 5;
        events.Post(std::move(closed));
    });
    worker.join();
    // The worker has finished, but the main thread has not processed events yet, so all 201
    // notifications must still be waiting.
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(events.Waiting(NetEvent::NetMessage), 200u);
    EXPECT_EQ(events.Waiting(NetEvent::NetLinkClosed), 1u);
    EXPECT_EQ(events.Waiting(NetEvent::NetAccepted), 0u);
    // The deadline turns a lost notification into a failed size check after ten seconds instead of
    // an endless loop.
    QDeadlineTimer deadline(10000);
    while (seen.size() < 201 && !deadline.hasExpired()) QCoreApplication::processEvents();
    ASSERT_EQ(seen.size(), 201u);
    EXPECT_EQ(events.Waiting(NetEvent::NetLinkClosed), 0u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
    EXPECT_EQ(seen[200], 1005);
    EXPECT_EQ(std::count(onMainThread.begin(), onMainThread.end(), false), 0);
}

TEST(QueuedNetEventsTest, QueuedWhenTheContextGoesAreDroppedAndFreed) {
    int handled = 0;
    auto context = std::make_unique<QObject>();
    QueuedNetEvents events(context.get(), [&](NetNotification&) { ++handled; });
    for (int i = 0; i < 10; ++i) events.Post(Message(1));
    // The context goes while ten notifications are queued and the queue object itself lives on.
    // Processing events afterwards gives any survivor the chance to run and be counted.
    context.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
}

}  // namespace
}  // namespace vorma
