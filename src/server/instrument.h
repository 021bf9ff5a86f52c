#pragma once

// The card as a SCPI instrument, whatever carries the bytes: the settings a client sets, the
// stimulus, the last measurement's traces and Bode curve, which client controls the card, and the
// one measurement that may run at a time on a worker thread, so that the thread that answers the
// clients never waits for a recording. Each client keeps its own error queue and status
// registers (ClientState). Every command is one entry of the command table (command_table.h).
//
// Threads: everything here runs on the caller's thread except a running job, which alone touches
// the session until the caller, told by job_ended, calls CollectJob.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "analysis/frequency_response.h"
#include "analysis/stimulus.h"
#include "analysis/waveform_synthesis.h"
#include "common/acquisition_settings.h"
#include "common/sample_buffers.h"
#include "server/data_folder.h"
#include "server/scpi_error.h"
#include "server/scpi_parser.h"
#include "server/server_log.h"
#include "session/measurement.h"
#include "session/measurement_session.h"

namespace kelm::card {
class PortIo;
}

namespace kelm::server {

// What one connection holds of the instrument's state.
struct ClientState {
    int id = 0;
    ErrorQueue errors;
    uint8_t event_status = 0;       // the standard event status register (*ESR?)
    uint8_t event_enable = 0;       // *ESE
    bool opc_armed = false;         // *OPC during a measurement: the OPC bit is set when it ends
    std::vector<std::string> path;  // the last command's header path within the message
    LineAllowance error_lines;      // how many of its errors the log takes
};

enum class StimulusSource { None, Function, Data };
enum class DataFormat { Int16, Real32 };

struct StimulusSettings {
    StimulusSource source = StimulusSource::None;
    WaveKind kind = WaveKind::Sine;
    double frequency_hz = 100;  // kelm gen's defaults
    int16_t amplitude = 20000;
    std::array<int16_t, kTransferSamples> data{};  // SOURce:DATA's samples
};

struct BodeSettings {
    double start_hz = 20;
    double stop_hz = 4000;
    int points = 40;
    analysis::StimulusMode mode = analysis::StimulusMode::Single;
};

// Everything *RST sets.
struct InstrumentSettings {
    AcquisitionSettings acquisition;
    StimulusSettings stimulus;
    DataFormat format = DataFormat::Int16;
    bool swapped = true;  // little-endian blocks
    BodeSettings bode;
    // SENSe:AVERage:COUNt: recordings per measurement, 1 to analysis::kMaxAverages, for
    // INITiate (their sample-by-sample mean) and BODE:INITiate (each point's vector average).
    int averages = 1;
};

// *RST's acquisition settings: those of the first settings file the run command puts in place
// (10.24 kHz, one loop, blocks 0 to 7, both channels on).
AcquisitionSettings ResetAcquisitionSettings();

enum class UnitOutcome {
    Done,
    Wait,  // not run: run it again once no job is running (*OPC?, *WAI)
};

class Instrument {
public:
    using Log = std::function<void(const std::string& line)>;

    // Borrows io. simulated: the port library is the simulated card (*IDN?). job_ended is called
    // on the worker thread when a job has ended; the owner then calls CollectJob on its own.
    Instrument(card::PortIo& io, bool simulated, Log log, std::function<void()> job_ended);
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;
    ~Instrument();

    // Looks for the card; false with the reason logged when there is none (measuring tries
    // again).
    bool DetectCard();

    // Runs one unit of a client's program message, appending a query's answer to reply (after a
    // semicolon when reply already holds one).
    UnitOutcome Execute(ClientState& client, const ProgramUnit& unit, std::string& reply);

    // Puts a failure in the client's queue, sets its status bit and logs it (as many as the
    // client's LineAllowance lets through).
    void Report(ClientState& client, ScpiFailure failure);

    // The client is gone: control is free again, and its running job is cancelled (card stopped,
    // nothing kept).
    void Disconnected(ClientState& client);

    bool Busy() const { return job_ != nullptr; }
    // Takes a job that has ended; does nothing while it runs.
    void CollectJob();
    // Cancels a running job and waits for it; the card is stopped.
    void Abort();
    // Abort, then the card stopped if it runs: before the process ends.
    void Shutdown();

    // For the command table.
    InstrumentSettings& settings() { return settings_; }
    void Reset();
    ScpiFailure StartMeasurement(ClientState& client);
    ScpiFailure StartBode(ClientState& client);
    // The last measurement's rows and settings; null before one ended.
    const Recording* recording() const { return recording_.get(); }
    const analysis::FrequencyResponse* response() const {
        return response_ ? &*response_ : nullptr;
    }
    // The 8192 samples the stimulus settings make now; empty when there is none (with why).
    ScpiFailure StimulusSamples(std::array<int16_t, kTransferSamples>& samples) const;
    std::string Identity() const;
    // Where MMEMory stores; closed (every MMEMory command fails) until its owner opens it.
    DataFolder& data_folder() { return data_folder_; }
    void ReleaseControl(ClientState& client);
    // The id of the client in control; 0 when none.
    int controller() const { return controller_; }
    // The event status register as *ESR? reads it (the OPC bit set once an armed *OPC is done).
    uint8_t EventStatus(ClientState& client) const;

private:
    struct Job;
    bool TakeControl(ClientState& client);
    ScpiFailure StartJob(ClientState& client, std::unique_ptr<Job> job);

    MeasurementSession session_;
    bool simulated_;
    Log log_;
    std::function<void()> job_ended_;
    InstrumentSettings settings_;
    int controller_ = 0;  // the client id in control; 0 when none
    // The last job ended with the card failing (pulled): the next job looks for it again, since
    // the port library may have to open it anew.
    bool card_failed_ = false;
    std::unique_ptr<Job> job_;
    std::unique_ptr<Recording> recording_;
    std::optional<analysis::FrequencyResponse> response_;
    DataFolder data_folder_;
};

}  // namespace kelm::server
