#pragma once

// A PortIo for tests: logs every access in order and answers from a script. Header-only, so any
// area's tests can use it by linking kelm_card (or kelm_dovpcc_api for the headers alone).
//
//   kelm::testing::PortRecorder io;
//   io.AnswerCard(768, 784);              // GetDovRes reports a card at 768, second resource 784
//   io.ScriptReads({0x34, 0x12});         // the next two InPortByte calls answer these
//   ... run the code under test with io ...
//   EXPECT_EQ(io.accesses(), (std::vector<PortAccess>{PortAccess::Query(-1, 1), ...}));

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "card/dovpcc.h"
#include "card/port_io.h"

namespace kelm::testing {

struct PortAccess {
    enum class Kind { Query, Read, Write };

    Kind kind = Kind::Write;
    int16_t port = 0;   // Query: the `which` argument
    int16_t value = 0;  // Read: the byte answered; Write: the value passed; Query: the result

    static PortAccess Query(int16_t which, int16_t result) { return {Kind::Query, which, result}; }
    static PortAccess Read(int16_t port, int16_t value) { return {Kind::Read, port, value}; }
    static PortAccess Write(int16_t port, int16_t value) { return {Kind::Write, port, value}; }

    friend bool operator==(const PortAccess&, const PortAccess&) = default;
    friend std::ostream& operator<<(std::ostream& os, const PortAccess& a) {
        switch (a.kind) {
            case Kind::Query:
                return os << "Query(" << a.port << ") -> " << a.value;
            case Kind::Read:
                return os << "Read(" << a.port << ") -> " << a.value;
            case Kind::Write:
                return os << "Write(" << a.port << ", " << a.value << ")";
        }
        return os;
    }
};

class PortRecorder : public kelm::card::PortIo {
public:
    using Resources = std::array<unsigned char, DOVPCC_RESOURCES_SIZE>;

    // GetDovRes answers "no card" (0) and leaves the record alone. This is the default.
    void AnswerNoCard() { card_ = false; }
    // GetDovRes answers 1 and puts base at bytes 6-7 and second at bytes 8-9, little-endian.
    void AnswerCard(int16_t base, int16_t second) {
        Resources record{};
        PutLittleEndian(record, 6, base);
        PutLittleEndian(record, 8, second);
        AnswerResources(record);
    }
    // GetDovRes answers 1 and copies the whole record.
    void AnswerResources(const Resources& record) {
        card_ = true;
        resources_ = record;
    }

    // Reads answer these values in order; once they are used up, the read answerer decides.
    void ScriptReads(std::initializer_list<int16_t> values) { ScriptReads(std::vector(values)); }
    void ScriptReads(const std::vector<int16_t>& values) {
        reads_.insert(reads_.end(), values.begin(), values.end());
    }
    // Answers reads that the script does not cover; by default every such read gives 0.
    void AnswerReads(std::function<int16_t(int16_t port)> answer) { answer_ = std::move(answer); }
    // A card pulled after `accesses` port accesses: from then on every read answers 255 (an
    // undriven bus) and LibraryError says reason, as a real card's library does.
    void FailAfter(std::size_t accesses, std::string reason) {
        fail_after_ = accesses;
        failure_ = std::move(reason);
    }

    const std::vector<PortAccess>& accesses() const { return log_; }
    std::vector<PortAccess> writes() const { return OfKind(PortAccess::Kind::Write); }
    std::vector<PortAccess> reads() const { return OfKind(PortAccess::Kind::Read); }
    // The values written to one port, in order.
    std::vector<int16_t> WritesTo(int16_t port) const {
        std::vector<int16_t> values;
        for (const auto& a : log_)
            if (a.kind == PortAccess::Kind::Write && a.port == port) values.push_back(a.value);
        return values;
    }
    void ClearLog() { log_.clear(); }

    int16_t GetDovRes(int16_t which, void* resources) override {
        int16_t result = 0;
        if (card_) {
            if (resources != nullptr) std::memcpy(resources, resources_.data(), resources_.size());
            result = 1;
        }
        log_.push_back(PortAccess::Query(which, result));
        return result;
    }
    int16_t InPortByte(int16_t port) override {
        int16_t value = 0;
        if (Failing()) {
            value = 255;
        } else if (!reads_.empty()) {
            value = reads_.front();
            reads_.pop_front();
        } else if (answer_) {
            value = answer_(port);
        }
        log_.push_back(PortAccess::Read(port, value));
        return value;
    }
    int16_t OutPortByte(int16_t port, int16_t value) override {
        log_.push_back(PortAccess::Write(port, value));
        return 0;
    }
    std::string LibraryError() const override { return Failing() ? failure_ : std::string(); }

private:
    bool Failing() const { return !failure_.empty() && log_.size() >= fail_after_; }
    static void PutLittleEndian(Resources& record, std::size_t at, int16_t value) {
        const auto u = static_cast<uint16_t>(value);
        record[at] = static_cast<unsigned char>(u & 0xFF);
        record[at + 1] = static_cast<unsigned char>(u >> 8);
    }
    std::vector<PortAccess> OfKind(PortAccess::Kind kind) const {
        std::vector<PortAccess> out;
        for (const auto& a : log_)
            if (a.kind == kind) out.push_back(a);
        return out;
    }

    bool card_ = false;
    Resources resources_{};
    std::deque<int16_t> reads_;
    std::function<int16_t(int16_t)> answer_;
    std::vector<PortAccess> log_;
    std::size_t fail_after_ = 0;
    std::string failure_;  // empty: the library never fails
};

}  // namespace kelm::testing
