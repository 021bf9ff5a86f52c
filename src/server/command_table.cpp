/*
 * Runs each instrument command against the Instrument and the sending client's ClientState.
 * FindCommand picks the first kCommands entry whose header pattern the received nodes spell, and
 * that entry's function gets a Command holding the parameters, the answer string and a failure
 * slot. Setters read and range-check every parameter before touching InstrumentSettings, so a
 * failed setter leaves the settings as they were. Data queries encode samples or CSV text as
 * blocks, in the format and byte order the settings hold. A command that must wait for the running
 * job sets wait instead of answering.
 */
#include "server/command_table.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/recording_average.h"
#include "files/measurement_files.h"
#include "files/number_text.h"
#include "files/response_csv.h"
#include "files/sample_rate_table.h"
#include "files/volts_scale.h"
#include "server/data_folder.h"
#include "server/instrument.h"
#include "server/scpi_block.h"
#include "server/scpi_parameters.h"

namespace kelm::server {
namespace {

// Settings' limits. The settings dialog keeps loops and blocks within 0 to 127; a measurement
// needs at least one loop.
constexpr long kMaxLoops = 127;
constexpr long kMaxBlock = 127;
// Upper limit for every frequency parameter: the stimulus frequency, the sample rate before it is
// looked up, and both Bode ends. The lower limit is 0 in each case.
constexpr double kMaxFrequencyHz = 1e9;
// Bode points may run from 1 up to half the stimulus samples less one.
constexpr long kMaxBodePoints = analysis::kStimulusSamples / 2 - 1;
// Exact size of a [SOURce]:DATA block: kTransferSamples samples of two bytes each. This is the
// 16384 bytes that SetData's failure text names.
constexpr std::size_t kStimulusBytes = kTransferSamples * sizeof(int16_t);

// kFunctionNames and kFunctionKinds are parallel: the name at index i sets and reports the kind at
// index i. Both arrays must change together.
constexpr std::array<std::string_view, 4> kFunctionNames{"SINusoid", "SQUare", "TRIangle", "SWEep"};
constexpr std::array<WaveKind, 4> kFunctionKinds{WaveKind::Sine, WaveKind::Square,
                                                 WaveKind::Triangle, WaveKind::Sweep};
// The order of these names is also the order of the rows in Trace and of the VoltsChannel value
// the index is cast to.
constexpr std::array<std::string_view, 3> kTraceNames{"OUTput", "A", "B"};

InstrumentSettings& Settings(Command& c) { return c.instrument.settings(); }

// Reads the one parameter of a setting; false (the failure set) when it does not fit.
bool One(Command& c) {
    c.failure = ExpectCount(c.parameters, 1);
    return c.failure.ok();
}

// A nullopt result means c.failure already names a wrong parameter count or a bad value. Callers
// therefore store only when a value comes back.
std::optional<double> Number(Command& c, Unit unit, double min, double max) {
    double value = 0;
    if (!One(c) || !(c.failure = ReadNumber(c.parameters[0], unit, min, max, value)).ok())
        return std::nullopt;
    return value;
}

// Example: SENSe:LOOPs 0 fails Whole(c, 1, kMaxLoops), c.failure holds the range error, and
// LoopCount keeps its old value.
std::optional<long> Whole(Command& c, long min, long max) {
    long value = 0;
    if (!One(c) || !(c.failure = ReadWhole(c.parameters[0], min, max, value)).ok())
        return std::nullopt;
    return value;
}

// Matches text against the mnemonics and gives the index of the one matched. Unlike Number and
// Whole it checks no parameter count, so each caller checks the count first.
template <std::size_t N>
std::optional<std::size_t> Choice(Command& c, const std::array<std::string_view, N>& names,
                                  std::string_view text) {
    std::size_t index = 0;
    if (!(c.failure = ReadChoice(text, names, index)).ok()) return std::nullopt;
    return index;
}

// The short form of a mnemonic, as SCPI answers a query: SINusoid gives SIN.
std::string ShortForm(std::string_view name) {
    std::string upper;
    // Only lowercase ASCII letters are dropped; digits and any other characters stay.
    for (char c : name)
        if (!(c >= 'a' && c <= 'z')) upper += c;
    return upper;
}

// Samples as block data in the format and byte order chosen; REAL,32 gives floats: the volts of
// the channel when there is a scale, else the counts. Each value's bytes are put in place by
// shifts, so the host's own byte order never matters.
std::string EncodeSamples(std::span<const int16_t> samples, const InstrumentSettings& settings,
                          const std::optional<VoltsScale>& volts = std::nullopt,
                          VoltsChannel channel = VoltsChannel::Output) {
    const bool real = settings.format == DataFormat::Real32;
    // REAL,32 takes four bytes per value and INTeger,16 takes two, so the block is exactly samples
    // × size bytes.
    const std::size_t size = real ? 4 : 2;
    std::string bytes(samples.size() * size, '\0');
    // The default, little-endian 16-bit counts, is the samples' own memory on such a host.
    if (!real && settings.swapped && std::endian::native == std::endian::little) {
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    }
    char* out = bytes.data();
    for (int16_t sample : samples) {
        // Without a scale the count itself becomes the value, so REAL,32 without a calibration
        // sends counts as floats.
        const double real_value = volts ? volts->Volts(channel, sample) : sample;
        // REAL,32 sends the float's IEEE bits. INTeger,16 sends the count's two's-complement bits,
        // so -1 becomes 0xFFFF.
        const uint32_t value = real ? std::bit_cast<uint32_t>(static_cast<float>(real_value))
                                    : static_cast<uint16_t>(sample);
        for (std::size_t i = 0; i < size; ++i) {
            // NORMal order puts out a value's bytes from the top byte down, SWAPped from the
            // bottom byte up. Example: count 0x1234 gives 12 34 or 34 12, and 1.0f (bits
            // 0x3F800000) gives 3F 80 00 00 or 00 00 80 3F.
            const std::size_t shift = 8 * (settings.swapped ? i : size - 1 - i);
            *out++ = static_cast<char>((value >> shift) & 0xFF);
        }
    }
    return bytes;
}

void AnswerBlock(Command& c, std::string_view bytes) { AppendBlock(c.answer, bytes); }

// IEEE 488.2 common commands.

void Identify(Command& c) { c.answer = c.instrument.Identity(); }
void ResetInstrument(Command& c) { c.instrument.Reset(); }
// Empties the client's error queue and event status, and disarms a pending *OPC.
void ClearStatus(Command& c) {
    c.client.errors.Clear();
    c.client.event_status = 0;
    c.client.opc_armed = false;
}
void SetEventEnable(Command& c) {
    // Only 0 to 255 are accepted, so the cast to uint8_t never truncates.
    if (const auto value = Whole(c, 0, 255)) c.client.event_enable = static_cast<uint8_t>(*value);
}
void EventEnable(Command& c) { c.answer = std::to_string(c.client.event_enable); }
void ReadEventStatus(Command& c) {
    // Read then clear: the answer comes from EventStatus before the client's own event_status is
    // zeroed.
    c.answer = std::to_string(c.instrument.EventStatus(c.client));
    c.client.event_status = 0;
}
void StatusByte(Command& c) {
    // The status byte is built from two bits: 4 when the error queue holds any entry, and 32 when
    // any event bit passes event_enable. Example: one queued error plus an enabled event gives 36;
    // with no errors and event_enable 0 the answer is 0.
    const uint8_t events = c.instrument.EventStatus(c.client) & c.client.event_enable;
    const int error_available = c.client.errors.size() > 0 ? 4 : 0;
    c.answer = std::to_string(error_available | (events != 0 ? 32 : 0));
}
void OperationCompleteQuery(Command& c) {
    // While the instrument is busy, no answer is written and wait is set, so the unit runs again
    // later and answers 1 then.
    if (c.instrument.Busy())
        c.wait = true;
    else
        c.answer.push_back('1');  // not = "1": GCC 12 at -O3 warns wrongly of an overlap
}
void OperationComplete(Command& c) {
    // If the instrument is busy, the completion is armed for later. If idle, bit 0 (value 1) of
    // the client's event status is set at once.
    if (c.instrument.Busy())
        c.client.opc_armed = true;
    else
        c.client.event_status |= 1;
}
// *WAI only waits; it never writes an answer.
void WaitToContinue(Command& c) { c.wait = c.instrument.Busy(); }

// SYSTem.

void NextError(Command& c) { c.answer = FormatScpiError(c.client.errors.Pop()); }
void ErrorCount(Command& c) { c.answer = std::to_string(c.client.errors.size()); }
void ReleaseLock(Command& c) { c.instrument.ReleaseControl(c.client); }
void ScpiVersion(Command& c) { c.answer = "1999.0"; }

// SOURce: the stimulus, made as kelm gen makes it, or 8192 samples sent as a block.

void SetFunction(Command& c) {
    if (!One(c)) return;
    if (const auto index = Choice(c, kFunctionNames, c.parameters[0])) {
        // Choosing a function also sets the source to Function, even after a block was sent with
        // SOURce:DATA.
        Settings(c).stimulus.source = StimulusSource::Function;
        Settings(c).stimulus.kind = kFunctionKinds[*index];
    }
}
void Function(Command& c) {
    const StimulusSettings& stimulus = Settings(c).stimulus;
    // The kind is reported only when the source is Function, in short form: SQUare gives SQU.
    if (stimulus.source == StimulusSource::None) {
        c.answer = "NONE";
    } else if (stimulus.source == StimulusSource::Data) {
        c.answer = "DATA";
    } else {
        for (std::size_t i = 0; i < kFunctionKinds.size(); ++i)
            if (kFunctionKinds[i] == stimulus.kind) c.answer = ShortForm(kFunctionNames[i]);
    }
}
void SetFrequency(Command& c) {
    if (const auto hz = Number(c, Unit::Hertz, 0, kMaxFrequencyHz))
        Settings(c).stimulus.frequency_hz = *hz;
}
void Frequency(Command& c) { c.answer = FormatDerivedValue(Settings(c).stimulus.frequency_hz); }
void SetAmplitude(Command& c) {
    // Rounded as Kelm_gen's box is (halves to even); +-amp must both be samples.
    if (const auto counts = Number(c, Unit::None, -32767, 32767))
        Settings(c).stimulus.amplitude = ToInt16(*counts).value_or(0);
}
void Amplitude(Command& c) { c.answer = std::to_string(Settings(c).stimulus.amplitude); }
void SetData(Command& c) {
    if (!One(c)) return;
    // ReadBlock parses the block parameter; its failure, if any, becomes the command's failure.
    const BlockRead block = ReadBlock(c.parameters[0]);
    if (!(c.failure = block.failure).ok()) return;
    // A block that is too long is TooMuchData, and one that is too short is IllegalParameterValue.
    // Both checks come before any write, so a bad block leaves the stimulus and its source
    // unchanged.
    if (block.bytes.size() > kStimulusBytes) {
        c.failure = {ScpiError::TooMuchData, "more than 8192 samples"};
        return;
    }
    if (block.bytes.size() != kStimulusBytes) {
        c.failure = {ScpiError::IllegalParameterValue,
                     "a block of 8192 16-bit samples (16384 bytes) was expected"};
        return;
    }
    StimulusSettings& stimulus = Settings(c).stimulus;
    const bool swapped = Settings(c).swapped;
    for (std::size_t i = 0; i < kTransferSamples; ++i) {
        // NORMal takes the high byte first and SWAPped the low byte first. Example: bytes 12 34
        // give 0x1234 normally and 0x3412 swapped. Bytes FF FF become -1 through the int16_t cast.
        const auto first = static_cast<uint8_t>(block.bytes[2 * i]);
        const auto second = static_cast<uint8_t>(block.bytes[2 * i + 1]);
        const uint16_t raw = swapped ? (second << 8 | first) : (first << 8 | second);
        stimulus.data[i] = static_cast<int16_t>(raw);
    }
    // The source switches to Data only after every sample is in place.
    stimulus.source = StimulusSource::Data;
}
void Data(Command& c) {
    std::array<int16_t, kTransferSamples> samples{};
    // StimulusSamples either fills the array or sets the failure; on failure no block is sent.
    if (!(c.failure = c.instrument.StimulusSamples(samples)).ok()) return;
    // This copy of the settings forces INTeger,16, so REAL,32 never turns the stimulus into
    // floats. FORMat:BORDer still sets its byte order, the same flag SetData reads with.
    InstrumentSettings int16 = Settings(c);
    int16.format = DataFormat::Int16;  // the stimulus travels as the samples it is, both ways
    AnswerBlock(c, EncodeSamples(samples, int16));
}

// SENSe: the acquisition settings.

void SetRate(Command& c) {
    const auto hz = Number(c, Unit::Hertz, 0, kMaxFrequencyHz);
    if (!hz) return;
    // Only an exact match with an entry's hertz is taken. A value between two rates is refused,
    // not rounded.
    for (const SampleRateEntry& entry : SampleRateTable) {
        if (entry.hertz == *hz) {
            Settings(c).acquisition.SampleRateCode = entry.code;
            return;
        }
    }
    // On a miss, the failure lists every rate in table order, separated by commas.
    std::string rates;
    for (const SampleRateEntry& entry : SampleRateTable)
        rates += (rates.empty() ? "" : ", ") + std::to_string(entry.hertz);
    c.failure = {ScpiError::DataOutOfRange, "the card's rates are " + rates + " Hz"};
}
void Rate(Command& c) {
    // A code that no table entry has is answered as 0.
    const SampleRateEntry* rate = SampleRateByCode(Settings(c).acquisition.SampleRateCode);
    c.answer = std::to_string(rate != nullptr ? rate->hertz : 0);
}
void SetLoops(Command& c) {
    // The range 1 to 127 fits int16_t. A measurement needs at least one loop.
    if (const auto loops = Whole(c, 1, kMaxLoops))
        Settings(c).acquisition.LoopCount = static_cast<int16_t>(*loops);
}
void Loops(Command& c) { c.answer = std::to_string(Settings(c).acquisition.LoopCount); }
void SetBlocks(Command& c) {
    // Both bounds are read before either is stored, so a bad second parameter leaves the first
    // bound unchanged too.
    if (!(c.failure = ExpectCount(c.parameters, 2)).ok()) return;
    long start = 0;
    long end = 0;
    if (!(c.failure = ReadWhole(c.parameters[0], 0, kMaxBlock, start)).ok()) return;
    if (!(c.failure = ReadWhole(c.parameters[1], 0, kMaxBlock, end)).ok()) return;
    Settings(c).acquisition.MemoryBlockStart = static_cast<int16_t>(start);
    Settings(c).acquisition.MemoryBlockEnd = static_cast<int16_t>(end);
}
void SetAverages(Command& c) {
    if (const auto count = Whole(c, 1, analysis::kMaxAverages))
        Settings(c).averages = static_cast<int>(*count);
}
void Averages(Command& c) { c.answer = std::to_string(Settings(c).averages); }
void Blocks(Command& c) {
    const AcquisitionSettings& settings = Settings(c).acquisition;
    c.answer =
        std::to_string(settings.MemoryBlockStart) + "," + std::to_string(settings.MemoryBlockEnd);
}

// Measuring and the data.

// The volts that TRACe:DATA? gives in REAL,32: those of the last measurement's rate (else of
// SENSe:RATE) when it has a calibration; none in INTeger,16 or without one. A calibration that
// cannot be used is an execution error naming its file, never counts in silence.
std::optional<VoltsScale> TraceVolts(Command& c) {
    // INTeger,16 always gives counts, without looking for a calibration.
    if (Settings(c).format != DataFormat::Real32) return std::nullopt;
    const Recording* recording = c.instrument.recording();
    // The recording's own rate comes first. Changing SENSe:RATE after a measurement therefore
    // leaves the volts of the data already recorded as they were.
    const SampleRateEntry* rate =
        SampleRateByCode(recording != nullptr ? recording->settings.SampleRateCode
                                              : Settings(c).acquisition.SampleRateCode);
    if (rate == nullptr) return std::nullopt;
    VoltsScaleRead read = ReadVoltsScale(*rate);
    // A missing calibration is no error and gives counts. A calibration that exists but cannot be
    // used sets an execution error, so callers check c.failure before using the result.
    if (!read.scale && !read.missing)
        c.failure = {ScpiError::ExecutionError,
                     "calibration " + read.path + " cannot be used: " + read.problem};
    return read.scale;
}
void TraceUnit(Command& c) {
    const std::optional<VoltsScale> volts = TraceVolts(c);
    // When the calibration fails, only the failure is reported, never a unit.
    if (c.failure.ok()) c.answer = volts ? "VOLT" : "COUN";
}

void Initiate(Command& c) { c.failure = c.instrument.StartMeasurement(c.client); }
void AbortMeasurement(Command& c) { c.instrument.Abort(); }
void Trace(Command& c) {
    if (!One(c)) return;
    const auto index = Choice(c, kTraceNames, c.parameters[0]);
    if (!index) return;
    const Recording* recording = c.instrument.recording();
    // With no recording the failure is DataStale, and its text tells a running measurement apart
    // from none at all.
    if (recording == nullptr) {
        c.failure = {ScpiError::DataStale,
                     c.instrument.Busy() ? "the measurement is running" : "no measurement"};
        return;
    }
    // The rows are in kTraceNames order. The same index is cast to VoltsChannel, so that enum's
    // values must follow the same OUTput, A, B order.
    const std::vector<int16_t>* rows[] = {&recording->output, &recording->channel_a,
                                          &recording->channel_b};
    const std::optional<VoltsScale> volts = TraceVolts(c);
    if (!c.failure.ok()) return;
    AnswerBlock(
        c, EncodeSamples(*rows[*index], Settings(c), volts, static_cast<VoltsChannel>(*index)));
}
void SetFormat(Command& c) {
    static constexpr std::array<std::string_view, 2> kTypes{"INTeger", "REAL"};
    // Takes one or two parameters: the type, and optionally its width. Any other count reports the
    // error for one expected parameter.
    if (c.parameters.empty() || c.parameters.size() > 2) {
        c.failure = ExpectCount(c.parameters, 1);
        return;
    }
    const auto type = Choice(c, kTypes, c.parameters[0]);
    if (!type) return;
    const long bits = *type == 0 ? 16 : 32;
    if (c.parameters.size() == 2) {
        long given = 0;
        // The width is first read as a whole number from 0 to 64, so a non-number or out-of-range
        // width fails as such. A readable width must then match the type: REAL,32 and INT,16 pass,
        // while INT,32 or REAL,16 give IllegalParameterValue.
        if (!(c.failure = ReadWhole(c.parameters[1], 0, 64, given)).ok()) return;
        if (given != bits) {
            c.failure = {ScpiError::IllegalParameterValue, "INTeger,16 or REAL,32"};
            return;
        }
    }
    // Nothing is stored until the type and the optional width are both accepted.
    Settings(c).format = *type == 0 ? DataFormat::Int16 : DataFormat::Real32;
}
void Format(Command& c) {
    c.answer = Settings(c).format == DataFormat::Int16 ? "INT,16" : "REAL,32";
}
void SetByteOrder(Command& c) {
    static constexpr std::array<std::string_view, 2> kOrders{"NORMal", "SWAPped"};
    if (!One(c)) return;
    // SWAPped (index 1) means low byte first, the sense in which EncodeSamples and SetData read
    // this flag.
    if (const auto order = Choice(c, kOrders, c.parameters[0])) Settings(c).swapped = *order == 1;
}
void ByteOrder(Command& c) { c.answer = Settings(c).swapped ? "SWAP" : "NORM"; }
// MMEMory: files in the server's data folder only (server/data_folder.h).

void StoreResults(Command& c) {
    std::string name;
    // The name is checked before the recording, so a bad name is reported even when no measurement
    // exists. The data folder checks it again when storing.
    if (!One(c) || !(c.failure = ReadString(c.parameters[0], name)).ok()) return;
    if (!(c.failure = DataFolder::CheckName(name)).ok()) return;
    const Recording* recording = c.instrument.recording();
    if (recording == nullptr) {
        c.failure = {ScpiError::DataStale, "no measurement"};
        return;
    }
    // The rows as the session's measured wave holds them, for the results file's writer.
    auto measured = std::make_unique<MeasuredWave>();
    const std::pair<int, const std::vector<int16_t>*> rows[] = {
        {kChannelARow, &recording->channel_a},
        {kChannelBRow, &recording->channel_b},
        {kOutputRow, &recording->output}};
    for (const auto& [row, samples] : rows)
        std::copy(samples->begin(), samples->end(), measured->rows[row].begin());
    // The file gets the recording's own acquisition settings, not the current ones, and the local
    // clock for its head.
    c.failure = c.instrument.data_folder().StoreResults(name, recording->settings, *measured,
                                                        LocalClockNow);
}
void Catalog(Command& c) { c.answer = c.instrument.data_folder().Catalog(); }

// BODE: the frequency response between the output and channel B.

void SetBodeStart(Command& c) {
    if (const auto hz = Number(c, Unit::Hertz, 0, kMaxFrequencyHz)) Settings(c).bode.start_hz = *hz;
}
void BodeStart(Command& c) { c.answer = FormatDerivedValue(Settings(c).bode.start_hz); }
void SetBodeStop(Command& c) {
    if (const auto hz = Number(c, Unit::Hertz, 0, kMaxFrequencyHz)) Settings(c).bode.stop_hz = *hz;
}
void BodeStop(Command& c) { c.answer = FormatDerivedValue(Settings(c).bode.stop_hz); }
void SetBodePoints(Command& c) {
    if (const auto points = Whole(c, 1, kMaxBodePoints))
        Settings(c).bode.points = static_cast<int>(*points);
}
void BodePoints(Command& c) { c.answer = std::to_string(Settings(c).bode.points); }
void SetBodeMode(Command& c) {
    static constexpr std::array<std::string_view, 2> kModes{"SINGle", "STEPped"};
    if (!One(c)) return;
    // Index 0 is SINGle and index 1 is STEPped.
    if (const auto mode = Choice(c, kModes, c.parameters[0]))
        Settings(c).bode.mode =
            *mode == 0 ? analysis::StimulusMode::Single : analysis::StimulusMode::Stepped;
}
void BodeMode(Command& c) {
    c.answer = Settings(c).bode.mode == analysis::StimulusMode::Single ? "SING" : "STEP";
}
void BodeInitiate(Command& c) { c.failure = c.instrument.StartBode(c.client); }
// Shared by the Bode data queries. A null result has already set DataStale, so callers only need
// to check the pointer.
const analysis::FrequencyResponse* Response(Command& c) {
    const analysis::FrequencyResponse* response = c.instrument.response();
    if (response == nullptr)
        c.failure = {ScpiError::DataStale,
                     c.instrument.Busy() ? "the measurement is running" : "no Bode curve"};
    return response;
}
void BodeData(Command& c) {
    // The curve goes out as a block of CSV text, so FORMat and FORMat:BORDer do not affect it.
    if (const analysis::FrequencyResponse* response = Response(c))
        AnswerBlock(c, FormatResponseCsv(response->points));
}
void BodeCorner(Command& c) {
    const analysis::FrequencyResponse* response = Response(c);
    if (response == nullptr) return;
    // A curve with no first-order low-pass fit has no corner, and that is reported as DataStale
    // rather than as an empty answer.
    if (!response->fit) {
        c.failure = {ScpiError::DataStale, "the curve fits no first-order low-pass"};
        return;
    }
    c.answer = FormatDerivedValue(response->fit->corner_hz);
}

using enum Access;

// Table order is search order: FindCommand returns the first entry that matches. In the third
// column, TRACe[:DATA]? is the only query that takes parameters. Settings queries are open to
// anyone; data queries and *OPC?, *OPC and *WAI are for the controller; changes and measurements
// take control.
constexpr std::array<CommandEntry, 51> kCommands{{
    {"*IDN?", Anyone, false, Identify},
    {"*RST", TakesControl, false, ResetInstrument},
    {"*CLS", Anyone, false, ClearStatus},
    {"*ESE", Anyone, true, SetEventEnable},
    {"*ESE?", Anyone, false, EventEnable},
    {"*ESR?", Anyone, false, ReadEventStatus},
    {"*STB?", Anyone, false, StatusByte},
    {"*OPC?", Controller, false, OperationCompleteQuery},
    {"*OPC", Controller, false, OperationComplete},
    {"*WAI", Controller, false, WaitToContinue},
    {"SYSTem:ERRor[:NEXT]?", Anyone, false, NextError},
    {"SYSTem:ERRor:COUNt?", Anyone, false, ErrorCount},
    {"SYSTem:LOCK:RELease", Anyone, false, ReleaseLock},
    {"SYSTem:VERSion?", Anyone, false, ScpiVersion},
    {"[SOURce]:FUNCtion[:SHAPe]", TakesControl, true, SetFunction},
    {"[SOURce]:FUNCtion[:SHAPe]?", Anyone, false, Function},
    {"[SOURce]:FREQuency[:CW]", TakesControl, true, SetFrequency},
    {"[SOURce]:FREQuency[:CW]?", Anyone, false, Frequency},
    {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude", TakesControl, true, SetAmplitude},
    {"[SOURce]:VOLTage[:LEVel][:IMMediate]:AMPLitude?", Anyone, false, Amplitude},
    {"[SOURce]:DATA", TakesControl, true, SetData},
    {"[SOURce]:DATA?", Anyone, false, Data},
    {"[SENSe]:RATE", TakesControl, true, SetRate},
    {"[SENSe]:RATE?", Anyone, false, Rate},
    {"[SENSe]:LOOPs", TakesControl, true, SetLoops},
    {"[SENSe]:LOOPs?", Anyone, false, Loops},
    {"[SENSe]:BLOCks", TakesControl, true, SetBlocks},
    {"[SENSe]:BLOCks?", Anyone, false, Blocks},
    {"[SENSe]:AVERage:COUNt", TakesControl, true, SetAverages},
    {"[SENSe]:AVERage:COUNt?", Anyone, false, Averages},
    {"INITiate[:IMMediate]", TakesControl, false, Initiate},
    {"ABORt", TakesControl, false, AbortMeasurement},
    {"TRACe[:DATA]?", Controller, true, Trace},
    {"TRACe:UNIT?", Anyone, false, TraceUnit},
    {"FORMat[:DATA]", TakesControl, true, SetFormat},
    {"FORMat[:DATA]?", Anyone, false, Format},
    {"FORMat:BORDer", TakesControl, true, SetByteOrder},
    {"FORMat:BORDer?", Anyone, false, ByteOrder},
    {"MMEMory:STORe:RESults", TakesControl, true, StoreResults},
    {"MMEMory:CATalog?", Anyone, false, Catalog},
    {"BODE:FREQuency:STARt", TakesControl, true, SetBodeStart},
    {"BODE:FREQuency:STARt?", Anyone, false, BodeStart},
    {"BODE:FREQuency:STOP", TakesControl, true, SetBodeStop},
    {"BODE:FREQuency:STOP?", Anyone, false, BodeStop},
    {"BODE:POINts", TakesControl, true, SetBodePoints},
    {"BODE:POINts?", Anyone, false, BodePoints},
    {"BODE:MODE", TakesControl, true, SetBodeMode},
    {"BODE:MODE?", Anyone, false, BodeMode},
    {"BODE:INITiate[:IMMediate]", TakesControl, false, BodeInitiate},
    {"BODE:DATA?", Controller, false, BodeData},
    {"BODE:CORNer?", Controller, false, BodeCorner},
}};

}  // namespace

std::span<const CommandEntry> CommandTable() { return kCommands; }

const CommandEntry* FindCommand(const HeaderNodes& header, std::span<const std::string> nodes) {
    // The patterns taken apart once; every command is matched against them.
    static const std::vector<HeaderPattern> patterns = [] {
        std::vector<HeaderPattern> taken;
        for (const CommandEntry& entry : kCommands) taken.emplace_back(entry.header);
        return taken;
    }();
    for (std::size_t i = 0; i < kCommands.size(); ++i) {
        // The common flag must agree and the query flag goes to Matches, so headers such as *ESE
        // and *ESE? find different entries.
        if (patterns[i].common() == header.common && patterns[i].Matches(nodes, header.query))
            return &kCommands[i];
    }
    // nullptr means no pattern of that kind spells the nodes.
    return nullptr;
}

}  // namespace kelm::server
