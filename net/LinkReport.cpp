#include "net/LinkReport.h"

// The kernel's own record: the C library's lacks the newer figures.
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstring>

namespace vorma {

void ReadTcpFigures(int fd, LinkReport& report) {
    tcp_info info;
    std::memset(&info, 0, sizeof info);
    socklen_t length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) return;
    // Older kernels fill a shorter record; only what they filled is read.
    const auto has = [length](std::size_t end) { return length >= end; };
    int outq = 0;
    const bool queueKnown = ::ioctl(fd, SIOCOUTQ, &outq) == 0 && outq >= 0;
    if (!has(offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked)) return;
    report.ackedBytes = info.tcpi_bytes_acked;
    report.rttUs = info.tcpi_rtt;
    if (has(offsetof(tcp_info, tcpi_delivery_rate) + sizeof info.tcpi_delivery_rate)) {
        report.deliveryRate = info.tcpi_delivery_rate;
        report.deliveryAppLimited = info.tcpi_delivery_rate_app_limited != 0;
    }
    std::uint64_t unsent = 0;
    if (has(offsetof(tcp_info, tcpi_notsent_bytes) + sizeof info.tcpi_notsent_bytes))
        unsent = info.tcpi_notsent_bytes;
    report.unsentBytes = unsent;
    // SIOCOUTQ counts every byte not yet acknowledged, sent or not.
    const auto all = queueKnown ? static_cast<std::uint64_t>(outq) : unsent;
    report.unackedBytes = all > unsent ? all - unsent : 0;
    report.tcpKnown = true;
}

bool TuneForMedia(int fd) {
    const int lowWater = kUnsentLowWater;
    const int on = 1;
    const bool limited =
        ::setsockopt(fd, IPPROTO_TCP, TCP_NOTSENT_LOWAT, &lowWater, sizeof lowWater) == 0;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 && limited;
}

}  // namespace vorma
