/* The yardstick for the poll: what a plain C program does to notice a dial-up connection and
 * count its traffic. It lists ROOT/sys/class/net and, for each ppp* interface, reads its flags
 * and operational state, and the byte counters of one that is connected, N times. Under
 * callgrind only the loop is counted; with INTERVAL_MS it waits that long between polls, to
 * stand beside the resident program for its CPU time.
 *   poll_reference ROOT N [INTERVAL_MS] */
#include "callgrind.h"
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int read_small(const char* path, char* buffer, size_t size)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    ssize_t n = read(fd, buffer, size - 1);
    close(fd);
    if (n < 0)
        return -1;
    buffer[n] = '\0';
    return (int)n;
}

int main(int argc, char** argv)
{
    if (argc != 3 && argc != 4) {
        fprintf(stderr, "usage: poll_reference ROOT N [INTERVAL_MS]\n");
        return 2;
    }
    const long interval = argc == 4 ? atol(argv[3]) : 0;
    char net[2048], path[2048 + 512], flags[32], state[32], rx[32], tx[32];
    snprintf(net, sizeof net, "%s/sys/class/net", argv[1]);
    const long polls = atol(argv[2]);
    long connected = 0;
    unsigned long long bytes = 0;
    CALLGRIND_TOGGLE_COLLECT;
    for (long i = 0; i < polls; ++i) {
        DIR* dir = opendir(net);
        if (!dir)
            continue;
        struct dirent* e;
        while ((e = readdir(dir)) != NULL) {
            if (strncmp(e->d_name, "ppp", 3) != 0)
                continue;
            snprintf(path, sizeof path, "%s/%s/flags", net, e->d_name);
            if (read_small(path, flags, sizeof flags) < 0)
                continue;
            snprintf(path, sizeof path, "%s/%s/operstate", net, e->d_name);
            if (read_small(path, state, sizeof state) < 0)
                continue;
            if (!(strtoul(flags, NULL, 0) & 1) ||
                (strncmp(state, "up", 2) != 0 && strncmp(state, "unknown", 7) != 0))
                continue;
            ++connected;
            snprintf(path, sizeof path, "%s/%s/statistics/rx_bytes", net, e->d_name);
            if (read_small(path, rx, sizeof rx) > 0)
                bytes += strtoull(rx, NULL, 10);
            snprintf(path, sizeof path, "%s/%s/statistics/tx_bytes", net, e->d_name);
            if (read_small(path, tx, sizeof tx) > 0)
                bytes += strtoull(tx, NULL, 10);
        }
        closedir(dir);
        if (interval > 0)
            usleep((useconds_t)(interval * 1000));
    }
    CALLGRIND_TOGGLE_COLLECT;
    printf("%ld connected polls, %llu bytes\n", connected, bytes);
    return 0;
}
