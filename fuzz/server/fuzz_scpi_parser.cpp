// Any bytes as what a client sends: framed into program messages as the server frames them, each
// unit run on an instrument whose port library finds no card (so nothing measures, no thread
// starts and no file is written). Every error goes into the queue as one standard line, the
// queue never grows past its capacity, and an answer never holds a line feed outside a block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "card/port_io.h"
#include "server/instrument.h"
#include "server/scpi_block.h"
#include "server/scpi_parser.h"

namespace {

class NoCard final : public kelm::card::PortIo {
public:
    int16_t GetDovRes(int16_t, void*) override { return 0; }
    int16_t InPortByte(int16_t) override { std::abort(); }  // never without a card
    int16_t OutPortByte(int16_t, int16_t) override { std::abort(); }
};

constexpr std::size_t kLimit = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kelm::server;
    // One instrument for the whole run (making one costs milliseconds), reset for each input:
    // *RST puts back everything a command can change.
    static NoCard io;
    static Instrument instrument(io, true, {}, {});
    instrument.Reset();
    ClientState client;
    client.id = 1;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const MessageScan scan = ScanMessage(input, kLimit);
        if (scan.kind != MessageScan::Complete) break;
        if (scan.end == 0 || scan.end > input.size() || input[scan.end - 1] != '\n') std::abort();
        client.path.clear();
        std::string reply;
        for (const ProgramUnit& unit : SplitMessage(input.substr(0, scan.end - 1))) {
            if (instrument.Execute(client, unit, reply) != UnitOutcome::Done) std::abort();
            if (client.errors.size() > ErrorQueue::kCapacity) std::abort();
        }
        if (reply.find('\n') != std::string::npos && reply.find('#') == std::string::npos)
            std::abort();
        input.remove_prefix(scan.end);
    }
    while (client.errors.size() > 0) {
        const std::string line = FormatScpiError(client.errors.Pop());
        if (line.empty() || (line[0] != '-' && line[0] != '0') || line.back() != '"') std::abort();
    }
    return 0;
}
