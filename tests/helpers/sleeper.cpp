// Test helper: sleeps for argv[1] seconds, then exits 0.
// With "--ignore-term" it ignores SIGTERM.
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

int main(int argc, char **argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 3600;
    if (argc > 2 && std::strcmp(argv[2], "--ignore-term") == 0)
        std::signal(SIGTERM, SIG_IGN);
    timespec ts{time_t(seconds), long((seconds - double(time_t(seconds))) * 1e9)};
    while (nanosleep(&ts, &ts) != 0) {
    }
    return 0;
}
