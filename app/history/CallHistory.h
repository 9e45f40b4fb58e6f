// The phone's record of its calls: who, when, which way, how long and how each ended,
// kept to the last 1000 and stored in a file of its own in the data folder.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "app/call/CallPorts.h"

namespace vorma {

struct CallRecord {
    std::int64_t startMs = 0;  // when it began, in milliseconds since 1970 (UTC)
    CallDirection direction = CallDirection::Outgoing;
    CallOutcome outcome = CallOutcome::Missed;
    std::int64_t durationMs = 0;  // from the answer to the end; 0 unless answered
    QString name;
    QString address;
    QString identity;  // the partner's identity code, where the call had one

    bool operator==(const CallRecord&) const = default;
};

class CallHistory {
  public:
    static constexpr std::size_t kMaxRecords = 1000;
    // Far above 1000 records of the longest fields a call can bring.
    static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;

    // Oldest first.
    const std::vector<CallRecord>& Records() const { return records_; }
    // Adds a record at the end; the oldest go beyond kMaxRecords.
    void Add(CallRecord record);

    // The file's text: a first line naming the format, then one line per record.
    std::vector<std::uint8_t> ToBytes() const;
    // The records of a file's bytes. Lines that do not read as a record are skipped, and
    // so is a file that does not begin with the format's line; only the last
    // kMaxRecords are kept. `skipped`, when given, counts the lines that were dropped.
    static CallHistory FromBytes(std::span<const std::uint8_t> bytes, std::size_t* skipped = nullptr);

  private:
    std::vector<CallRecord> records_;
};

// The call controller's log, writing each call into a history once it has ended.
class CallLogger : public ICallLog {
  public:
    // `now` gives the time in milliseconds since 1970; `ended` runs after each record
    // has been added (the program saves the file there).
    CallLogger(CallHistory& history, std::function<std::int64_t()> now,
               std::function<void(const CallRecord&)> ended);

    void CallBegan(CallDirection direction, const QString& name, const QString& address) override;
    void CallAnswered() override;
    void CallEnded(CallOutcome outcome) override;

  private:
    CallHistory& history_;
    std::function<std::int64_t()> now_;
    std::function<void(const CallRecord&)> ended_;
    bool open_ = false;
    std::int64_t answeredMs_ = 0;
    CallRecord current_;
};

}  // namespace vorma
