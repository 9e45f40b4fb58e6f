/*
 * Alternates between filling an 8-byte header and filling the payload it announces. The caller
 * loops over Space, a read and Commit, and calls TakeMessage after each Message result. A failure
 * is final: from then on Space is empty and Commit keeps failing.
 */
#include "net/MessageStreamParser.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vorma {
namespace {

// The payload buffer starts at most this big and grows with what actually arrives, so
// that a header alone cannot make the receiver allocate its full announced length.
constexpr std::size_t kInitialPayloadBuffer = 1024 * 1024;

}  // namespace

MessageStreamParser::MessageStreamParser(std::int32_t maxPayload)
    : maxPayload_(std::max<std::int32_t>(maxPayload, 0)) {}

std::span<std::uint8_t> MessageStreamParser::Space() {
    if (failed_) return {};
    if (!inPayload_) return {header_ + headerFill_, kMessageHeaderSize - headerFill_};
    // Growing only when full keeps the span from being empty mid-payload. It may move the buffer,
    // so spans from earlier calls must not be kept.
    if (messageFill_ == message_.size()) GrowPayloadBuffer();
    return {message_.data() + messageFill_, message_.size() - messageFill_};
}

void MessageStreamParser::GrowPayloadBuffer() {
    // A 3 MiB payload starts with 1 MiB plus the header, doubles once, and is then capped at the
    // exact message size.
    const std::size_t grown = std::max(message_.size() * 2, kInitialPayloadBuffer);
    message_.resize(std::min(grown, messageSize_));
}

MessageStreamParser::Result MessageStreamParser::Commit(std::size_t count) {
    if (failed_) return Result::Failed;
    count = std::min(count, Space().size());
    if (!inPayload_) {
        headerFill_ += count;
        if (headerFill_ < kMessageHeaderSize) return Result::NeedMore;
        headerFill_ = 0;
        const MessageHeader header = DecodeHeader(header_);
        // Eight bytes with a wrong marker are dropped whole, and the next eight are read as a
        // header.
        if (header.marker != kMessageMarker) return Result::NeedMore;
        if (header.length < 0 || header.length > std::min(maxPayload_, MaxPayloadLength(header.type))) {
            failed_ = true;
            return Result::Failed;
        }
        messageSize_ = kMessageHeaderSize + static_cast<std::size_t>(header.length);
        message_.assign(header_, header_ + kMessageHeaderSize);
        messageFill_ = kMessageHeaderSize;
        // An empty payload has to finish here, as Space would otherwise have no bytes to offer.
        if (header.length == 0) {
            ready_ = std::make_unique<ReceivedMessage>(std::move(message_));
            message_ = {};
            return Result::Message;
        }
        message_.resize(std::min(messageSize_, kMessageHeaderSize + kInitialPayloadBuffer));
        inPayload_ = true;
        return Result::NeedMore;
    }
    messageFill_ += count;
    if (messageFill_ < messageSize_) return Result::NeedMore;
    // Space never reaches past this message, so the next byte received begins a new header.
    inPayload_ = false;
    ready_ = std::make_unique<ReceivedMessage>(std::move(message_));
    message_ = {};
    return Result::Message;
}

std::unique_ptr<ReceivedMessage> MessageStreamParser::TakeMessage() {
    // Leaves null behind. A message not taken is replaced when the next one completes.
    return std::move(ready_);
}

}  // namespace vorma
