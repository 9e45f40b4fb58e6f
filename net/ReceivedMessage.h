// One message exactly as it came over the wire: the 8-byte header followed by its
// payload. The receiver thread creates it; whoever handles the NetMessage owns it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "net/MessageFormat.h"
#include "net/ReceiveBacklog.h"

namespace vorma {

class ReceivedMessage {
  public:
    // `bytes` holds the header and exactly header.length payload bytes.
    explicit ReceivedMessage(std::vector<std::uint8_t> bytes);
    // Gives the message's bytes back to the backlog it is counted in.
    ~ReceivedMessage();
    ReceivedMessage(const ReceivedMessage&) = delete;
    ReceivedMessage& operator=(const ReceivedMessage&) = delete;

    // Counts the message in `backlog` until it is freed.
    void HoldIn(std::shared_ptr<ReceiveBacklog> backlog);

    MessageHeader Header() const { return DecodeHeader(bytes_.data()); }
    std::uint8_t Type() const { return bytes_[1]; }
    bool Is(MessageType type) const { return Type() == static_cast<std::uint8_t>(type); }
    // Payload length in bytes (the header's length field).
    std::size_t Length() const { return bytes_.size() - kMessageHeaderSize; }
    std::span<const std::uint8_t> Payload() const {
        return std::span<const std::uint8_t>(bytes_).subspan(kMessageHeaderSize);
    }
    // Header and payload, as received.
    std::span<const std::uint8_t> Bytes() const { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
    std::shared_ptr<ReceiveBacklog> backlog_;
};

}  // namespace vorma
