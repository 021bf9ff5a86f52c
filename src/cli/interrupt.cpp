#include "cli/interrupt.h"

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <thread>

namespace kelm::cli {
namespace {

// A lock-free atomic: storing to it is safe in a signal handler.
CancelToken interrupt_requested{false};

extern "C" void NoteInterrupt(int) { interrupt_requested.store(true); }

}  // namespace

void InstallInterruptHandlers() {
    interrupt_requested.store(false);
    struct sigaction action {};
    action.sa_handler = NoteInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a sleep returns early
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

const CancelToken& InterruptToken() { return interrupt_requested; }

bool InterruptRequested() { return interrupt_requested.load(); }

bool WaitUnlessInterrupted(double seconds, const std::function<void(double waited)>& progress) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(std::max(seconds, 0.0));
    auto next_report = start;
    // Slices of 20 ms: an interrupt is seen within that time even if the sleep is not cut short.
    constexpr auto slice = std::chrono::milliseconds(20);
    while (!InterruptRequested()) {
        const auto now = Clock::now();
        if (progress && now >= next_report) {
            progress(std::chrono::duration<double>(now - start).count());
            next_report = now + std::chrono::milliseconds(500);
        }
        if (now >= end) return true;
        std::this_thread::sleep_for(std::min<Clock::duration>(
            slice, std::chrono::duration_cast<Clock::duration>(end - now)));
    }
    return false;
}

}  // namespace kelm::cli
