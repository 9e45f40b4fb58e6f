// The call controller's view of the connection manager: the manager's operations, plus
// the media parameters this phone announces and the received-traffic counting.
#pragma once

#include <functional>

#include "app/call/CallPorts.h"
#include "net/ConnectionManager.h"

namespace vorma {

// Passes the controller's calls to a ConnectionManager and hands its results back unchanged. Only
// SendMediaParameters and AddReceived add something of their own. The manager is held by reference
// and not owned, so it must outlive this object.
class CallNetwork : public ICallNetwork {
  public:
    // `parameters` tells what this phone's media will send once a call runs.
    CallNetwork(ConnectionManager& manager, std::function<MediaParameters()> parameters)
        : m_(manager), parameters_(std::move(parameters)) {}

    bool StartListener(std::uint16_t port) override { return m_.StartListener(port); }
    bool StopListener() override { return m_.StopListener(); }
    bool StartConnect(const std::string& host, std::uint16_t port) override {
        return m_.StartConnect(host, port);
    }
    bool StopConnect() override { return m_.StopConnect(); }
    bool SetDataSocket(std::uint64_t socket) override { return m_.SetDataSocket(socket); }
    bool StartReceiver() override { return m_.StartReceiver(); }
    bool StopReceiver() override { return m_.StopReceiver(); }
    bool CloseDataSocket() override { return m_.CloseDataSocket(); }
    bool SendCallOffer() override { return m_.SendCallOffer(); }
    bool SendCallReject() override { return m_.SendCallReject(); }
    bool SendCallAccept() override { return m_.SendCallAccept(); }
    // The function is called anew for each send, so the message carries the parameters of that
    // moment. It must not be empty, as calling an empty std::function throws.
    bool SendMediaParameters() override { return m_.SendMediaParameters(parameters_()); }
    void SetEstablished(bool established) override { m_.SetEstablished(established); }
    std::string PeerAddress() const override { return m_.DataPeerAddress(); }
    // Counters() gives a reference, so the sums land in the manager's own counters. `total` must
    // already contain the audio and video bytes, since they are not added to it here.
    void AddReceived(std::uint32_t total, std::uint32_t audio, std::uint32_t video) override {
        TrafficCounters& c = m_.Counters();
        c.receivedTotal += total;
        c.receivedAudio += audio;
        c.receivedVideo += video;
    }

    // Without this override the port's default would report every connection as unencrypted.
    PeerSecurity DataSecurity() override { return m_.DataSecurity(); }

  private:
    ConnectionManager& m_;
    std::function<MediaParameters()> parameters_;
};

}  // namespace vorma
