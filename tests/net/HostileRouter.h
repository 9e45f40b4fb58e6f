// A router of the test's own in the router namespace that speaks NAT-PMP, SSDP and HTTP
// badly on purpose: garbage, far too much, or nothing at all. Its threads live in the
// router namespace and end when it goes.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/net/RouterNamespaces.h"

namespace vorma::test {

class HostileRouter {
  public:
    enum class Answer {
        Nothing,    // reads and never answers
        Garbage,    // random bytes
        Huge,       // a reply far beyond any sane size
        Valid,      // SSDP: a proper answer that points at the HTTP server
        Elsewhere,  // HTTP: a proper description whose control URL is another host
        // HTTP: a proper description, then to the control requests nothing, garbage, or far
        // too much
        ControlSilent,
        ControlGarbage,
        ControlHuge
    };

    struct Behaviour {
        Answer natpmp = Answer::Nothing;
        Answer ssdp = Answer::Nothing;
        Answer http = Answer::Nothing;
    };

    HostileRouter(const RouterNamespaces& net, Behaviour behaviour) : behaviour_(behaviour) {
        thread_ = std::thread([this, &net] {
            const bool opened = net.EnterRouter() && Open();
            ready_ = opened ? 1 : -1;
            if (opened) Serve();
        });
        while (ready_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ok_ = ready_ > 0;
    }
    ~HostileRouter() {
        stop_ = true;
        thread_.join();
        for (auto& t : connections_) t.join();
        for (int fd : {natpmp_, ssdp_, http_})
            if (fd >= 0) ::close(fd);
    }
    bool Ok() const { return ok_; }
    int Requests() const { return requests_; }
    // HTTP requests for the description (GET) and to the control URL (POST).
    int DescriptionRequests() const { return descriptionRequests_; }
    int ControlRequests() const { return controlRequests_; }

  private:
    static sockaddr_in At(const char* host, std::uint16_t port) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, host, &a.sin_addr);
        return a;
    }

