// The port mapper against a real router's software, miniupnpd, in network namespaces of
// the test's own, and against a hostile router that answers garbage, far too much, or
// nothing at all.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "net/PortMapper.h"
#include "tests/net/HostileRouter.h"
#include "tests/net/RouterNamespaces.h"

namespace vorma::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

RouterNamespaces* net = nullptr;

class Namespaces : public ::testing::Environment {
  public:
    void SetUp() override { net = new RouterNamespaces(); }
    void TearDown() override {
        delete net;
        net = nullptr;
    }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Namespaces);

template <class Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds wait = 15s) {
    const auto deadline = Clock::now() + wait;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

#define REQUIRE_NAMESPACES() \
    if (!net->Available()) GTEST_SKIP() << net->WhyNot();

TEST(PortMapperNetworkTest, TheDefaultGatewayIsTheNamespacesRouter) {
    REQUIRE_NAMESPACES();
    const auto gateway = DefaultGateway();
    ASSERT_TRUE(gateway);
    char text[INET_ADDRSTRLEN];
    EXPECT_STREQ(::inet_ntop(AF_INET, &*gateway, text, sizeof text), RouterNamespaces::kGateway);
}

// The lease-file entry of the phone's mapping of `port`, or empty.
std::string LeaseOf(const Miniupnpd& router, std::uint16_t external, std::uint16_t port) {
    const std::string head = "TCP:" + std::to_string(external) + ":" + RouterNamespaces::kClient +
                             ":" + std::to_string(port) + ":";
    for (const std::string& line : router.Leases())
        if (line.compare(0, head.size(), head) == 0) return line;
    return {};
}

// The expiry time the lease file gives a mapping.
long ExpiryOf(const std::string& lease) {
    std::size_t field = 0, at = 0;
    for (; field < 4 && at != std::string::npos; ++field) at = lease.find(':', at + 1);
    return at == std::string::npos ? -1 : std::atol(lease.c_str() + at + 1);
}

struct ProtocolCase {
    const char* name;
    bool upnp;
    MappingProtocol protocol;
};

class PortMapperRouterTest : public ::testing::TestWithParam<ProtocolCase> {};

TEST_P(PortMapperRouterTest, MappingAppearsIsRenewedAndGoesWithThePhone) {
    REQUIRE_NAMESPACES();
    const ProtocolCase& c = GetParam();
    Miniupnpd router(*net, c.upnp, !c.upnp);
    if (!router.Started()) GTEST_SKIP() << "miniupnpd or nft cannot be run here";
    PortMapperOptions options;
    options.lease = 8s;  // renewed every 4 s
    std::atomic<int> changes{0};
    PortMapper mapper(options, [&] { ++changes; });
    constexpr std::uint16_t kPort = 4600;
    mapper.Start(kPort);
    ASSERT_TRUE(WaitFor([&] { return mapper.Status().state == MappingState::Mapped; }))
        << router.Log();
    const PortMappingStatus mapped = mapper.Status();
    EXPECT_EQ(mapped.protocol, c.protocol);
    EXPECT_EQ(mapped.externalAddress, RouterNamespaces::kExternal);
    EXPECT_EQ(mapped.externalPort, kPort);
    EXPECT_EQ(mapped.internalPort, kPort);
    EXPECT_GT(changes.load(), 0);

    std::string lease;
    ASSERT_TRUE(WaitFor([&] { return !(lease = LeaseOf(router, kPort, kPort)).empty(); }));
    const long firstExpiry = ExpiryOf(lease);
    // A renewal moves the expiry on.
    EXPECT_TRUE(WaitFor([&] { return ExpiryOf(LeaseOf(router, kPort, kPort)) > firstExpiry; }))
        << lease;
    EXPECT_EQ(mapper.Status().state, MappingState::Mapped);

    const long lastExpiry = ExpiryOf(LeaseOf(router, kPort, kPort));
    EXPECT_TRUE(mapper.Stop());
    EXPECT_EQ(mapper.Status().state, MappingState::Off);
    EXPECT_TRUE(WaitFor([&] { return LeaseOf(router, kPort, kPort).empty(); }, 5s));
    // Removed, not just run out.
    EXPECT_LT(std::time(nullptr), lastExpiry);
}

TEST_P(PortMapperRouterTest, ARouterThatGoesAwayEndsTheMappingAtTheNextRenewal) {
    REQUIRE_NAMESPACES();
    const ProtocolCase& c = GetParam();
    auto router = std::make_unique<Miniupnpd>(*net, c.upnp, !c.upnp);
    if (!router->Started()) GTEST_SKIP() << "miniupnpd or nft cannot be run here";
    PortMapperOptions options;
    options.lease = 4s;
    options.answerWait = 1s;
    PortMapper mapper(options);
    mapper.Start(4900);
    ASSERT_TRUE(WaitFor([&] { return mapper.Status().state == MappingState::Mapped; }));
    router.reset();
    // No stale external address is shown once the renewal finds no router.
    EXPECT_TRUE(WaitFor([&] { return mapper.Status().state == MappingState::Unavailable; }));
    EXPECT_TRUE(mapper.Status().externalAddress.empty());
}

// Another computer of the home network (10.77.0.3) holds the external port by NAT-PMP.
bool SquatPort(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{}, to{};
    from.sin_family = to.sin_family = AF_INET;
    ::inet_pton(AF_INET, "10.77.0.3", &from.sin_addr);
    ::inet_pton(AF_INET, RouterNamespaces::kGateway, &to.sin_addr);
    to.sin_port = htons(5351);
    const std::uint16_t p = htons(port);
    const std::uint32_t lifetime = htonl(600);
    std::uint8_t request[12] = {0, 2, 0, 0};  // version 0, map TCP
    std::memcpy(request + 4, &p, 2);
    std::memcpy(request + 6, &p, 2);
    std::memcpy(request + 8, &lifetime, 4);
    std::uint8_t answer[16] = {};
    bool mapped = false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0) {
        for (int i = 0; i < 20 && !mapped; ++i) {
            ::sendto(fd, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            pollfd wait{fd, POLLIN, 0};
            if (::poll(&wait, 1, 250) == 1 && ::recv(fd, answer, sizeof answer, 0) == 16)
                mapped = answer[1] == 130 && answer[2] == 0 && answer[3] == 0 &&
                         std::memcmp(answer + 10, &p, 2) == 0;
        }
    }
    ::close(fd);
    return mapped;
}

TEST_P(PortMapperRouterTest, APortHeldByAnotherComputerGivesTheNextFreeOne) {
    REQUIRE_NAMESPACES();
    const ProtocolCase& c = GetParam();
    Miniupnpd router(*net, true, true);
    if (!router.Started()) GTEST_SKIP() << "miniupnpd or nft cannot be run here";
    ASSERT_EQ(std::system(("ip -n " + net->Client() + " addr add 10.77.0.3/24 dev lan0").c_str()),
              0);
    constexpr std::uint16_t kPort = 4700;
    ASSERT_TRUE(SquatPort(kPort)) << router.Log();
    PortMapperOptions options;
    options.natPmp = !c.upnp;
    options.upnpIgd = c.upnp;
    PortMapper mapper(options);
    mapper.Start(kPort);
    ASSERT_TRUE(WaitFor([&] { return mapper.Status().state == MappingState::Mapped; }))
        << router.Log();
    const PortMappingStatus mapped = mapper.Status();
    EXPECT_NE(mapped.externalPort, kPort);
    EXPECT_EQ(mapped.internalPort, kPort);
    EXPECT_FALSE(LeaseOf(router, mapped.externalPort, kPort).empty());
    EXPECT_TRUE(mapper.Stop());
    [[maybe_unused]] int r =
        std::system(("ip -n " + net->Client() + " addr del 10.77.0.3/24 dev lan0").c_str());
}

INSTANTIATE_TEST_SUITE_P(Protocols, PortMapperRouterTest,
                         ::testing::Values(ProtocolCase{"NatPmp", false, MappingProtocol::NatPmp},
                                           ProtocolCase{"UpnpIgd", true, MappingProtocol::UpnpIgd}),
                         [](const auto& test) { return std::string(test.param.name); });

// The highest resident memory of this process so far, in KiB.
long PeakResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

using Answer = HostileRouter::Answer;

struct HostileCase {
    const char* name;
    HostileRouter::Behaviour behaviour;
};

class PortMapperHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PortMapperHostileTest, MappingIsReportedUnavailableAndNothingWaitsForTheRouter) {
    REQUIRE_NAMESPACES();
    HostileRouter router(*net, GetParam().behaviour);
    ASSERT_TRUE(router.Ok());
    PortMapperOptions options;
    options.answerWait = 1500ms;
    PortMapper mapper(options);
    const long memoryBefore = PeakResidentKiB();
    const auto start = Clock::now();
    mapper.Start(4600);
    // Start and Status never wait for the router: the caller's thread stays free.
    auto slowest = Clock::now() - start;
    MappingState state = MappingState::Searching;
    while (state != MappingState::Unavailable && Clock::now() - start < 60s) {
        const auto asked = Clock::now();
        state = mapper.Status().state;
        slowest = std::max(slowest, Clock::now() - asked);
        EXPECT_NE(state, MappingState::Mapped);
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(state, MappingState::Unavailable);
    EXPECT_GT(router.Requests(), 0);
    // Each case reaches the stage it is about.
    const Answer http = GetParam().behaviour.http;
    if (GetParam().behaviour.ssdp != Answer::Nothing) {
        EXPECT_GT(router.DescriptionRequests(), 0);
    }
    const bool control = http == Answer::ControlSilent || http == Answer::ControlGarbage ||
                         http == Answer::ControlHuge;
    EXPECT_EQ(router.ControlRequests() > 0, control);
    // Well below the answer wait: a call that waited for the router would take that long.
    EXPECT_LT(slowest, 1s);
    // The router's flood is not kept: at most the description limit and some slack.
    EXPECT_LT(PeakResidentKiB() - memoryBefore, 32 * 1024);
    const auto stopping = Clock::now();
    EXPECT_TRUE(mapper.Stop(3s));
    EXPECT_LT(Clock::now() - stopping, 3500ms);
    EXPECT_EQ(mapper.Status().state, MappingState::Off);
}

INSTANTIATE_TEST_SUITE_P(
    Routers, PortMapperHostileTest,
    ::testing::Values(
        HostileCase{"NeverAnswers", {Answer::Nothing, Answer::Nothing, Answer::Nothing}},
        HostileCase{"AnswersGarbage", {Answer::Garbage, Answer::Garbage, Answer::Garbage}},
        HostileCase{"AnswersFarTooMuch", {Answer::Huge, Answer::Huge, Answer::Huge}},
        HostileCase{"DescriptionOnlyThenSilence",
                    {Answer::Nothing, Answer::Valid, Answer::Nothing}},
        HostileCase{"ControlsElsewhere", {Answer::Garbage, Answer::Valid, Answer::Elsewhere}},
        HostileCase{"ControlNeverAnswers", {Answer::Nothing, Answer::Valid, Answer::ControlSilent}},
        HostileCase{"ControlAnswersGarbage",
                    {Answer::Nothing, Answer::Valid, Answer::ControlGarbage}},
        HostileCase{"ControlAnswersFarTooMuch",
                    {Answer::Nothing, Answer::Valid, Answer::ControlHuge}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(PortMapperTest, ReachableAddressesNameTheExternalAddressAndGlobalIPv6) {
    PortMappingStatus mapped;
    mapped.state = MappingState::Mapped;
    mapped.externalAddress = "203.0.113.7";
    mapped.externalPort = 4501;
    EXPECT_EQ(ReachableAddresses(mapped, {"2001:db8::2"}, 4500),
              (std::vector<std::string>{"203.0.113.7:4501", "[2001:db8::2]:4500"}));
    mapped.state = MappingState::Unavailable;
    EXPECT_EQ(ReachableAddresses(mapped, {}, 4500), std::vector<std::string>{});
    for (const std::string& a : GlobalIPv6Addresses()) {
        EXPECT_NE(a.find(':'), std::string::npos);
        EXPECT_TRUE(a[0] == '2' || a[0] == '3') << a;
    }
}

}  // namespace
}  // namespace vorma::test
