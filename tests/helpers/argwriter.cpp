// Test helper: argwriter OUTFILE [ARG...]
// Writes each ARG on a line of its own to OUTFILE, and the numbers of the
// descriptors it was started with to OUTFILE.fd. Both files appear whole
// (written under a temporary name, then renamed).
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>

static void writeWhole(const std::string &path, const std::string &text)
{
    const std::string tmp = path + ".part";
    FILE *f = std::fopen(tmp.c_str(), "wb");
    if (!f)
        std::exit(3);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::rename(tmp.c_str(), path.c_str());
}

int main(int argc, char **argv)
{
    if (argc < 2)
        return 2;
    std::string fds;
    if (DIR *d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent *e = readdir(d)) {
            if (e->d_name[0] == '.' || std::atoi(e->d_name) == own)
                continue;
            fds += e->d_name;
            fds += '\n';
        }
        closedir(d);
    }
    std::string args;
    for (int i = 2; i < argc; ++i) {
        args += argv[i];
        args += '\n';
    }
    writeWhole(std::string(argv[1]) + ".fd", fds);
    writeWhole(argv[1], args);
    return 0;
}
