#pragma once

// The fixed texts of every message box of both programs, in one place: the same failure reads the
// same wherever it happens. Code names a message by its MessageId and takes its title and text
// from Message(); the constants below are the Japanese table's texts, each whole (a value that
// varies stands in the text as "{}", so a translation may put it anywhere). The Japanese texts
// are the originals; kEnglish below holds the English twin of each text that is already shown in
// both languages (see common/message_language.h).

#include <string>
#include <string_view>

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
    ResultsPartialMemory,     // a refusal; {}: the blocks recorded ("0〜7")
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

// A message's title and text in the windows' language, Japanese (the command line prints the
// same). A second language is a second table of the same keys.
MessageText Message(MessageId id);

// text with its "{}" replaced by value.
std::string FillIn(std::string_view text, std::string_view value);

}  // namespace kelm

namespace kelm::messages {

inline constexpr const char* kFileReadErrorTitle = "ファイル読込エラー";
inline constexpr const char* kFileWriteErrorTitle = "ファイル書込エラー";

inline constexpr const char* kSettingsFileReadFailed = "設定ファイルの読込に失敗しました。";
inline constexpr const char* kSettingsFileWriteFailed = "設定ファイルの書込に失敗しました。";
inline constexpr const char* kDataFileReadFailed = "データファイルの読込に失敗しました。";
inline constexpr const char* kResultsFileWriteFailed = "結果ファイルの書込に失敗しました。";

inline constexpr const char* kUnknownRateCode =
    "ファイルのサンプルレートのコードがレート表にありません。";
inline constexpr const char* kImageFileWriteFailed = "画像ファイルの書込に失敗しました。";
inline constexpr const char* kMeasurementsFileWriteFailed = "測定値ファイルの書込に失敗しました。";

inline constexpr const char* kNoCard = "PCcardが見あたりません";
inline constexpr const char* kNoCardTitle = "PCカードエラー";
// A port access failed during a card command (the card was pulled, the library refused a port).
inline constexpr const char* kCardFailed = "PCカードとの通信に失敗しました。";

inline constexpr const char* kNoRateChosen = "サンプルレートを選択してください。";
inline constexpr const char* kSettingsErrorTitle = "設定エラー";

inline constexpr const char* kInputErrorTitle = "入力エラー";
inline constexpr const char* kBadFrequency = "周波数を正しく入力してください。";
inline constexpr const char* kBadSampleRate = "サンプリングレートを正しく入力してください。";
inline constexpr const char* kRateNotPicked = "サンプリングレートを一覧から選択してください。";
inline constexpr const char* kBadAmplitude = "波高値は-32767から32767の範囲で入力してください。";

// ファイル → エクスポート. Read failures carry kFileReadErrorTitle, write failures
// kFileWriteErrorTitle.
inline constexpr const char* kExportResultsReadFailed = "結果ファイルの読込に失敗しました。";
inline constexpr const char* kExportShortData =
    "結果ファイルのデータが8192行に足りません。測定結果の保存（SAVE）で作ったファイルを選んでくださ"
    "い。";
inline constexpr const char* kExportNotResultsFile =
    "結果ファイルではありません。[Data]の後に出力・A・Bの3列が8192行あるファイルを選んでください。";
inline constexpr const char* kExportValueOutOfRange =
    "結果ファイルに-32768から32767の範囲外の値があります。";
inline constexpr const char* kExportUnknownRate =
    "結果ファイルのサンプルレートのコードが、どのサンプルレートにも当たりません（{}）";
inline constexpr const char* kExportSameFile =
    "エクスポート先が結果ファイルと同じです。別のファイル名を指定してください。";
inline constexpr const char* kExportWriteFailed =
    "エクスポートファイルの書込に失敗しました。フォルダと書込み権限を確かめてください。";
inline constexpr const char* kExportTitle = "エクスポート";
inline constexpr const char* kAskReplaceExport = "{} は既にあります。置き換えますか？";

// The frequency-response window.
inline constexpr const char* kBadFrequencyRange =
    "周波数範囲を正しく入力してください(下限≦上限、上限はサンプリングレートの半分未満)。";
inline constexpr const char* kTooManyPoints = "点数が周波数範囲内の周波数の数を超えています。";
inline constexpr const char* kBadPeakAmplitude = "振幅は1から32767の範囲で入力してください。";
inline constexpr const char* kBadLoopCount = "ループ回数は2から255の範囲で入力してください。";
inline constexpr const char* kNoStimulusInResults =
    "結果ファイルのチャンネルAに刺激信号がありません。";
inline constexpr const char* kLimitMaskReadFailed = "リミットマスクの読込に失敗しました。";
inline constexpr const char* kBadReferenceResistance = "基準抵抗を正しく入力してください。";

// A results file that is not in steady state: refused by the command line, asked about by the
// window.
inline constexpr const char* kAnalyzeResultsTitle = "結果ファイル解析";
inline constexpr const char* kResultsLoopCountOne =
    "結果ファイルはループ回数1で記録されています。定常状態の記録ではないため、周波数応答が数%"
    "ずれます"
    "。";
inline constexpr const char* kResultsPartialMemory =
    "結果ファイルはメモリの一部（ブロック{}）だけに記録されています。定常状態の記録ではないため、周"
    "波数応答が数%ずれます。";
inline constexpr const char* kAskAnalyzeLoopCountOne =
    "結果ファイルはループ回数1で記録されています。定常状態の記録ではないため、周波数応答が数%"
    "ずれます"
    "。このまま解析しますか？";
inline constexpr const char* kAskAnalyzePartialMemory =
    "結果ファイルはメモリの一部（ブロック{}）だけに記録されています。定常状態の記録ではないため、周"
    "波数応答が数%ずれます。このまま解析しますか？";

// A text and its English twin. Whole sentences only: a language that orders words differently
// must be able to translate every entry without seeing another.
struct Twin {
    const char* japanese;
    const char* english;
};

// Instrument-manual English: the standard terms, short sentences, the same words as the windows.
inline constexpr Twin kEnglish[] = {
    {kFileWriteErrorTitle, "File Write Error"},
    {kResultsFileWriteFailed, "Could not write the results file."},
    {kInputErrorTitle, "Input Error"},
    {kBadFrequency, "Enter a valid frequency."},
    {kBadSampleRate, "Enter a valid sample rate."},
    {kRateNotPicked, "Pick a sample rate from the list."},
    {kBadAmplitude, "Enter an amplitude from -32767 to 32767."},
};

}  // namespace kelm::messages
