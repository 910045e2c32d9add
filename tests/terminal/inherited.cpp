// A stand-in for the patching tool, or for the command interpreter, that is
// a program and not a script: it records what it was started with, before
// it has changed any of it, in $TV1PATCH_RECORD/inherited: its blocked and
// ignored signals as the system lists them, whether it is in the foreground
// process group of its controlling terminal, and the terminal's settings.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

int main() {
    const char* record = getenv("TV1PATCH_RECORD");
    if (!record) return 2;
    const std::string path = std::string(record) + "/inherited";
    FILE* out = fopen(path.c_str(), "w");
    FILE* status = fopen("/proc/self/status", "r");
    if (!out || !status) return 2;
    char line[256];
    while (fgets(line, sizeof line, status))
        if (strncmp(line, "SigBlk:", 7) == 0 || strncmp(line, "SigIgn:", 7) == 0) fputs(line, out);
    fclose(status);
    const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY);
    const bool foreground = terminal >= 0 && tcgetpgrp(terminal) == getpgrp();
    fprintf(out, "foreground: %s\n", foreground ? "yes" : "no");
    fclose(out);
    // The settings as stty -g gives them.
    const int appended = open(path.c_str(), O_WRONLY | O_APPEND);
    if (appended < 0 || terminal < 0) return 2;
    dup2(appended, 1);
    dup2(terminal, 0);
    execlp("stty", "stty", "-g", static_cast<char*>(nullptr));
    return 2;
}
