#include "server/measurement_step.h"

#include <algorithm>

#include "card/card_protocol.h"
#include "files/sample_rate_table.h"

namespace kelm::server {

// GO and STOP write the same command, which toggles the card: STOP only a card that runs, so that
// a card that ended its recording by itself is not started again.
SessionResult StopCardIfRunning(MeasurementSession& session) {
    int16_t control = 0;
    if (session.card().ReadRegister(card::ControlRegister, control) == CardStatus::Done &&
        control == 1)
        return session.Stop();
    return {};
}

MeasurementOutcome MeasureOnce(MeasurementSession& session, const MeasurementRequest& request,
                               const RecordingWait& wait) {
    MeasurementOutcome outcome;
    const SampleRateEntry* rate = SampleRateByCode(request.settings.SampleRateCode);
    if (rate == nullptr) {
        outcome.session.reason = "the rate code is no rate of the card";
        return outcome;
    }
    if (!session.card().detected()) {
        if (outcome.session = session.DetectCard(); !outcome.session.ok()) return outcome;
    }
    session.records().settings = request.settings;
    if (outcome.session = StopCardIfRunning(session); !outcome.session.ok()) return outcome;
    if (outcome.session = session.Load(request.stimulus, request.settings.SampleRateCode);
        !outcome.session.ok())
        return outcome;
    if (outcome.session = session.Go(); !outcome.session.ok()) return outcome;
    const int loops = std::max<int>(request.settings.LoopCount, 1);
    const bool recorded = !wait || wait(RecordingSeconds(static_cast<int16_t>(loops), rate->hertz));
    // The card is stopped on every way out from here, a cancel included.
    if (outcome.session = StopCardIfRunning(session); !outcome.session.ok()) return outcome;
    if (!recorded) {
        outcome.kind = MeasurementOutcome::Cancelled;
        return outcome;
    }
    if (outcome.session = session.Upload(); !outcome.session.ok()) return outcome;
    outcome.kind = MeasurementOutcome::Done;
    return outcome;
}

}  // namespace kelm::server
