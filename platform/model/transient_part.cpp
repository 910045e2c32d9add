// The core's transient part is the child's from EXEC on: the runner makes its
// pages unreadable then, so that a late call or read ends the run at once
// with a fault, and gives them back when the run ends. core_image.ld puts
// the part on pages of its own; without it (a user that does not link the
// core's image) there is nothing to protect.
#include "platform/model/transient_part.h"

#include <signal.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <stdexcept>

extern "C" {
extern char __core_transient_text_start[] __attribute__((weak));
extern char __core_transient_text_end[] __attribute__((weak));
extern char __core_transient_rodata_start[] __attribute__((weak));
extern char __core_transient_rodata_end[] __attribute__((weak));
extern char __core_transient_data_start[] __attribute__((weak));
extern char __core_transient_data_end[] __attribute__((weak));
}

namespace model {

namespace {

struct part {
    char* start;
    char* end;
    int access;  // as loaded
};

const part parts[] = {
    {__core_transient_text_start, __core_transient_text_end, PROT_READ | PROT_EXEC},
    {__core_transient_rodata_start, __core_transient_rodata_end, PROT_READ},
    {__core_transient_data_start, __core_transient_data_end, PROT_READ | PROT_WRITE},
};

bool taken = false;
struct sigaction previous_segv;

bool in_part(const void* address) {
    for (const part& p : parts)
        if (p.start && p.start <= address && address < p.end) return true;
    return false;
}

// A fault on the part names itself and ends the process as the fault would
// (no sanitizer's report of a fault that is the model's own doing); any other
// goes on to the handler found.
void on_segv(int signal, siginfo_t* info, void* context) {
    if (taken && in_part(info->si_addr)) {
        static const char said[] =
            "model: the launcher used its transient part after EXEC (the child's memory)\n";
        ssize_t ignored = write(STDERR_FILENO, said, sizeof said - 1);
        (void)ignored;
        return;  // SA_RESETHAND: the fault again, by default
    }
    sigaction(SIGSEGV, &previous_segv, nullptr);
    (void)signal;
    (void)context;
}

void set_access(bool usable) {
    for (const part& p : parts) {
        if (!p.start || p.end <= p.start) continue;
        if (mprotect(p.start, size_t(p.end - p.start), usable ? p.access : PROT_NONE) != 0)
            throw std::runtime_error(std::string("model: mprotect of the transient part: ") +
                                     strerror(errno));
    }
}

}  // namespace

void take_transient_part() {
    if (taken) return;
    struct sigaction ours;
    memset(&ours, 0, sizeof ours);
    ours.sa_sigaction = on_segv;
    ours.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigaction(SIGSEGV, &ours, &previous_segv);
    set_access(false);
    taken = true;
}

void give_back_transient_part() {
    if (!taken) return;
    set_access(true);
    taken = false;
    sigaction(SIGSEGV, &previous_segv, nullptr);
}

bool transient_part_taken() { return taken; }

}  // namespace model
