#include "platform/host/process_tree.h"

#include <dirent.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

namespace host {

namespace {

// The children of every thread of `parent`.
void add_children(pid_t parent, std::vector<pid_t>& found) {
    const std::string tasks = "/proc/" + std::to_string(parent) + "/task";
    DIR* directory = opendir(tasks.c_str());
    if (!directory) return;
    while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        FILE* list = fopen((tasks + "/" + entry->d_name + "/children").c_str(), "r");
        if (!list) continue;
        int child = 0;
        while (fscanf(list, "%d", &child) == 1) found.push_back(pid_t(child));
        fclose(list);
    }
    closedir(directory);
}

}  // namespace

std::vector<pid_t> descendants() {
    std::vector<pid_t> found;
    add_children(getpid(), found);
    for (size_t i = 0; i < found.size(); ++i) add_children(found[i], found);
    return found;
}

void signal_descendants(int number) {
    for (const pid_t process : descendants()) kill(process, number);
}

}  // namespace host
