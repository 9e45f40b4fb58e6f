// Address texts as users write them, split into host and port and sorted into names and
// IPv4 and IPv6 addresses; and the order in which a name's addresses are tried.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "net/CallAddress.h"
#include "net/Endpoint.h"

namespace vorma {
namespace {

// Host and port are checked for invalid texts too, so a row states what the parser leaves in them
// even when valid is false.
struct ParseCase {
    const char* text;
    const char* host;
    std::uint16_t port;
    bool valid;
};

TEST(CallAddressTest, SplitsHostAndPortInEveryForm) {
    // With no port given the result is 4500, but a colon with nothing after it gives 0. Port
    // numbers are read leniently and cut to 16 bits: 70000 becomes 4464, -1 becomes 65535, and "
    // 12x" gives 12. Brackets are strict: they must be closed, hold an IPv6 address and be
    // followed by nothing or by a colon and port; otherwise the text is invalid and the port stays
    // 4500.
    const ParseCase cases[] = {
        {"peer", "peer", 4500, true},
        {"peer.example.org:5000", "peer.example.org", 5000, true},
        {"192.0.2.7", "192.0.2.7", 4500, true},
        {"192.0.2.7:", "192.0.2.7", 0, true},
        {"h:70000", "h", 70000 & 0xFFFF, true},
        {"h: 12x", "h", 12, true},
        {"h:-1", "h", 65535, true},
        {"[2001:db8::5]", "2001:db8::5", 4500, true},
        {"[2001:db8::5]:5000", "2001:db8::5", 5000, true},
        {"[fe80::1%eth0]:6000", "fe80::1%eth0", 6000, true},
        {"2001:db8::5", "2001:db8::5", 4500, true},
        {"::1", "::1", 4500, true},
        // An IPv6 address with a port needs the brackets: without them it is all address.
        {"2001:db8::5:5000", "2001:db8::5:5000", 4500, true},
        {"[2001:db8::5", "2001:db8::5", 4500, false},
        {"[2001:db8::5]5000", "2001:db8::5", 4500, false},
        {"[2001:db8::5]x:1", "2001:db8::5", 4500, false},
        {"[192.0.2.7]:5000", "192.0.2.7", 4500, false},
        {"[]", "", 4500, false},
        {"", "", 4500, true},
    };
    for (const ParseCase& c : cases) {
        // Names the text in any failure message, as all rows share the same three checks.
        SCOPED_TRACE(c.text);
        const CallAddress a = ParseCallAddress(c.text);
        EXPECT_EQ(a.host, c.host);
        EXPECT_EQ(a.port, c.port);
        EXPECT_EQ(a.valid, c.valid);
    }
}

TEST(CallAddressTest, HostsAreNamesOrAddressesByTheirText) {
    // A colon anywhere means IPv6, even after a leading letter as in the last row. Without one, a
    // leading letter means a name, and the rest counts as IPv4, including the empty text and
    // "9live.example". The kind therefore doesn't promise that the text parses as an address.
    const std::pair<const char*, HostKind> cases[] = {
        {"alice-laptop", HostKind::Name},
        {"Z9", HostKind::Name},
        {"192.0.2.7", HostKind::IPv4},
        {"9live.example", HostKind::IPv4},
        {"", HostKind::IPv4},
        {"-1", HostKind::IPv4},
        {"2001:db8::5", HostKind::IPv6},
        {"fe80::1%eth0", HostKind::IPv6},
        {"abc:def::1", HostKind::IPv6},
    };
    for (const auto& [host, kind] : cases) EXPECT_EQ(ClassifyHost(host), kind) << host;
}

TEST(EndpointTest, NumericHostsParseStrictly) {
    EXPECT_TRUE(ParseNumericHost("192.0.2.7", AF_INET));
    EXPECT_TRUE(ParseNumericHost("2001:db8::5", AF_INET6));
    EXPECT_TRUE(ParseNumericHost("::ffff:192.0.2.7", AF_INET6));
    EXPECT_TRUE(ParseNumericHost("fe80::1%lo", AF_INET6));
    EXPECT_TRUE(ParseNumericHost("fe80::1%3", AF_INET6));
    // Short forms with fewer than four parts are refused, though the older inet_aton accepts them,
    // and so are surrounding characters such as a leading space.
    for (const char* bad : {"1.2.3", "127.1", "999.1.2.3", " 192.0.2.7", "192.0.2.7x", ""})
        EXPECT_FALSE(ParseNumericHost(bad, AF_INET)) << bad;
    // The part after the percent sign must name an existing interface or be a number that fits:
    // 99999999999 is beyond 32 bits.
    for (const char* bad : {"2001:db8::5::1", "2001:db8::g", "fe80::1%", "fe80::1%no-such-if0",
                            "fe80::1%99999999999", ":::"})
        EXPECT_FALSE(ParseNumericHost(bad, AF_INET6)) << bad;
}

// Keeps only the host text, so comparisons made through it don't look at ports.
std::vector<std::string> Texts(const std::vector<Endpoint>& endpoints) {
    std::vector<std::string> texts;
    for (const Endpoint& e : endpoints) texts.push_back(e.HostText());
    return texts;
}

// A colon in the text selects IPv6. If parsing fails, the test is marked as failed and gets an
// empty Endpoint, so the empty optional is never dereferenced.
Endpoint At(const char* host) {
    const auto e = ParseNumericHost(
        host, std::string(host).find(':') != std::string::npos ? AF_INET6 : AF_INET);
    EXPECT_TRUE(e) << host;
    return e ? *e : Endpoint{};
}

TEST(EndpointTest, ANamesAddressesAreTriedIPv6FirstInTurnWithoutRepeats) {
    const std::vector<Endpoint> resolved = {
        At("192.0.2.1"),   At("192.0.2.2"),        At("2001:db8::1"), At("192.0.2.1"),
        At("2001:db8::2"), At("::ffff:192.0.2.2"), At("192.0.2.3")};
    // The families alternate, starting with IPv6, and each keeps its resolved order. The second .1
    // is dropped, and so is the IPv4-mapped form of .2, which counts as the same host. That leaves
    // two IPv6 and three IPv4 addresses, so the last IPv4 one follows without a partner.
    EXPECT_EQ(Texts(OrderForConnecting(resolved)),
              (std::vector<std::string>{"2001:db8::1", "192.0.2.1", "2001:db8::2", "192.0.2.2",
                                        "192.0.2.3"}));
    EXPECT_EQ(Texts(OrderForConnecting({At("192.0.2.9")})),
              (std::vector<std::string>{"192.0.2.9"}));
}

TEST(EndpointTest, LoopbackAndTheSameHostAcrossFamilies) {
    // Loopback covers more than the usual single IPv4 address, and an IPv4-mapped address is
    // judged by the IPv4 address inside it.
    EXPECT_TRUE(At("127.0.0.2").IsLoopback());
    EXPECT_TRUE(At("::1").IsLoopback());
    EXPECT_TRUE(At("::ffff:127.0.0.1").IsLoopback());
    EXPECT_FALSE(At("192.0.2.1").IsLoopback());
    EXPECT_FALSE(At("2001:db8::1").IsLoopback());
    EXPECT_TRUE(At("::ffff:192.0.2.1").SameHost(At("192.0.2.1")));
    EXPECT_FALSE(At("192.0.2.1").SameHost(At("192.0.2.2")));
    EXPECT_FALSE(At("2001:db8::1").SameHost(At("192.0.2.1")));
    Endpoint withPort = At("2001:db8::1");
    withPort.SetPort(4500);
    EXPECT_EQ(withPort.Port(), 4500);
    // SameHost ignores the port: one side has 4500 set, the other was parsed without any.
    EXPECT_TRUE(withPort.SameHost(At("2001:db8::1")));
    // Holds trivially on a machine that reports no interface addresses.
    for (const Endpoint& own : InterfaceAddresses()) EXPECT_FALSE(own.IsLoopback());
}

}  // namespace
}  // namespace vorma
