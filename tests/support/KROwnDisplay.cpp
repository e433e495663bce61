#include "KROwnDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
/** Reads the display number Xvfb writes once it accepts connections; empty when it does not
    within the time a loaded machine may need. */
std::string readDisplayNumber(int fd)
{
    std::string number;
    constexpr int timeoutMs = 60000;

    for (;;)
    {
        pollfd ready{fd, POLLIN, 0};
        const int polled = poll(&ready, 1, timeoutMs);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled <= 0)
            return {};

        char c = 0;
        const auto got = read(fd, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return {};
        if (c == '\n')
            return number;
        if (c < '0' || c > '9' || number.size() > 6)
            return {};
        number += c;
    }
}
} // namespace

KROwnDisplay::KROwnDisplay()
{
    const char* const wanted = std::getenv("OSTINEL_OWN_DISPLAY");
    if (wanted == nullptr || std::strcmp(wanted, "1") != 0)
        return;

    // Numbers above those a desktop (0 up) and xvfb-run (99 up) take: JUCE opens ":0" when
    // DISPLAY is unset, so a server of ours there would answer a test that runs without a display.
    // A number another program holds makes that server stop at once; the next one is tried. The
    // first one tried is drawn at random: test runs side by side on one machine start their
    // programs in the same order, and their process numbers alone would often meet.
    const int first = 1000 + (int)(std::random_device{}() % 20000);
    for (int number = first; number < first + 50; ++number)
        if (start(number))
        {
            setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
            unsetenv("XAUTHORITY");
            return;
        }

    std::fprintf(stderr, "No display of its own for this test program; keeping DISPLAY\n");
}

bool KROwnDisplay::start(int number)
{
    int fds[2] = {-1, -1};
    if (pipe2(fds, O_CLOEXEC) != 0)
        return false;

    const pid_t parent = getpid();
    server = fork();

    if (server == 0)
    {
        // The server must not outlive a test program that crashes or is killed.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(1);

        fcntl(fds[1], F_SETFD, 0);
        const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0)
        {
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
        }

        const auto display = ":" + std::to_string(number);
        const auto fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }

    close(fds[1]);

    if (server < 0)
    {
        close(fds[0]);
        return false;
    }

    // Xvfb writes the number once it accepts connections, and closes the pipe unwritten when it
    // cannot start.
    const auto written = readDisplayNumber(fds[0]);
    close(fds[0]);

    if (written == std::to_string(number))
        return true;

    kill(server, SIGKILL);
    while (waitpid(server, nullptr, 0) < 0 && errno == EINTR)
    {
    }
    server = -1;
    return false;
}

KROwnDisplay::~KROwnDisplay()
{
    if (server <= 0)
        return;

    kill(server, SIGTERM);
    while (waitpid(server, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}
