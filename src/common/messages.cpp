#include "common/messages.h"

namespace kelm {

namespace {

using namespace messages;

struct Entry {
    MessageId id;
    MessageText text;
};

// Japanese: the windows' language. Every MessageId has exactly one entry (a test checks).
constexpr Entry kJapanese[] = {
    {MessageId::NoCard, {kNoCardTitle, kNoCard}},
    {MessageId::CardFailed, {kNoCardTitle, kCardFailed}},
    {MessageId::SettingsFileRead, {kFileReadErrorTitle, kSettingsFileReadFailed}},
    {MessageId::SettingsFileWrite, {kFileWriteErrorTitle, kSettingsFileWriteFailed}},
    {MessageId::DataFileRead, {kFileReadErrorTitle, kDataFileReadFailed}},
    {MessageId::ResultsFileWrite, {kFileWriteErrorTitle, kResultsFileWriteFailed}},
    {MessageId::UnknownRateCode, {kFileReadErrorTitle, kUnknownRateCode}},
    {MessageId::ImageFileWrite, {kFileWriteErrorTitle, kImageFileWriteFailed}},
    {MessageId::MeasurementsFileWrite, {kFileWriteErrorTitle, kMeasurementsFileWriteFailed}},
    {MessageId::NoRateChosen, {kSettingsErrorTitle, kNoRateChosen}},
    {MessageId::BadFrequency, {kInputErrorTitle, kBadFrequency}},
    {MessageId::BadSampleRate, {kInputErrorTitle, kBadSampleRate}},
    {MessageId::RateNotPicked, {kInputErrorTitle, kRateNotPicked}},
    {MessageId::BadAmplitude, {kInputErrorTitle, kBadAmplitude}},
    {MessageId::ExportResultsRead, {kFileReadErrorTitle, kExportResultsReadFailed}},
    {MessageId::ExportShortData, {kFileReadErrorTitle, kExportShortData}},
    {MessageId::ExportNotResultsFile, {kFileReadErrorTitle, kExportNotResultsFile}},
    {MessageId::ExportValueOutOfRange, {kFileReadErrorTitle, kExportValueOutOfRange}},
    {MessageId::ExportUnknownRate, {kFileReadErrorTitle, kExportUnknownRate}},
    {MessageId::ExportSameFile, {kFileWriteErrorTitle, kExportSameFile}},
    {MessageId::ExportWrite, {kFileWriteErrorTitle, kExportWriteFailed}},
    {MessageId::AskReplaceExport, {kExportTitle, kAskReplaceExport}},
    {MessageId::BadFrequencyRange, {kInputErrorTitle, kBadFrequencyRange}},
    {MessageId::TooManyPoints, {kInputErrorTitle, kTooManyPoints}},
    {MessageId::BadPeakAmplitude, {kInputErrorTitle, kBadPeakAmplitude}},
    {MessageId::BadLoopCount, {kInputErrorTitle, kBadLoopCount}},
    {MessageId::NoStimulusInResults, {kFileReadErrorTitle, kNoStimulusInResults}},
    {MessageId::ResultsLoopCountOne, {kFileReadErrorTitle, kResultsLoopCountOne}},
    {MessageId::ResultsPartialMemory, {kFileReadErrorTitle, kResultsPartialMemory}},
    {MessageId::AskAnalyzeLoopCountOne, {kAnalyzeResultsTitle, kAskAnalyzeLoopCountOne}},
    {MessageId::AskAnalyzePartialMemory, {kAnalyzeResultsTitle, kAskAnalyzePartialMemory}},
    {MessageId::LimitMaskRead, {kFileReadErrorTitle, kLimitMaskReadFailed}},
    {MessageId::BadReferenceResistance, {kInputErrorTitle, kBadReferenceResistance}},
};

}  // namespace

MessageText Message(MessageId id) {
    for (const Entry& entry : kJapanese) {
        if (entry.id == id) return entry.text;
    }
    return {"", ""};
}

std::string FillIn(std::string_view text, std::string_view value) {
    std::string filled(text);
    const std::size_t at = filled.find("{}");
    if (at != std::string::npos) filled.replace(at, 2, value);
    return filled;
}

}  // namespace kelm
