// Test helper: countdown COUNTFILE N FLAGFILE
// Appends one line to COUNTFILE; once COUNTFILE holds N lines, deletes
// FLAGFILE.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 4)
        return 2;
    if (FILE *f = std::fopen(argv[1], "ab")) {
        std::fputs("pass\n", f);
        std::fclose(f);
    }
    int lines = 0;
    if (FILE *f = std::fopen(argv[1], "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            lines += c == '\n';
        std::fclose(f);
    }
    if (lines >= std::atoi(argv[2]))
        std::remove(argv[3]);
    return 0;
}
