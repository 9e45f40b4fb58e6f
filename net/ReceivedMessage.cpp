#include "net/ReceivedMessage.h"

#include <utility>

namespace vorma {

ReceivedMessage::ReceivedMessage(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {
    // A message is never shorter than its header; pad a malformed one rather than read
    // outside it.
    if (bytes_.size() < kMessageHeaderSize) bytes_.resize(kMessageHeaderSize);
}

ReceivedMessage::~ReceivedMessage() {
    if (backlog_) backlog_->Release(bytes_.size());
}

void ReceivedMessage::HoldIn(std::shared_ptr<ReceiveBacklog> backlog) {
    if (backlog_ || !backlog) return;
    backlog_ = std::move(backlog);
    backlog_->Add(bytes_.size());
}

}  // namespace vorma
