// Asks the home router (the default gateway, and no other) to forward the phone's
// listening port from its external address: NAT-PMP first, UPnP IGD when the router does
// not answer that. The mapping is renewed before its lease ends and removed on Stop. All
// network work runs on the mapper's own thread; the caller only reads Status().
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vorma {

enum class MappingState { Off, Searching, Mapped, Unavailable };
enum class MappingProtocol { None, NatPmp, UpnpIgd };

struct PortMappingStatus {
    MappingState state = MappingState::Off;
    MappingProtocol protocol = MappingProtocol::None;
    std::string externalAddress;  // the router's external IPv4 address, dotted
    std::uint16_t externalPort = 0;
    std::uint16_t internalPort = 0;
    std::chrono::seconds lease{0};  // as granted; 0: until removed (UPnP only)
};

struct PortMapperOptions {
    // The lease asked for; the mapping is renewed when half of it has passed.
    std::chrono::seconds lease{3600};
    // How long each protocol's answer is waited for.
    std::chrono::milliseconds answerWait{2500};
    // After a failure, the router is asked again this much later.
    std::chrono::seconds retryAfter{300};
    // External ports tried after the listening port when the router has given it away.
    int otherPorts = 8;
    // The protocols to try, in this order.
    bool natPmp = true;
    bool upnpIgd = true;
    std::string description = "Vorma VideoPhone";
};

class PortMapper {
  public:
    // `changed` runs on the mapper's thread after every change of Status(); it must not
    // block.
    explicit PortMapper(PortMapperOptions options = {}, std::function<void()> changed = {});
    // Stop() with its default wait.
    ~PortMapper();
    PortMapper(const PortMapper&) = delete;
    PortMapper& operator=(const PortMapper&) = delete;

    // Starts mapping `port` (TCP), after ending any mapping of an earlier Start.
    void Start(std::uint16_t port);
    // Removes the mapping and ends the thread, waiting for that at most `wait`; a router
    // that does not answer in time keeps its mapping until the lease runs out. False when
    // the thread had not ended within the wait.
    bool Stop(std::chrono::milliseconds wait = std::chrono::milliseconds(3000));
    PortMappingStatus Status() const;

    struct Shared;

  private:
    const PortMapperOptions options_;
    const std::function<void()> changed_;
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Shared> previous_;  // of a worker that was not waited for
    std::thread thread_;
};

// The IPv4 default gateway of the calling thread's network namespace.
std::optional<in_addr> DefaultGateway();

// The machine's global IPv6 addresses (2000::/3), which partners can call directly.
std::vector<std::string> GlobalIPv6Addresses();

// The addresses partners can call, as they would type them: the router's external
// address and port while mapped, then "[v6]:port" for every global IPv6 address.
std::vector<std::string> ReachableAddresses(const PortMappingStatus& mapping,
                                            const std::vector<std::string>& globalIPv6,
                                            std::uint16_t listeningPort);

}  // namespace vorma
