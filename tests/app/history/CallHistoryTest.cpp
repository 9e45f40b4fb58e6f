/*
 * Checks the call history as a list with a size limit, as a text file, and as the target of the
 * logger. Records are written to bytes and read back, and damaged input is fed to the same reader,
 * which returns the readable records and the number of lines it skipped. The logger tests drive
 * one call at a time through began, answered and ended with a clock the test sets, so that times
 * and durations are exact.
 */
#include "app/history/CallHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vorma {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies by the string's length, so zero bytes inside a test case reach the reader.
Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The parity of the start time picks the direction, odd for incoming, so a series of records
// covers both without another parameter. Only answered calls get a duration.
CallRecord Record(std::int64_t start, CallOutcome outcome, QString name) {
    CallRecord r;
    r.startMs = start;
    r.direction = start % 2 ? CallDirection::Incoming : CallDirection::Outgoing;
    r.outcome = outcome;
    r.durationMs = outcome == CallOutcome::Answered ? 61000 : 0;
    r.name = std::move(name);
    r.address = QStringLiteral("[2001:db8::5]:4600");
    return r;
}

TEST(CallHistoryTest, RecordsComeBackFromTheFileAsTheyWent) {
    CallHistory h;
    h.Add(Record(1767225600000, CallOutcome::Answered, QStringLiteral("Ann")));
    // The name mixes a typed backslash followed by "t" with a real tab, line feed and carriage
    // return. Tabs part the fields and line feeds the records, so the writer must escape them and
    // keep the typed backslashes distinct from its own escapes.
    h.Add(Record(1767225601001, CallOutcome::Rejected, QStringLiteral("tab\\tand\\\\ \t \n \r")));
    h.Add(Record(1767225602002, CallOutcome::Missed, QString::fromUtf8("\xD7\xA9\xD7\x9C")));
    CallRecord failed = Record(1767225603004, CallOutcome::Failed, QString());
    failed.identity = QStringLiteral("abcd-efgh-ijkl-mnop-qrst");
    h.Add(failed);
    const Bytes bytes = h.ToBytes();
    // The start value 99 shows that the reader sets the count even when nothing was skipped.
    std::size_t skipped = 99;
    EXPECT_EQ(CallHistory::FromBytes(bytes, &skipped).Records(), h.Records());
    EXPECT_EQ(skipped, 0u);
    // One line a record, below the format's own first line.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 5);
}

// Of 1005 calls the five oldest, "0" to "4", fall out at the front, so the list runs from "5" to
// "1004".
TEST(CallHistoryTest, OnlyTheLastThousandCallsAreKept) {
    CallHistory h;
    for (int i = 0; i < 1005; ++i) h.Add(Record(i, CallOutcome::Missed, QString::number(i)));
    ASSERT_EQ(h.Records().size(), CallHistory::kMaxRecords);
    EXPECT_EQ(h.Records().front().name, "5");
    EXPECT_EQ(h.Records().back().name, "1004");
}

TEST(CallHistoryTest, DamagedFilesGiveWhatCanBeReadAndNeverMore) {
    const std::string head = "vormaphone call history 1\n";
    // Seven tab-separated fields: start, direction, outcome, duration, name, address and identity.
    // The identity is empty here, but its tab is still required.
    const std::string good = "5\tin\tmissed\t0\tAnn\t192.0.2.7\t\n";
    // Without the right first line nothing is accepted: "another format" skips both lines, the
    // good one included. A last line without a line feed is still judged. The binary case has six
    // tabs, so its number of fields is right and it must fail on their content.
    const struct {
        const char* what;
        std::string text;
        std::size_t records, skipped;
    } cases[] = {
        {"empty", "", 0, 0},
        {"another format", "address.book\n" + good, 0, 2},
        {"a line cut short", head + good + "6\tout\tmiss", 1, 1},
        {"an unknown outcome", head + "6\tout\tlost\t0\tA\tB\t\n" + good, 1, 1},
        {"a negative time", head + "-6\tout\tmissed\t0\tA\tB\t\n", 0, 1},
        {"a bad escape", head + "6\tout\tmissed\t0\tA\\q\tB\t\n", 0, 1},
        {"too many fields", head + "6\tout\tmissed\t0\tA\tB\tC\tD\n", 0, 1},
        {"a line far too long", head + "6\tout\tmissed\t0\t" + std::string(10000, 'x') + "\tB\t\n" + good,
         1, 1},
        {"binary", head + std::string("\0\xFF\x01\t\t\t\t\t\t\n", 10) + good, 1, 1},
    };
    for (const auto& c : cases) {
        std::size_t skipped = 0;
        const CallHistory h = CallHistory::FromBytes(Text(c.text), &skipped);
        EXPECT_EQ(h.Records().size(), c.records) << c.what;
        EXPECT_EQ(skipped, c.skipped) << c.what;
    }
    // A huge file of good lines keeps the last thousand.
    std::string huge = head;
    // Start times run from 0 to 2999, so the kept thousand begins at 2000. This call also leaves
    // out the skipped count, which is optional.
    for (int i = 0; i < 3000; ++i) huge += std::to_string(i) + "\tin\tmissed\t0\tA\tB\t\n";
    const CallHistory h = CallHistory::FromBytes(Text(huge));
    ASSERT_EQ(h.Records().size(), CallHistory::kMaxRecords);
    EXPECT_EQ(h.Records().front().startMs, 2000);
}

TEST(CallHistoryTest, TheLoggerTimesEachCallAndRecordsItOnce) {
    CallHistory h;
    std::int64_t now = 1000;
    std::vector<CallRecord> ended;
    // The logger asks the clock through this callback, so assigning to now moves its time.
    CallLogger log(h, [&] { return now; }, [&](const CallRecord& r) { ended.push_back(r); });
    log.CallBegan(CallDirection::Outgoing, QStringLiteral("Bea"), QStringLiteral("bea.example"));
    now = 4000;
    log.CallAnswered();
    // The duration counts from the answer, 64000 - 4000 = 60000, while the start stays at 1000,
    // when the call began.
    now = 64000;
    log.CallEnded(CallOutcome::Answered);
    log.CallEnded(CallOutcome::Missed);  // no call open: nothing
    log.CallBegan(CallDirection::Incoming, QStringLiteral("Cy"), QStringLiteral("192.0.2.9"));
    log.CallEnded(CallOutcome::Missed);
    ASSERT_EQ(h.Records().size(), 2u);
    EXPECT_EQ(ended.size(), 2u);
    const CallRecord& first = h.Records()[0];
    EXPECT_EQ(first.startMs, 1000);
    EXPECT_EQ(first.durationMs, 60000);
    EXPECT_EQ(first.outcome, CallOutcome::Answered);
    EXPECT_EQ(first.address, "bea.example");
    EXPECT_EQ(h.Records()[1].direction, CallDirection::Incoming);
    EXPECT_EQ(h.Records()[1].durationMs, 0);
}

}  // namespace
}  // namespace vorma
