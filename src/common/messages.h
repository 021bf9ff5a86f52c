#pragma once

// The fixed texts of every message box of the programs and of the command line's failures, in
// one place and in both languages: the same failure reads the same wherever it happens. Code
// names a message by its MessageId and takes its title and text from Message(). Each text is
// whole: a value that varies stands in it as "{}", so that a translation may put it anywhere.
// Japanese is the original; English is its translation, entry by entry.

#include <string>
#include <string_view>

#include "common/language.h"

namespace kelm {

// Every message a user can be shown, by key.
enum class MessageId {
    NoCard,
    CardFailed,
    SettingsFileRead,
    SettingsFileWrite,
    DataFileRead,
    ResultsFileWrite,
    UnknownRateCode,
    ImageFileWrite,
    MeasurementsFileWrite,
    NoRateChosen,
    BadFrequency,
    BadSampleRate,
    RateNotPicked,
    BadAmplitude,
    ExportResultsRead,
    ExportShortData,
    ExportNotResultsFile,
    ExportValueOutOfRange,
    ExportUnknownRate,  // {}: the code the file holds
    ExportSameFile,
    ExportWrite,
    AskReplaceExport,  // a question; {}: the file that is there already
    BadFrequencyRange,
    TooManyPoints,
    BadPeakAmplitude,
    BadLoopCount,
    NoStimulusInResults,
    ResultsLoopCountOne,      // a refusal: the recording is one pass
    ResultsPartialMemory,     // a refusal; {}: the blocks recorded (BlockRange)
    AskAnalyzeLoopCountOne,   // the same as a question, answered yes or no
    AskAnalyzePartialMemory,  // {}: as ResultsPartialMemory
    LimitMaskRead,
    BadReferenceResistance,
};
// One more than the last key: a new key goes before this line's and is counted here.
inline constexpr int kMessageIdCount = static_cast<int>(MessageId::BadReferenceResistance) + 1;

struct MessageText {
    const char* title;
    const char* text;
};

// A message's title and text in the given language.
MessageText Message(MessageId id, Language language);

// The same in the language this process's environment asks for (common/language.h): the
// windows show it, and the command line prints it on standard error.
inline MessageText Message(MessageId id) { return Message(id, ProcessLanguage()); }

// text with its "{}" replaced by value.
std::string FillIn(std::string_view text, std::string_view value);

// Memory blocks first to last as a message's value: "0〜7" in Japanese, "0-7" in English.
std::string BlockRange(int first, int last, Language language);

}  // namespace kelm
