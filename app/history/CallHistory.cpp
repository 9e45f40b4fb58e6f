/*
 * Turns call records into lines of text and back, and builds those records from the events of a
 * running call. CallLogger fills one record between CallBegan() and CallEnded(), then adds it to
 * the history it refers to, which must outlive it, and runs the callback. ToBytes() and
 * FromBytes() share the first line, the outcome words and the escaping, so a change to one side
 * needs the same change on the other.
 */
#include "app/history/CallHistory.h"

#include <QByteArray>
#include <QList>
#include <algorithm>
#include <array>
#include <string_view>

namespace vorma {
namespace {

// Compared as a whole, number included: a file with any other first line yields no records.
constexpr std::string_view kFirstLine = "vormaphone call history 1";
// A line longer than this is no record of ours: names and addresses are short.
constexpr qsizetype kMaxLineLength = 4096;

constexpr std::array<std::pair<CallOutcome, std::string_view>, 4> kOutcomes{{
    {CallOutcome::Answered, "answered"},
    {CallOutcome::Rejected, "rejected"},
    {CallOutcome::Missed, "missed"},
    {CallOutcome::Failed, "failed"},
}};

// Tab separates fields and newline separates records, so neither may stand raw inside a field. The
// backslash is doubled so that a name holding a real backslash and "t" does not come back as a
// tab. Going byte by byte is sound because UTF-8 uses none of these four values inside a longer
// character.
QByteArray Escaped(const QString& text) {
    QByteArray out;
    for (const char c : text.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool Unescaped(const QByteArray& field, QString& out) {
    QByteArray raw;
    for (qsizetype i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            raw += field[i];
            continue;
        }
        // A backslash at the very end has nothing to escape, so the field is refused, as is an
        // unknown escape below.
        if (++i == field.size()) return false;
        switch (field[i]) {
            case '\\': raw += '\\'; break;
            case 't': raw += '\t'; break;
            case 'n': raw += '\n'; break;
            case 'r': raw += '\r'; break;
            default: return false;
        }
    }
    out = QString::fromUtf8(raw);
    return true;
}

bool ReadNumber(const QByteArray& field, std::int64_t& out) {
    bool ok = false;
    const qlonglong value = field.toLongLong(&ok);
    if (!ok || value < 0) return false;
    out = value;
    return true;
}

// Fields in order: start, direction, outcome, duration, name, address, identity. An empty text
// field still counts towards the seven. On false, r may be partly filled and must be thrown away.
bool ReadLine(const QByteArray& line, CallRecord& r) {
    const QList<QByteArray> f = line.split('\t');
    if (f.size() != 7) return false;
    if (!ReadNumber(f[0], r.startMs) || !ReadNumber(f[3], r.durationMs)) return false;
    if (f[1] == "in")
        r.direction = CallDirection::Incoming;
    else if (f[1] == "out")
        r.direction = CallDirection::Outgoing;
    else
        return false;
    bool known = false;
    for (const auto& [outcome, word] : kOutcomes)
        if (f[2] == QByteArray(word.data(), static_cast<qsizetype>(word.size()))) {
            r.outcome = outcome;
            known = true;
        }
    return known && Unescaped(f[4], r.name) && Unescaped(f[5], r.address) &&
           Unescaped(f[6], r.identity);
}

}  // namespace

void CallHistory::Add(CallRecord record) {
    records_.push_back(std::move(record));
    // Drops the surplus from the front, so 1001 records lose the first one. The positions of the
    // remaining records shift down with it.
    if (records_.size() > kMaxRecords)
        records_.erase(records_.begin(),
                       records_.begin() + static_cast<std::ptrdiff_t>(records_.size() - kMaxRecords));
}

std::vector<std::uint8_t> CallHistory::ToBytes() const {
    QByteArray text(kFirstLine.data(), static_cast<qsizetype>(kFirstLine.size()));
    text += '\n';
    for (const CallRecord& r : records_) {
        std::string_view outcome;
        for (const auto& [o, word] : kOutcomes)
            if (o == r.outcome) outcome = word;
        text += QByteArray::number(static_cast<qlonglong>(r.startMs)) + '\t' +
                (r.direction == CallDirection::Incoming ? "in" : "out") + '\t' +
                QByteArray(outcome.data(), static_cast<qsizetype>(outcome.size())) + '\t' +
                QByteArray::number(static_cast<qlonglong>(r.durationMs)) + '\t' +
                Escaped(r.name) + '\t' + Escaped(r.address) + '\t' + Escaped(r.identity) + '\n';
    }
    return {text.begin(), text.end()};
}

CallHistory CallHistory::FromBytes(std::span<const std::uint8_t> bytes, std::size_t* skipped) {
    CallHistory history;
    std::size_t dropped = 0;
    // Wraps the caller's bytes without copying them; the records own their text, so nothing
    // returned refers to the bytes.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<qsizetype>(bytes.size()));
    const QList<QByteArray> lines = text.split('\n');
    const QByteArray first(kFirstLine.data(), static_cast<qsizetype>(kFirstLine.size()));
    if (lines.isEmpty() || lines.front() != first) {
        // Here the count takes in each line that is not empty, the unmatched first one included.
        if (skipped)
            *skipped = static_cast<std::size_t>(
                std::count_if(lines.begin(), lines.end(), [](const QByteArray& l) { return !l.isEmpty(); }));
        return history;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray& line = lines[i];
        // The newline after the last record leaves an empty piece at the end, which does not count
        // as skipped.
        if (line.isEmpty()) continue;
        CallRecord r;
        if (line.size() <= kMaxLineLength && ReadLine(line, r))
            history.Add(std::move(r));
        else
            ++dropped;
    }
    if (skipped) *skipped = dropped;
    return history;
}

CallLogger::CallLogger(CallHistory& history, std::function<std::int64_t()> now,
                       std::function<void(const CallRecord&)> ended)
    : history_(history), now_(std::move(now)), ended_(std::move(ended)) {}

void CallLogger::CallBegan(CallDirection direction, const QString& name, const QString& address) {
    // Starts from a fresh record, so nothing of the previous call carries over. A call still open
    // at this point is replaced without being added.
    current_ = CallRecord{};
    current_.startMs = now_();
    current_.direction = direction;
    current_.name = name;
    current_.address = address;
    answeredMs_ = 0;
    open_ = true;
}

void CallLogger::CallAnswered() {
    if (open_) answeredMs_ = now_();
}

void CallLogger::CallEnded(CallOutcome outcome) {
    if (!open_) return;
    // Closed first, so a second CallEnded() for the same call adds no second record.
    open_ = false;
    current_.outcome = outcome;
    // Answered at 5000 and ended at 65000 gives 60000. If the clock was set back during the call
    // the result is held at 0, since ReadNumber() refuses a negative duration and the whole line
    // would be lost on loading.
    current_.durationMs =
        outcome == CallOutcome::Answered && answeredMs_ > 0 ? std::max<std::int64_t>(0, now_() - answeredMs_) : 0;
    history_.Add(current_);
    if (ended_) ended_(current_);
}

}  // namespace vorma