    bool Open() {
        const int on = 1;
        natpmp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = At(RouterNamespaces::kGateway, 5351);
        if (::bind(natpmp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        ssdp_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ::setsockopt(ssdp_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        a = At("0.0.0.0", 1900);
        if (::bind(ssdp_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
        ip_mreq group{};
        ::inet_pton(AF_INET, "239.255.255.250", &group.imr_multiaddr);
        ::inet_pton(AF_INET, RouterNamespaces::kGateway, &group.imr_interface);
        if (::setsockopt(ssdp_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &group, sizeof group) != 0)
            return false;
        http_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        a = At(RouterNamespaces::kGateway, 0);
        socklen_t length = sizeof a;
        if (::bind(http_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(http_, 8) != 0 ||
            ::getsockname(http_, reinterpret_cast<sockaddr*>(&a), &length) != 0)
            return false;
        httpPort_ = ntohs(a.sin_port);
        return true;
    }

    std::string Garbage(std::size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random_() & 0xFF);
        return bytes;
    }

    void Serve() {
        while (!stop_) {
            pollfd fds[3] = {{natpmp_, POLLIN, 0}, {ssdp_, POLLIN, 0}, {http_, POLLIN, 0}};
            if (::poll(fds, 3, 50) <= 0) continue;
            if (fds[0].revents) Respond(natpmp_, behaviour_.natpmp, {});
            if (fds[1].revents) Respond(ssdp_, behaviour_.ssdp, SsdpReply());
            if (fds[2].revents) {
                const int fd = ::accept4(http_, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) connections_.emplace_back([this, fd] { ServeHttp(fd); });
            }
        }
    }

    std::string SsdpReply() const {
        return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\n"
               "ST: urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
               "USN: uuid:hostile::urn:schemas-upnp-org:device:InternetGatewayDevice:1\r\n"
               "LOCATION: http://" +
               std::string(RouterNamespaces::kGateway) + ":" + std::to_string(httpPort_) +
               "/rootDesc.xml\r\n\r\n";
    }

    void Respond(int fd, Answer answer, const std::string& valid) {
        char buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length) <
            0)
            return;
        ++requests_;
        std::string reply;
        switch (answer) {
            case Answer::Nothing:
                return;
            case Answer::Garbage:
                reply = Garbage(1 + random_() % 600);
                break;
            case Answer::Huge:
                reply = Garbage(65000);
                break;
            default:
                reply = valid;
        }
        ::sendto(fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
        // A garbage SSDP answer is followed by a valid one, so that the HTTP stage is reached.
        if (fd == ssdp_ && answer != Answer::Valid && answer != Answer::Nothing)
            ::sendto(fd, valid.data(), valid.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }

    static std::string Description(const std::string& control) {
        return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\">"
               "<device><deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1"
               "</deviceType><deviceList><device><deviceType>urn:schemas-upnp-org:device:"
               "WANDevice:1</deviceType><deviceList><device><deviceType>urn:schemas-upnp-org:"
               "device:WANConnectionDevice:1</deviceType><serviceList><service><serviceType>"
               "urn:schemas-upnp-org:service:WANIPConnection:1</serviceType><serviceId>"
               "urn:upnp-org:serviceId:WANIPConn1</serviceId><controlURL>" +
               control +
               "</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL>"
               "</service></serviceList></device></deviceList></device></deviceList></device>"
               "</root>";
    }

    void Send(int fd, const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size() && !stop_) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n =
                ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EAGAIN && errno != EINTR) return;
            if (n > 0) sent += static_cast<std::size_t>(n);
        }
    }

    void ServeHttp(int fd) {
        char buffer[4096];
        pollfd p{fd, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 50) == 0) {
        }
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) ++requests_;
        if (n >= 4 && std::memcmp(buffer, "GET ", 4) == 0) ++descriptionRequests_;
        if (n >= 5 && std::memcmp(buffer, "POST ", 5) == 0) ++controlRequests_;
        Answer answer = behaviour_.http;
        if (answer == Answer::ControlSilent || answer == Answer::ControlGarbage ||
            answer == Answer::ControlHuge) {
            if (n >= 3 && std::memcmp(buffer, "GET", 3) == 0) {
                const std::string body =
                    Description("http://" + std::string(RouterNamespaces::kGateway) + ":" +
                                std::to_string(httpPort_) + "/ctl");
                Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
                ::close(fd);
                return;
            }
            answer = answer == Answer::ControlSilent    ? Answer::Nothing
                     : answer == Answer::ControlGarbage ? Answer::Garbage
                                                        : Answer::Huge;
        }
        switch (answer) {
            case Answer::Garbage:
                Send(fd, "HTTP/1.0 200 OK\r\n\r\n<NewExternalIPAddress>" + Garbage(3000) +
                             "</NewExternalIPAddress>");
                break;
            case Answer::Huge: {
                Send(fd,
                     "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                     "2000000000\r\n\r\n");
                const std::string block(1 << 16, '<');
                // 256 MiB at most, or until the client has had enough.
                for (int i = 0; i < 4096 && !stop_; ++i) {
                    pollfd out{fd, POLLOUT, 0};
                    if (::poll(&out, 1, 1000) <= 0) break;
                    if (::send(fd, block.data(), block.size(), MSG_NOSIGNAL) < 0) break;
                }
                break;
            }
            case Answer::Elsewhere: {
                const std::string body = Description("http://10.77.0.9:5000/ctl");
                Send(fd, "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\n\r\n" + body);
                break;
            }
            default:
                // Holds the connection open without a word.
                while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(fd);
    }

    const Behaviour behaviour_;
    std::thread thread_;
    std::vector<std::thread> connections_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> descriptionRequests_{0};
    std::atomic<int> controlRequests_{0};
    std::atomic<int> ready_{0};
    std::minstd_rand random_{12345};
    int natpmp_ = -1, ssdp_ = -1, http_ = -1;
    std::uint16_t httpPort_ = 0;
    bool ok_ = false;
};

}  // namespace vorma::test
