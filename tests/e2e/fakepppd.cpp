// Stands in for pppd in the end-to-end tests, on a real kernel interface. Started as
// "pppd call NAME [ifname IF]", it creates the point-to-point interface IF (ppp0 by default)
// as a tun device, writes the pid file pppd writes for it (/run/IF.pid), and holds the
// interface until SIGTERM, SIGINT or SIGHUP; then it removes the pid file and the interface
// goes with it. Bringing the link up and down is left to the test (ip link set IF up|down), as
// pppd itself does it once the link is negotiated. Every packet sent over the link comes back
// to it as received.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main(int argc, char* argv[])
{
    std::string ifname = "ppp0";
    bool called = false;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "ifname") == 0)
            ifname = argv[i + 1];
        if (std::strcmp(argv[i], "call") == 0)
            called = true;
    }
    if (!called || ifname.size() >= IFNAMSIZ) {
        std::fprintf(stderr, "usage: pppd call NAME [ifname IF]\n");
        return 2;
    }

    const int tun = open("/dev/net/tun", O_RDWR | O_CLOEXEC);
    if (tun < 0) {
        std::perror("pppd: /dev/net/tun");
        return 1;
    }
    ifreq request{};
    request.ifr_flags = IFF_TUN | IFF_NO_PI;
    std::strncpy(request.ifr_name, ifname.c_str(), IFNAMSIZ - 1);
    if (ioctl(tun, TUNSETIFF, &request) < 0) {
        std::perror("pppd: TUNSETIFF");
        return 1;
    }

    const std::string pidFile = "/run/" + ifname + ".pid";
    if (FILE* f = std::fopen(pidFile.c_str(), "w")) {
        std::fprintf(f, "%d\n%s\n", int(getpid()), ifname.c_str());
        std::fclose(f);
    } else {
        std::perror("pppd: pid file");
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = requestStop;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::printf("pppd: %s held\n", ifname.c_str());
    std::fflush(stdout);
    // Like the peer of a link: what the system sends over it is taken off the interface and
    // comes back as received, so that both of its counters move.
    char packet[2048];
    while (!stopRequested) {
        const ssize_t n = read(tun, packet, sizeof packet);
        if (n > 0 && write(tun, packet, std::size_t(n)) < 0)
            std::perror("pppd: echo");
    }
    unlink(pidFile.c_str());
    close(tun);
    return 0;
}
