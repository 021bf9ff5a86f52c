/*
 * Carries out each SCPI program unit a client sends against the one shared card and its settings.
 * Execute resolves the header against the client's path, checks who may control the card, runs the
 * command table entry, and then either appends its answer or queues its failure. INITiate and
 * BODE:INITiate copy the current settings into a Job, and StartJob runs it on a worker thread.
 * That thread fills only its own Job and the session, sets ended and calls job_ended. The owner
 * then calls CollectJob, which joins, keeps the recording or curve, and reports any failure to the
 * client that started the job. Abort cancels, joins and discards.
 */
#include "server/instrument.h"

#include <algorithm>
#include <utility>

#include "files/number_text.h"
#include "files/sample_rate_table.h"
#include "server/command_table.h"
#include "session/frequency_response_run.h"

namespace kelm::server {
namespace {

// Bit 0 of the standard event status register. EventStatus sets it once an armed *OPC finds no
// job.
constexpr uint8_t kOperationCompleteBit = 1;

// Used before a Bode run starts (StartBode) and after one ends with a stimulus problem
// (CollectJob). None gives an empty reason.
const char* StimulusProblemReason(analysis::StimulusProblem problem) {
    switch (problem) {
        case analysis::StimulusProblem::SampleRate:
            return "the rate is no rate of the card";
        case analysis::StimulusProblem::Range:
            return "no frequency of the record lies between BODE:FREQuency:STARt and STOP below "
                   "half the rate";
        case analysis::StimulusProblem::Points:
            return "BODE:POINts is more than the record's frequencies between STARt and STOP";
        case analysis::StimulusProblem::Amplitude:
            return "a Bode curve needs SOURce:VOLTage:AMPLitude from 1 to 32767";
        case analysis::StimulusProblem::None:
            break;
    }
    return "";
}

// The reason after "Execution error;": no card, or the card gone with the port library's word.
std::string SessionReason(const SessionResult& result) {
    // With path "card0" and reason "no reply", the result is "card0: no reply". For CardFailed it
    // is "the card failed: card0: no reply". Any other error with neither path nor reason gives
    // "the measurement failed".
    if (result.error == SessionError::NoCard) return "no card";
    std::string reason = result.reason;
    if (!result.path.empty()) reason = result.path + ": " + reason;
    if (result.error == SessionError::CardFailed)
        return "the card failed" + (reason.empty() ? std::string() : ": " + reason);
    return reason.empty() ? "the measurement failed" : reason;
}

}  // namespace

// Owns its own copy of the settings, so commands that change settings_ while it runs do not reach
// it. Abort sets cancel, and the measuring code polls it. ended tells CollectJob that the join
// will not wait for a recording.
struct Instrument::Job {
    enum Kind { Measurement, Bode };
    Kind kind = Measurement;
    ClientState* client = nullptr;  // the client that started it; null once it has gone
    std::atomic<bool> cancel{false};
    std::atomic<bool> ended{false};
    std::thread thread;
    AcquisitionSettings settings;  // what GO sends
    int averages = 1;
    std::vector<int16_t> stimulus;
    FrequencyResponseRequest bode;
    // Filled by the worker; read only after the join.
    MeasurementResult measured;
    FrequencyResponseRun run;
};

// Reset sets the same acquisition settings, so a fresh instrument and one after *RST start alike.
Instrument::Instrument(card::PortIo& io, bool simulated, Log log, std::function<void()> job_ended)
    : session_(io), simulated_(simulated), log_(std::move(log)), job_ended_(std::move(job_ended)) {
    settings_.acquisition = kFirstSettings;
}

// Joins any worker before session_ and the other members it uses are destroyed. Destroying a
// std::thread that can still be joined would call std::terminate.
Instrument::~Instrument() { Abort(); }

bool Instrument::DetectCard() { return session_.DetectCard().ok(); }

UnitOutcome Instrument::Execute(ClientState& client, const ProgramUnit& unit, std::string& reply) {
    if (!unit.failure.ok()) {
        Report(client, unit.failure);
        return UnitOutcome::Done;
    }
    // An empty node list means the parser could not read the header, so no lookup is tried.
    const HeaderNodes header = ReadHeader(unit.header);
    if (header.nodes.empty()) {
        Report(client, {ScpiError::SyntaxError, "malformed header " + unit.header});
        return UnitOutcome::Done;
    }
    // A header without a leading colon continues the previous command's path first
    // (SOUR:FREQ 1000;VOLT:AMPL 500), then stands on its own.
    std::vector<std::string> nodes;
    const CommandEntry* entry = nullptr;
    if (!header.common && !header.absolute && !client.path.empty()) {
        nodes = client.path;
        nodes.insert(nodes.end(), header.nodes.begin(), header.nodes.end());
        entry = FindCommand(header, nodes);
    }
    // If the continued path matches nothing, the header is tried on its own. An unknown
    // continuation therefore falls back rather than failing.
    if (entry == nullptr) {
        nodes = header.nodes;
        entry = FindCommand(header, nodes);
    }
    if (entry == nullptr) {
        Report(client, {ScpiError::UndefinedHeader, unit.header});
        return UnitOutcome::Done;
    }
    // Keeps every node except the last one that matched, so that SOUR:VOLT:AMPL leaves {SOUR,
    // VOLT} for the next relative header. Common commands such as *RST leave the path as it was.
    if (!header.common) client.path.assign(nodes.begin(), nodes.end() - 1);

    // The || chain short-circuits, so TakeControl runs only for TakesControl entries. That call
    // claims the card when nobody holds it and fails while another client does.
    const bool allowed =
        entry->access == Access::Anyone ||
        (entry->access == Access::Controller && (controller_ == 0 || controller_ == client.id)) ||
        (entry->access == Access::TakesControl && TakeControl(client));
    if (!allowed) {
        Report(client, {ScpiError::ExecutionError, "in use by another client"});
        return UnitOutcome::Done;
    }
    if (!entry->parameters && !unit.parameters.empty()) {
        Report(client, {ScpiError::ParameterNotAllowed, unit.header});
        return UnitOutcome::Done;
    }
    std::string answer;
    Command command{*this, client, unit.parameters, answer, {}, false};
    entry->run(command);
    // Returns before anything is reported or appended. The caller runs the unit again later, and
    // any answer it wrote is dropped.
    if (command.wait) return UnitOutcome::Wait;
    if (!command.failure.ok()) {
        Report(client, std::move(command.failure));
    } else if (!answer.empty()) {
        // Several queries in one message give one reply line, with their answers joined by
        // semicolons.
        if (!reply.empty()) reply += ';';
        reply += answer;
    }
    return UnitOutcome::Done;
}

// The failure is always queued, while logging is rate-limited. When a line is let through, it also
// counts the errors that were suppressed since the last logged one.
void Instrument::Report(ClientState& client, ScpiFailure failure) {
    if (failure.ok()) return;
    client.event_status |= EventStatusBitFor(failure.error);
    if (log_ && client.error_lines.Take(std::chrono::steady_clock::now())) {
        const std::uint64_t unlogged = client.error_lines.TakeSuppressed();
        log_("client " + std::to_string(client.id) + ": " + FormatScpiError(failure) +
             (unlogged > 0 ? " (" + std::to_string(unlogged) + " errors before it not logged)"
                           : ""));
    }
    client.errors.Push(std::move(failure));
}

// The first client to claim the card keeps it until ReleaseControl. The call returns true only for
// that holder.
bool Instrument::TakeControl(ClientState& client) {
    if (controller_ == 0) {
        controller_ = client.id;
        if (log_) log_("client " + std::to_string(client.id) + " controls the card");
    }
    return controller_ == client.id;
}

void Instrument::ReleaseControl(ClientState& client) {
    if (controller_ != client.id) return;
    controller_ = 0;
    if (log_) log_("client " + std::to_string(client.id) + " released the card");
}

// Only the job this client started is aborted; a job of another client keeps running.
void Instrument::Disconnected(ClientState& client) {
    if (job_ && job_->client == &client) {
        Abort();
        if (log_)
            log_("client " + std::to_string(client.id) +
                 " left during a measurement: the card was stopped");
    }
    ReleaseControl(client);
}

// Busy stays true until CollectJob clears job_, so the OPC bit appears only after the job is
// collected, not merely when the worker ends. The register is not cleared here.
uint8_t Instrument::EventStatus(ClientState& client) const {
    if (client.opc_armed && !Busy()) {
        client.event_status |= kOperationCompleteBit;
        client.opc_armed = false;
    }
    return client.event_status;
}

// KELM_VERSION is joined to the "," literal at compile time, so it must be a string literal.
std::string Instrument::Identity() const {
    return std::string("Kelm,Waveform Memory Card,") + (simulated_ ? "simulated" : "hardware") +
           "," KELM_VERSION;
}

// Aborts first so that no worker writes results after the reset. It also drops the last recording
// and Bode curve, while control and the error queues stay as they were.
void Instrument::Reset() {
    Abort();
    settings_ = InstrumentSettings{};
    settings_.acquisition = kFirstSettings;
    recording_.reset();
    response_.reset();
}

// A Function stimulus is synthesized at the rate's frequency, and only the first kTransferSamples
// samples are kept. A rate text of "10.24" gives 10240 Hz. Unlike StartBode, this path uses the
// rate's text rather than its hertz field.
ScpiFailure Instrument::StimulusSamples(std::array<int16_t, kTransferSamples>& samples) const {
    const StimulusSettings& stimulus = settings_.stimulus;
    if (stimulus.source == StimulusSource::Data) {
        samples = stimulus.data;
        return {};
    }
    if (stimulus.source == StimulusSource::None)
        return {ScpiError::SettingsConflict, "no stimulus: give SOURce:FUNCtion or SOURce:DATA"};
    const SampleRateEntry* rate = SampleRateByCode(settings_.acquisition.SampleRateCode);
    if (rate == nullptr) return {ScpiError::SettingsConflict, "no rate"};
    // As kelm gen and Kelm_gen compute it: the rate list's text, in kHz, times 1000.
    const double rate_hz = ParseNumber(rate->text) * 1000;
    if (CheckSynthesisInputs(stimulus.kind, stimulus.frequency_hz, rate_hz, stimulus.amplitude) !=
        InputProblem::None)
        return {ScpiError::SettingsConflict, "the frequency does not fit the rate"};
    auto wave = std::make_unique<WaveBuffer>();
    SynthesizeWave(stimulus.kind, stimulus.frequency_hz, rate_hz, stimulus.amplitude, *wave);
    std::copy_n(wave->begin(), kTransferSamples, samples.begin());
    return {};
}

// If the stimulus cannot be made, the job is dropped and the previous recording stays readable.
// Once the stimulus is made, the old recording is dropped even if StartJob then finds no card.
ScpiFailure Instrument::StartMeasurement(ClientState& client) {
    if (Busy()) return {ScpiError::InitIgnored, "a measurement is running"};
    auto job = std::make_unique<Job>();
    job->kind = Job::Measurement;
    job->settings = settings_.acquisition;
    job->averages = settings_.averages;
    std::array<int16_t, kTransferSamples> samples{};
    if (ScpiFailure made = StimulusSamples(samples); !made.ok()) return made;
    job->stimulus.assign(samples.begin(), samples.end());
    recording_.reset();
    return StartJob(client, std::move(job));
}

ScpiFailure Instrument::StartBode(ClientState& client) {
    if (Busy()) return {ScpiError::InitIgnored, "a measurement is running"};
    auto job = std::make_unique<Job>();
    job->kind = Job::Bode;
    FrequencyResponseRequest& request = job->bode;
    request.rate_code = settings_.acquisition.SampleRateCode;
    // A LoopCount of 0 or 1 becomes 2 for a Bode run.
    request.loop_count = std::max<int16_t>(settings_.acquisition.LoopCount, 2);
    request.averages = settings_.averages;
    request.stimulus.lower_hz = settings_.bode.start_hz;
    request.stimulus.upper_hz = settings_.bode.stop_hz;
    request.stimulus.points = settings_.bode.points;
    request.stimulus.amplitude = settings_.stimulus.amplitude;
    request.stimulus.mode = settings_.bode.mode;
    const SampleRateEntry* rate = SampleRateByCode(request.rate_code);
    // An unknown rate code leaves the rate at 0 Hz for the check below.
    request.stimulus.sample_rate_hz = rate != nullptr ? rate->hertz : 0.0;
    if (const analysis::StimulusProblem problem = analysis::CheckStimulusRequest(request.stimulus);
        problem != analysis::StimulusProblem::None)
        return {ScpiError::SettingsConflict, StimulusProblemReason(problem)};
    response_.reset();
    return StartJob(client, std::move(job));
}

// Returns "no card" without touching job_ when detection fails, so Busy stays false.
ScpiFailure Instrument::StartJob(ClientState& client, std::unique_ptr<Job> job) {
    // The card is looked for again when none was found or it failed: it may have been plugged in
    // since.
    if (!session_.card().detected() || card_failed_) {
        if (!session_.DetectCard().ok()) return {ScpiError::ExecutionError, "no card"};
        if (card_failed_ && log_) log_("card found again");
        card_failed_ = false;
    }
    job->client = &client;
    job_ = std::move(job);
    // The lambda captures a raw pointer to the Job. It stays valid because job_ owns the Job and
    // both CollectJob and Abort join the thread before freeing it.
    Job* running = job_.get();
    running->thread = std::thread([this, running] {
        if (running->kind == Job::Measurement) {
            running->measured = MeasureAveraged(
                session_, Stimulus::Samples(running->stimulus, running->settings.SampleRateCode),
                running->settings, running->averages, &running->cancel);
        } else {
            running->run = MeasureFrequencyResponse(
                session_, running->bode, SleepingWait(&running->cancel),
                [running](int, int) { return !running->cancel; }, &running->cancel);
        }
        // Set before job_ended_ is called, so a CollectJob prompted by that call sees the job as
        // ended.
        running->ended = true;
        if (job_ended_) job_ended_();
    });
    if (log_)
        log_("client " + std::to_string(client.id) + " started " +
             (running->kind == Job::Measurement ? "a measurement" : "a Bode curve"));
    return {};
}

// join does not wait for the recording, though it may wait for the worker to finish its job_ended_
// call.
void Instrument::CollectJob() {
    if (!job_ || !job_->ended) return;
    job_->thread.join();
    const std::unique_ptr<Job> job = std::move(job_);
    const SessionError error =
        job->kind == Job::Measurement ? job->measured.session.error : job->run.session.error;
    // Set from every collected job, so a successful job clears an earlier failure.
    card_failed_ = error == SessionError::CardFailed;
    ScpiFailure failure;
    if (job->kind == Job::Measurement) {
        // A cancelled measurement leaves no recording and reports no error, because
        // StartMeasurement already dropped the old recording.
        if (job->measured.ok())
            recording_ = std::make_unique<Recording>(std::move(job->measured.recording));
        else if (job->measured.session.error != SessionError::Cancelled)
            failure = {ScpiError::ExecutionError, SessionReason(job->measured.session)};
    } else if (job->run.error == RunError::None) {
        response_ = std::move(job->run.response);
    } else if (job->run.error == RunError::Session) {
        failure = {ScpiError::ExecutionError, SessionReason(job->run.session)};
    } else if (job->run.error != RunError::Cancelled) {
        failure = {ScpiError::SettingsConflict, StimulusProblemReason(job->run.stimulus_problem)};
    }
    if (log_)
        log_(failure.ok() ? "the measurement ended"
             : card_failed_
                 ? "the measurement failed: the card failed; the next job looks for it again"
                 : "the measurement failed");
    // Report ignores a failure that is ok, so a successful job queues nothing.
    if (job->client != nullptr) Report(*job->client, std::move(failure));
}

// Blocks until the worker returns, which it does only once the measuring code notices cancel.
// Nothing is reported to the client, and the message is logged even for a job that had already
// ended.
void Instrument::Abort() {
    if (!job_) return;
    job_->cancel = true;
    job_->thread.join();
    job_.reset();  // whatever it measured is not kept
    if (log_) log_("the measurement was aborted; the card is stopped");
}

// StopIfRunning is called only when a card was detected; with none, only the job is aborted.
void Instrument::Shutdown() {
    Abort();
    if (session_.card().detected()) session_.StopIfRunning();
}

}  // namespace kelm::server
