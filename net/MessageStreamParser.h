// Splits a received byte stream into messages. The caller reads straight into Space()
// and reports what arrived with Commit(); a payload is copied once, into the message
// that is handed on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "net/MessageFormat.h"
#include "net/ReceivedMessage.h"

namespace vorma {

class MessageStreamParser {
  public:
    enum class Result { NeedMore, Message, Failed };

    explicit MessageStreamParser(std::int32_t maxPayload = kMaxPayloadLength);

    // Where the next received bytes go: never more than the current header or payload
    // still needs. Empty only after a failure.
    std::span<std::uint8_t> Space();
    // `count` bytes (at most Space().size()) were written into Space(). Message: a whole
    // message is ready for TakeMessage. Failed: a header announced a negative length or
    // one above the maximum, or above what its type can carry (MaxPayloadLength); the
    // stream cannot be read on.
    Result Commit(std::size_t count);
    std::unique_ptr<ReceivedMessage> TakeMessage();
    bool Failed() const { return failed_; }

  private:
    void GrowPayloadBuffer();

    const std::int32_t maxPayload_;
    std::uint8_t header_[kMessageHeaderSize] = {};
    std::size_t headerFill_ = 0;
    bool inPayload_ = false;
    std::vector<std::uint8_t> message_;  // header and payload received so far
    std::size_t messageFill_ = 0;
    std::size_t messageSize_ = 0;
    std::unique_ptr<ReceivedMessage> ready_;
    bool failed_ = false;
};

}  // namespace vorma
