/*
 * Holds every message box text as two constant tables: shared titles, and messages that each name
 * a title and carry both languages. Entries are found by a linear search on every call. Message()
 * turns a MessageId into its title and text in one language. FillIn and BlockRange build the
 * string that stands for a text's "{}".
 */
#include "common/messages.h"

namespace kelm {

namespace {

// The titles of the message boxes: several messages share each.
enum class Title { FileRead, FileWrite, Card, Settings, Input, AnalyzeResults, Export };

// One title in both languages, keyed by its Title. The table below holds one entry per enumerator.
struct TitleEntry {
    Title title;
    const char* japanese;
    const char* english;
};

// TitleText searches this table in order, so the order of its entries carries no meaning. A Title
// left out of it would show an empty title.
constexpr TitleEntry kTitles[] = {
    {Title::FileRead, "ファイル読込エラー", "File Read Error"},
    {Title::FileWrite, "ファイル書込エラー", "File Write Error"},
    {Title::Card, "PCカードエラー", "PC Card Error"},
    {Title::Settings, "設定エラー", "Settings Error"},
    {Title::Input, "入力エラー", "Input Error"},
    {Title::AnalyzeResults, "結果ファイル解析", "Results File Analysis"},
    {Title::Export, "エクスポート", "Export"},
};

// One message: its key, the shared title it is shown under, and its two texts. Either text may
// hold one "{}" for FillIn to replace.
struct Entry {
    MessageId id;
    Title title;
    const char* japanese;
    const char* english;
};

// Every MessageId has exactly one entry, with both texts (a test checks). English as an
// instrument's manual writes it: short sentences, the standard terms, the windows' words.
constexpr Entry kMessages[] = {
    {MessageId::NoCard, Title::Card, "PCcardが見あたりません", "No PC card found"},
    // A port access failed during a card command (the card was pulled, the library refused).
    {MessageId::CardFailed, Title::Card, "PCカードとの通信に失敗しました。",
     "Communication with the PC card failed."},
    {MessageId::SettingsFileRead, Title::FileRead, "設定ファイルの読込に失敗しました。",
     "Could not read the settings file."},
    {MessageId::SettingsFileWrite, Title::FileWrite, "設定ファイルの書込に失敗しました。",
     "Could not write the settings file."},
    {MessageId::DataFileRead, Title::FileRead, "データファイルの読込に失敗しました。",
     "Could not read the data file."},
    {MessageId::ResultsFileWrite, Title::FileWrite, "結果ファイルの書込に失敗しました。",
     "Could not write the results file."},
    {MessageId::UnknownRateCode, Title::FileRead,
     "ファイルのサンプルレートのコードがレート表にありません。",
     "The file's sample rate code is not in the rate list."},
    {MessageId::ImageFileWrite, Title::FileWrite, "画像ファイルの書込に失敗しました。",
     "Could not write the image file."},
    {MessageId::MeasurementsFileWrite, Title::FileWrite, "測定値ファイルの書込に失敗しました。",
     "Could not write the measurements file."},
    {MessageId::NoRateChosen, Title::Settings, "サンプルレートを選択してください。",
     "Select a sample rate."},
    {MessageId::BadFrequency, Title::Input, "周波数を正しく入力してください。",
     "Enter a valid frequency."},
    {MessageId::BadSampleRate, Title::Input, "サンプリングレートを正しく入力してください。",
     "Enter a valid sample rate."},
    {MessageId::RateNotPicked, Title::Input, "サンプリングレートを一覧から選択してください。",
     "Pick a sample rate from the list."},
    {MessageId::BadAmplitude, Title::Input, "波高値は-32767から32767の範囲で入力してください。",
     "Enter an amplitude from -32767 to 32767."},
    // File → Export. Read failures carry the read title, write failures the write title.
    {MessageId::ExportResultsRead, Title::FileRead, "結果ファイルの読込に失敗しました。",
     "Could not read the results file."},
    {MessageId::ExportShortData, Title::FileRead,
     "結果ファイルのデータが8192行に足りません。測定結果の保存（SAVE）で作ったファイルを選んでくだ"
     "さい。",
     "The results file holds fewer than 8192 lines of data. Choose a file written by SAVE."},
    {MessageId::ExportNotResultsFile, Title::FileRead,
     "結果ファイルではありません。[Data]の後に出力・A・Bの3列が8192行あるファイルを選んでください"
     "。",
     "This is not a results file. Choose a file with 8192 lines of the three columns output, A "
     "and B after [Data]."},
    {MessageId::ExportValueOutOfRange, Title::FileRead,
     "結果ファイルに-32768から32767の範囲外の値があります。",
     "The results file holds a value outside -32768 to 32767."},
    {MessageId::ExportUnknownRate, Title::FileRead,
     "結果ファイルのサンプルレートのコードが、どのサンプルレートにも当たりません（{}）",
     "The results file's sample rate code matches no sample rate ({})."},
    {MessageId::ExportSameFile, Title::FileWrite,
     "エクスポート先が結果ファイルと同じです。別のファイル名を指定してください。",
     "The export file is the results file itself. Give another file name."},
    {MessageId::ExportWrite, Title::FileWrite,
     "エクスポートファイルの書込に失敗しました。フォルダと書込み権限を確かめてください。",
     "Could not write the export file. Check the folder and its write permission."},
    {MessageId::AskReplaceExport, Title::Export, "{} は既にあります。置き換えますか？",
     "{} already exists. Replace it?"},
    // The frequency-response window.
    {MessageId::BadFrequencyRange, Title::Input,
     "周波数範囲を正しく入力してください(下限≦上限、上限はサンプリングレートの半分未満)。",
     "Enter a valid frequency range (lower limit not above the upper limit, upper limit below "
     "half the sample rate)."},
    {MessageId::TooManyPoints, Title::Input, "点数が周波数範囲内の周波数の数を超えています。",
     "There are more points than frequencies in the frequency range."},
    {MessageId::BadPeakAmplitude, Title::Input, "振幅は1から32767の範囲で入力してください。",
     "Enter an amplitude from 1 to 32767."},
    {MessageId::BadLoopCount, Title::Input, "ループ回数は2から255の範囲で入力してください。",
     "Enter a loop count from 2 to 255."},
    {MessageId::NoStimulusInResults, Title::FileRead,
     "結果ファイルのチャンネルAに刺激信号がありません。",
     "Channel A of the results file holds no stimulus."},
    // A results file that is not in steady state: refused by the command line, asked about by
    // the window.
    {MessageId::ResultsLoopCountOne, Title::FileRead,
     "結果ファイルはループ回数1で記録されています。定常状態の記録ではないため、周波数応答が数%"
     "ずれます。",
     "The results file was recorded with a loop count of 1. It is not a steady-state recording: "
     "its frequency response is a few percent off."},
    {MessageId::ResultsPartialMemory, Title::FileRead,
     "結果ファイルはメモリの一部（ブロック{}）だけに記録されています。定常状態の記録ではないため、"
     "周波数応答が数%ずれます。",
     "The results file was recorded in part of the memory only (memory blocks {}). It is not a "
     "steady-state recording: its frequency response is a few percent off."},
    {MessageId::AskAnalyzeLoopCountOne, Title::AnalyzeResults,
     "結果ファイルはループ回数1で記録されています。定常状態の記録ではないため、周波数応答が数%"
     "ずれます。このまま解析しますか？",
     "The results file was recorded with a loop count of 1. It is not a steady-state recording: "
     "its frequency response is a few percent off. Analyze it anyway?"},
    {MessageId::AskAnalyzePartialMemory, Title::AnalyzeResults,
     "結果ファイルはメモリの一部（ブロック{}）だけに記録されています。定常状態の記録ではないため、"
     "周波数応答が数%ずれます。このまま解析しますか？",
     "The results file was recorded in part of the memory only (memory blocks {}). It is not a "
     "steady-state recording: its frequency response is a few percent off. Analyze it anyway?"},
    {MessageId::LimitMaskRead, Title::FileRead, "リミットマスクの読込に失敗しました。",
     "Could not read the limit mask."},
    {MessageId::BadReferenceResistance, Title::Input, "基準抵抗を正しく入力してください。",
     "Enter a valid reference resistance."},
};

// Gives the English text for English and the Japanese text for any other language. Japanese is the
// fallback because it is the original.
const char* InLanguage(const char* japanese, const char* english, Language language) {
    return language == Language::English ? english : japanese;
}

// Scans all seven titles. An unknown Title gives an empty string, not null, so a caller never
// receives a null title.
const char* TitleText(Title title, Language language) {
    for (const TitleEntry& entry : kTitles) {
        if (entry.title == title) return InLanguage(entry.japanese, entry.english, language);
    }
    return "";
}

}  // namespace

// Returns the first row with the id. Because each id has one row, there is no ambiguity. Both
// texts are picked with the same language.
MessageText Message(MessageId id, Language language) {
    for (const Entry& entry : kMessages) {
        if (entry.id == id) {
            return {TitleText(entry.title, language),
                    InLanguage(entry.japanese, entry.english, language)};
        }
    }
    // An id with no row gives two empty strings, never nulls.
    return {"", ""};
}

// Only the first "{}" is replaced. A text without one comes back unchanged, and any later "{}" is
// left as written. Example: FillIn("{} already exists. Replace it?", "a.csv") gives "a.csv already
// exists. Replace it?".
std::string FillIn(std::string_view text, std::string_view value) {
    std::string filled(text);
    const std::size_t at = filled.find("{}");
    if (at != std::string::npos) filled.replace(at, 2, value);
    return filled;
}

// The two numbers are joined as given, without checking their order. Example: first 0 and last 7
// give "0-7" in English and "0〜7" in Japanese.
std::string BlockRange(int first, int last, Language language) {
    return std::to_string(first) + (language == Language::English ? "-" : "〜") +
           std::to_string(last);
}

}  // namespace kelm
