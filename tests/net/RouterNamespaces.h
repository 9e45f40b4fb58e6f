// A home network of the test's own: a "client" network namespace whose default gateway
// is a "router" namespace (a veth pair between them), the router having an external
// interface with the address 11.0.0.7 and no link anywhere else, so nothing sent here
// leaves the machine. The test thread enters the client namespace; threads it starts
// afterwards live there too. Needs root (ip netns); Available() says whether it was made.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace vorma::test {

class RouterNamespaces {
  public:
    static constexpr const char* kGateway = "10.77.0.1";
    static constexpr const char* kClient = "10.77.0.2";
    static constexpr const char* kExternal = "11.0.0.7";

    RouterNamespaces() {
        const std::string id = std::to_string(::getpid());
        client_ = "vorma-pm-c" + id;
        router_ = "vorma-pm-r" + id;
        if (::geteuid() != 0) {
            why_ = "network namespaces need root";
            return;
        }
        const std::string c = " -n " + client_ + " ", r = " -n " + router_ + " ";
        const std::vector<std::string> steps = {
            "ip netns add " + client_,
            "ip netns add " + router_,
            "ip" + c + "link add lan0 type veth peer name lan1",
            "ip" + c + "link set lan1 netns " + router_,
            "ip" + r + "link add ext0 type veth peer name ext1",
            "ip" + c + "addr add " + kClient + "/24 dev lan0",
            "ip" + r + "addr add " + kGateway + "/24 dev lan1",
            "ip" + r + "addr add " + kExternal + "/24 dev ext0",
            "ip" + c + "link set lo up",
            "ip" + c + "link set lan0 up",
            "ip" + r + "link set lo up",
            "ip" + r + "link set lan1 up",
            "ip" + r + "link set ext0 up",
            "ip" + r + "link set ext1 up",
            "ip" + c + "route add default via " + kGateway,
        };
        for (const std::string& step : steps) {
            if (std::system((step + " 2>/dev/null").c_str()) != 0) {
                why_ = "could not make the network namespaces (" + step + ")";
                return;
            }
        }
        home_ = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        clientFd_ = ::open(("/run/netns/" + client_).c_str(), O_RDONLY | O_CLOEXEC);
        routerFd_ = ::open(("/run/netns/" + router_).c_str(), O_RDONLY | O_CLOEXEC);
        if (home_ < 0 || clientFd_ < 0 || routerFd_ < 0 || ::setns(clientFd_, CLONE_NEWNET) != 0) {
            why_ = "could not enter the client namespace";
            return;
        }
        available_ = true;
    }

    ~RouterNamespaces() {
        if (home_ >= 0) ::setns(home_, CLONE_NEWNET);
        for (int fd : {home_, clientFd_, routerFd_})
            if (fd >= 0) ::close(fd);
        [[maybe_unused]] int a = std::system(("ip netns del " + client_ + " 2>/dev/null").c_str());
        [[maybe_unused]] int b = std::system(("ip netns del " + router_ + " 2>/dev/null").c_str());
    }

    bool Available() const { return available_; }
    const std::string& WhyNot() const { return why_; }
    const std::string& Router() const { return router_; }
    const std::string& Client() const { return client_; }
    // For a thread that is to act as the router.
    bool EnterRouter() const { return ::setns(routerFd_, CLONE_NEWNET) == 0; }

  private:
    std::string client_, router_, why_;
    int home_ = -1, clientFd_ = -1, routerFd_ = -1;
    bool available_ = false;
};

// miniupnpd, started in the router namespace with the given protocols and ended (by its
// own pid) when this goes.
class Miniupnpd {
  public:
    static constexpr const char* kProgram = "/usr/sbin/miniupnpd";

    Miniupnpd(const RouterNamespaces& net, bool upnp, bool natpmp) {
        if (::access(kProgram, X_OK) != 0) return;
        char dir[] = "/tmp/vorma-miniupnpd-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return;
        dir_ = dir;
        leases_ = dir_ + "/leases";
        std::ofstream(dir_ + "/miniupnpd.conf")
            << "ext_ifname=ext0\nlistening_ip=lan1\nhttp_port=0\nipv6_disable=yes\n"
            << "enable_upnp=" << (upnp ? "yes" : "no") << "\n"
            << "enable_natpmp=" << (natpmp ? "yes" : "no") << "\n"
            << "secure_mode=yes\nsystem_uptime=yes\nmin_lifetime=1\nmax_lifetime=86400\n"
            << "lease_file=" << leases_ << "\n"
            << "uuid=4c6f6f70-6261-636b-2d72-6f7574657221\n"
            << "allow 1024-65535 10.77.0.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n";
        // The tables and chains miniupnpd puts its rules into, as its nft_init.sh makes them.
        std::ofstream(dir_ + "/tables.nft")
            << "table inet filter {\n"
            << " chain forward { type filter hook forward priority 0; policy drop; jump miniupnpd; "
               "}\n"
            << " chain miniupnpd { }\n"
            << " chain prerouting { type nat hook prerouting priority -100; policy accept;"
            << " jump prerouting_miniupnpd; }\n"
            << " chain postrouting { type nat hook postrouting priority 100; policy accept;"
            << " jump postrouting_miniupnpd; }\n"
            << " chain prerouting_miniupnpd { }\n chain postrouting_miniupnpd { }\n}\n";
        if (std::system(
                ("ip netns exec " + net.Router() + " nft -f " + dir_ + "/tables.nft 2>/dev/null")
                    .c_str()) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            const int log = ::open((dir_ + "/log").c_str(), O_WRONLY | O_CREAT, 0600);
            ::dup2(log, 1);
            ::dup2(log, 2);
            ::execlp("ip", "ip", "netns", "exec", net.Router().c_str(), kProgram, "-d", "-f",
                     (dir_ + "/miniupnpd.conf").c_str(), "-P", (dir_ + "/pid").c_str(),
                     static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    ~Miniupnpd() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) [[maybe_unused]]
            int r = std::system(("rm -rf " + dir_).c_str());
    }
    // False without miniupnpd or nft.
    bool Started() const { return pid_ > 0; }
    // What miniupnpd has written, for a failure's message.
    std::string Log() const {
        std::ifstream in(dir_ + "/log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The lines of the lease file: "TCP:<external port>:<client>:<port>:<expiry>:<description>".
    std::vector<std::string> Leases() const {
        std::vector<std::string> lines;
        std::ifstream in(leases_);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) lines.push_back(line);
        return lines;
    }

  private:
    pid_t pid_ = -1;
    std::string dir_, leases_;
};

}  // namespace vorma::test
