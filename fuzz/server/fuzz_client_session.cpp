// Any bytes as what a client sends, arriving in pieces, through the client's session as the
// server runs it, on an instrument without a card whose data folder is an empty temporary folder.
// The first byte picks the size of the pieces and whether the client reads its answers and closes
// its side at the end. Whatever comes:
// - the answers waiting never pass the budget by more than one answer;
// - the received bytes held never pass two messages;
// - every error in the queue is one line of printable ASCII, at most 255 bytes between quotes;
// - a client whose input ended and who read everything is finished;
// - nothing is stored in the data folder (there is no measurement).
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "card/port_io.h"
#include "server/client_session.h"
#include "server/instrument.h"

namespace {

class NoCard final : public kelm::card::PortIo {
public:
    int16_t GetDovRes(int16_t, void*) override { return 0; }
    int16_t InPortByte(int16_t) override { std::abort(); }  // never without a card
    int16_t OutPortByte(int16_t, int16_t) override { std::abort(); }
};

// Small limits, so that short inputs reach them.
constexpr kelm::server::SessionLimits kLimits{4096, 64 * 1024};
// The largest single answer without a card: SOURce:DATA?'s block of 8192 samples.
constexpr std::size_t kLargestAnswer = 16 * 1024 + 16;

std::string MakeDataFolder() {
    char pattern[] = "/tmp/kelm-fuzz-data.XXXXXX";
    if (mkdtemp(pattern) == nullptr) std::abort();
    return pattern;
}

bool FolderIsEmpty(const std::string& path) {
    DIR* folder = opendir(path.c_str());
    if (folder == nullptr) return false;
    int entries = 0;
    while (readdir(folder) != nullptr) ++entries;
    closedir(folder);
    return entries == 2;  // . and ..
}

void CheckErrors(kelm::server::ClientState& state) {
    using namespace kelm::server;
    while (state.errors.size() > 0) {
        const std::string line = FormatScpiError(state.errors.Pop());
        const std::size_t open = line.find('"');
        if (open == std::string::npos || line.back() != '"') std::abort();
        // Doubled quotes count once.
        std::size_t text = 0;
        for (std::size_t i = open + 1; i + 1 < line.size(); ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            if (byte < 0x20 || byte > 0x7E) std::abort();
            if (line[i] == '"') ++i;
            ++text;
        }
        if (text > kMaxErrorText) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelm::server;
    static NoCard io;
    static Instrument instrument(io, true, {}, {});
    static const std::string data_folder = [] {
        const std::string path = MakeDataFolder();
        if (!instrument.data_folder().Open(path).empty()) std::abort();
        return path;
    }();
    if (size == 0) return 0;
    instrument.Reset();

    const std::size_t piece = 1 + data[0] % 64 * 97;  // 1 to 6112 bytes
    const bool reads = (data[0] & 0x40) == 0;
    const bool closes = (data[0] & 0x80) != 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);

    ClientSession session(1, kLimits);
    const auto run = [&] {
        while (session.Run(instrument, ClientSession::Clock::now() + std::chrono::seconds(1))) {
        }
        if (session.Unsent().size() > kLimits.output_bytes + kLargestAnswer) std::abort();
        if (session.WantsInput() && session.Unsent().size() >= kLimits.output_bytes) std::abort();
    };
    // The client reads all its answers; each round frames at least one more message, so the
    // rounds are bounded by the bytes received.
    const auto read_until = [&](auto done) {
        for (std::size_t rounds = 0; !done(); ++rounds) {
            if (rounds > size) std::abort();
            session.Sent(session.Unsent().size());
            run();
        }
    };
    while (!input.empty()) {
        if (!session.WantsInput()) {
            // A client that does not read is where the server would drop it.
            if (!reads) break;
            read_until([&] { return session.WantsInput(); });
        }
        const std::string_view bytes = input.substr(0, piece);
        input.remove_prefix(bytes.size());
        session.Receive(bytes);
        run();
    }
    CheckErrors(session.state());
    if (closes) {
        session.EndInput();
        run();
        if (reads) read_until([&] { return session.Finished(); });
    }
    if (session.waiting() || !FolderIsEmpty(data_folder)) std::abort();
    return 0;
}
