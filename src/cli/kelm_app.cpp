/*
 * Builds the kelm command line with CLI11 and runs the command it names. Each Add function
 * declares one subcommand and binds its options to fields of an options struct that RunKelm owns,
 * so that struct must outlive the parse. Where a command must know whether an option was given,
 * and not just its value, the CLI::Option pointer is kept and its count read after parsing.
 * RunKelm first rejects an unknown command word itself, then parses, then calls the Run function
 * of the subcommand that was parsed and turns its ExitStatus into the process status.
 */
#include "cli/kelm_app.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/serve_command.h"
#include "common/language.h"
#include "common/messages.h"
#include "files/export_formats.h"

// The parser is the only place that includes CLI11: every command and option is declared here,
// with the help text that `kelm --help` and `kelm COMMAND --help` show.

namespace kelm::cli {
namespace {

// The help is English in every language; the names of the windows' controls it quotes are
// shown as the windows show them (translations/kelm_en.ts has the same English).
struct WindowName {
    const char* japanese;
    const char* english;
};
// The label of Kelm_gen's button that makes a file, in the two languages the windows show; the gen
// help quotes it through WindowText.
constexpr WindowName kMakeFileButton{"ファイル作成", "Make File"};

// English only when the process language is English; every other language gets the Japanese label,
// as the windows show it.
const char* WindowText(const WindowName& name) {
    return ProcessLanguage() == Language::English ? name.english : name.japanese;
}

// Joins with ", " and no separator before the first name: {"sine", "square"} gives "sine, square",
// and an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The JSON example in the flag's help uses 768 and 784 only as sample values; RunInfo prints
// whatever detection found.
CLI::App* AddInfoCommand(CLI::App& app, InfoOptions& options) {
    CLI::App* info = app.add_subcommand(
        "info",
        "Find the card as Kelm_run does at start-up and show the port library that answered "
        "(its path), the card's base port and its second I/O resource, in decimal and hex. "
        "Exit status 3 when there is no card.");
    info->add_flag("--json", options.json,
                   "Print one JSON object instead: {\"card\": true, \"library\": PATH, "
                   "\"base\": 768, \"second\": 784}");
    return info;
}

// FillIn puts the button's label into the description at "{}", so the help names the button as the
// windows in the process language show it.
CLI::App* AddGenCommand(CLI::App& app, GenOptions& options) {
    CLI::App* gen = app.add_subcommand(
        "gen", FillIn("Synthesise 8192 samples and write them as a waveform file, exactly as "
                      "Kelm_gen's \"{}\" does for the same inputs: the same input rules, "
                      "refusals and atomic write.",
                      WindowText(kMakeFileButton)));
    // The positional WAVE is checked against the same WaveNames list the help prints, so a name
    // outside the table fails parsing as a usage error before RunGen runs.
    gen->add_option("WAVE", options.wave, "The waveform: " + Joined(WaveNames()))
        ->type_name("WAVE")
        ->required()
        ->check(CLI::IsMember(WaveNames()));
    // capture_default_str shows the field's initial value from GenOptions as the default in
    // --help; the value itself stays text and is parsed by RunGen.
    gen->add_option("--freq", options.frequency,
                    "Frequency in Hz (a sweep starts 1 Hz above it and rises 2 Hz per sample)")
        ->type_name("HZ")
        ->capture_default_str();
    // The rate stays text because RunGen matches it exactly against the rate list's texts, not as
    // a number.
    gen->add_option("--rate", options.rate,
                    "Sample rate in kHz, one of the rate list's texts: " + RateTexts())
        ->type_name("TEXT")
        ->capture_default_str();
    gen->add_option("--amp", options.amplitude, "Amplitude in counts, -32767 to 32767")
        ->type_name("COUNTS")
        ->capture_default_str();
    gen->add_option("-o,--output", options.output,
                    "The waveform file to write (- for standard output)")
        ->type_name("FILE")
        ->capture_default_str();
    return gen;
}

// The options of measure that override a settings field: given or not, and their text.
struct MeasureOverrides {
    // The raw texts of the four overriding options; they are copied into MeasureOptions only when
    // their option was given.
    std::string rate, loops, blocks, channels;
    // Filled in by AddMeasureCommand; Into reads them, so it must not run before that.
    CLI::Option* rate_option = nullptr;
    CLI::Option* loops_option = nullptr;
    CLI::Option* blocks_option = nullptr;
    CLI::Option* channels_option = nullptr;

    // Must run after parsing, because count() tells whether the option appeared on the command
    // line. An option given with an empty text still counts and becomes an empty string, not
    // nullopt.
    void Into(MeasureOptions& options) const {
        auto take = [](CLI::Option* option, const std::string& text) {
            // count() separates an option that was left out from one given with any text. Only a
            // given option overrides its field of the settings file.
            return option->count() > 0 ? std::optional<std::string>(text) : std::nullopt;
        };
        options.rate = take(rate_option, rate);
        options.loops = take(loops_option, loops);
        options.blocks = take(blocks_option, blocks);
        options.channels = take(channels_option, channels);
    }
};

// The four overriding options bind to strings in overrides and not to MeasureOptions, because
// MeasureOptions holds optionals that must stay empty when an option is absent.
CLI::App* AddMeasureCommand(CLI::App& app, MeasureOptions& options, MeasureOverrides& overrides) {
    CLI::App* measure = app.add_subcommand(
        "measure",
        "One whole measurement, as in Kelm_run: the settings from the settings file (read, never "
        "written), each option below overriding its field with the settings dialog's range rules "
        "(0 to 127: above becomes 127, below 0 becomes 1); then LOAD of the waveform file, GO, "
        "the wait for the recording (8192 x loops / rate), STOP and SAVE into the results file. "
        "The results file is the one the windows write for the same settings and waveform. The "
        "rate is --rate when given, else the waveform file's, else the settings file's.");
    measure->add_option("--wave", options.wave, "The waveform file to LOAD")
        ->type_name("FILE")
        ->required();
    measure
        ->add_option("-o,--output", options.output,
                     "The results file SAVE writes (- for standard output)")
        ->type_name("FILE")
        ->capture_default_str();
    measure
        ->add_option("--settings", options.settings,
                     "The settings file (default Kelm_run's: ~/.kelm/KELM.ini)")
        ->type_name("FILE");
    // The returned option pointer is what Into later asks whether --rate appeared.
    overrides.rate_option =
        measure
            ->add_option("--rate", overrides.rate,
                         "Sample rate in kHz, one of the rate list's texts: " + RateTexts())
            ->type_name("TEXT");
    overrides.loops_option =
        measure->add_option("--loops", overrides.loops, "Measurement loops, 1 to 127")
            ->type_name("N");
    overrides.blocks_option =
        measure
            ->add_option(
                "--blocks", overrides.blocks,
                "Memory blocks START:END of 1024 samples each, 0 to 127 (the card holds 8: 0:8)")
            ->type_name("START:END");
    overrides.channels_option = measure
                                    ->add_option("--channels", overrides.channels,
                                                 "Channels whose input is enabled: a, b, a,b or "
                                                 "none (written to the results file's head)")
                                    ->type_name("a,b");
    measure
        ->add_option("--average", options.average,
                     "Record K times and save the sample-by-sample mean of channels A and B, "
                     "rounded (1 to 256); noise falls, a periodic signal stays")
        ->type_name("K")
        ->capture_default_str();
    measure->add_flag("--json", options.json,
                      "Once the results file is written, print one JSON object: {\"file\": ..., "
                      "\"rate\": \"10.24\", \"rate_hz\": 10240, \"samples\": 8192, "
                      "\"averages\": K, \"units\": \"volts\"|\"counts\"}; units are volts when "
                      "the rate has a calibration (kelm export --units volts then applies), the "
                      "file itself always holds counts");
    return measure;
}

// rate_option and from_option are handed back through references, because both options capture a
// default. After parsing only their count can tell RunKelm whether the user gave them, which then
// sets rate_given and from_given.
CLI::App* AddBodeCommand(CLI::App& app, BodeOptions& options, CLI::Option*& rate_option,
                         CLI::Option*& from_option) {
    CLI::App* bode = app.add_subcommand(
        "bode",
        "The frequency response of the circuit between the output and channel B, measured on the "
        "card (H = B / A at coherent tones, blocks 0 to 8, the kept pass in steady state), or "
        "with --results the same analysis of an existing results file. Writes the CSV "
        "(frequency_hz,gain_db,phase_deg,phase_unwrapped_deg,group_delay_s,snr_db,flagged) to "
        "the -o file or standard output; --json prints a summary instead of the CSV on standard "
        "output. Ctrl-C stops the card and writes nothing (exit status 4).");
    rate_option =
        bode->add_option("--rate", options.rate,
                         "Sample rate in kHz, one of the rate list's texts: " + RateTexts() +
                             " (with --results, by default the rate of the file's code)")
            ->type_name("TEXT")
            ->capture_default_str();
    CLI::Option* results =
        bode->add_option("--results", options.results,
                         "Analyse this results file at the bins where channel A carries energy "
                         "instead of measuring")
            ->type_name("FILE");
    // needs(results) makes CLI11 refuse --transient-ok unless --results is given too.
    bode->add_flag("--transient-ok", options.transient_ok,
                   "With --results: analyse a file recorded with one loop or over part of the "
                   "memory too (refused otherwise, exit status 1: such a recording is not in "
                   "steady state and its corner is a few percent off)")
        ->needs(results);
    // Every option passed to this lambda conflicts with --results, so CLI11 refuses the pair at
    // parse time. The lambda holds results by reference and is used only inside this function.
    const auto measuring_only = [&](CLI::Option* option) { option->excludes(results); };
    from_option = bode->add_option("--from", options.from,
                                   "Lowest frequency in Hz, at least rate / 8192 (one cycle in "
                                   "the memory; the default is raised to it)")
                      ->type_name("HZ")
                      ->capture_default_str();
    // --from is marked after its pointer is stored, so the same option is both handed back and
    // excluded with --results.
    measuring_only(from_option);
    measuring_only(
        bode->add_option("--to", options.to, "Highest frequency in Hz, below half the sample rate")
            ->type_name("HZ")
            ->capture_default_str());
    measuring_only(bode->add_option("--points", options.points, "Points of the curve")
                       ->type_name("N")
                       ->capture_default_str());
    measuring_only(
        bode->add_option("--mode", options.mode,
                         "single: one multisine for the whole curve; stepped: one sine "
                         "per point, one measurement each (slower, best signal to noise)")
            ->type_name("single|stepped")
            ->check(CLI::IsMember({"single", "stepped"}))
            ->capture_default_str());
    measuring_only(bode->add_option("--amp", options.amplitude,
                                    "Peak amplitude of the stimulus in counts, 1 to 32767")
                       ->type_name("COUNTS")
                       ->capture_default_str());
    measuring_only(bode->add_option("--loops", options.loops,
                                    "Passes of the memory per measurement, 2 to 255 (the last "
                                    "one is kept)")
                       ->type_name("N")
                       ->capture_default_str());
    measuring_only(bode->add_option("--average", options.average,
                                    "Average K recordings per measurement (the complex mean of "
                                    "their spectra), 1 to 256: the signal to noise rises "
                                    "10 log10 K dB")
                       ->type_name("K")
                       ->capture_default_str());
    // Not among the options marked measuring-only, so it applies to --results analyses as well.
    bode->add_flag("--no-calibration", options.no_calibration,
                   "Leave the rate's thru calibration out (by default every curve at a rate "
                   "with one, kelm calibrate thru, is divided by it)");
    // No capture_default_str here, so --help shows no default for the CSV target.
    bode->add_option("-o,--output", options.output, "The CSV file to write (- for standard output)")
        ->type_name("FILE");
    bode->add_flag("--json", options.json,
                   "Print a summary: {\"corner_hz\": ..., \"dc_gain_db\": ..., \"minus3db_hz\": "
                   "..., \"points\": N, \"flagged\": K, \"calibrated\": true|false, "
                   "\"phase_margin_deg\": ..., "
                   "\"gain_margin_db\": ...} (null where there is no value), with the keys of "
                   "--fit second and --mask");
    bode->add_option("--fit", options.fit,
                     "first: the first-order low-pass (corner_hz); second: also the best of a "
                     "second-order low-pass, high-pass and band-pass behind the hold, in the "
                     "summary as \"f0_hz\", \"q\" and \"fit_type\"")
        ->type_name("first|second")
        ->check(CLI::IsMember({"first", "second"}))
        ->capture_default_str();
    bode->add_option("--mask", options.mask,
                     "Judge the gain against a limit mask, a CSV frequency_hz,min_db,max_db "
                     "(either bound may be empty; interpolated in log frequency; points outside "
                     "its range are not judged). The summary adds \"mask_pass\" and "
                     "\"mask_failures\"; exit status 5 when the curve fails it")
        ->type_name("FILE");
    CLI::Option* impedance =
        bode->add_flag("--impedance", options.impedance,
                       "B across a part in series with a known resistor (A across both): the "
                       "CSV adds z_ohm,z_phase_deg,r_ohm,x_ohm,c_farad,l_henry, Z = R H / (1 - H)");
    CLI::Option* r_ref = bode->add_option("--r-ref", options.r_ref_ohm,
                                          "The known resistor in ohms, above 0, for --impedance")
                             ->type_name("OHMS");
    // The two needs make --impedance and --r-ref a pair: either one alone is a parse error.
    impedance->needs(r_ref);
    r_ref->needs(impedance);
    return bode;
}

CLI::App* AddCalibrateCommand(CLI::App& app, CalibrateOptions& options) {
    CLI::App* calibrate = app.add_subcommand(
        "calibrate",
        "The card's calibrations, kept in ~/.kelm/calibration/ (text files, written whole or "
        "not at all): thru measures B / A with channel B wired straight to the output, which "
        "kelm bode then divides by at that rate; inputs fits each input's volts per count; set "
        "stores the output's voltage; "
        "show prints them.");
    // With a positive count CLI11 requires exactly one of the four actions below, so a bare "kelm
    // calibrate" is a usage error.
    calibrate->require_subcommand(1);
    CLI::App* thru = calibrate->add_subcommand(
        "thru",
        "Wire channel B straight to the output, then run this: B / A over the rate's usable "
        "band (fs / 8192 to 0.45 fs, 256 points) becomes the rate's thru calibration.");
    // thru and inputs both bind --rate to the same options.rate; only one action is parsed, so the
    // two never clash.
    thru->add_option("--rate", options.rate,
                     "Sample rate in kHz, one of the rate list's texts: " + RateTexts())
        ->type_name("TEXT")
        ->required();
    thru->add_option("--average", options.average, "Recordings averaged, 1 to 256")
        ->type_name("K")
        ->capture_default_str();
    CLI::App* inputs = calibrate->add_subcommand(
        "inputs",
        "Wire both inputs straight to the output, then run this (after calibrate set): a slow "
        "sine fits each input's gain and offset against the output, in volts.");
    inputs
        ->add_option("--rate", options.rate,
                     "Sample rate in kHz, one of the rate list's texts: " + RateTexts())
        ->type_name("TEXT")
        ->required();
    CLI::App* set = calibrate->add_subcommand("set", "Store a calibration value given by hand.");
    set->add_option("--output-volts", options.output_volts,
                    "The output's voltage at code 32767, as a meter reads it")
        ->type_name("V")
        ->required();
    CLI::App* show = calibrate->add_subcommand(
        "show", "Print every calibration there is; exit status 1 if a file is damaged.");
    show->add_flag("--json", options.json, "Print one JSON object instead");
    // Each action's final callback records its name, so "kelm calibrate thru --rate X" leaves
    // options.action as "thru" for RunCalibrate. options is captured by reference and action by
    // value; options lives in RunKelm for the whole parse.
    for (CLI::App* action : {thru, inputs, set, show}) {
        action->final_callback([&options, action] { options.action = action->get_name(); });
    }
    return calibrate;
}

// The option's text when it was given.
struct GivenText {
    std::string text;
    CLI::Option* option = nullptr;
    // Empty when the option was never registered or not given; an option given with an empty text
    // yields an empty string.
    std::optional<std::string> Value() const {
        return option != nullptr && option->count() > 0 ? std::optional<std::string>(text)
                                                        : std::nullopt;
    }
};

// --rate binds to the GivenText and not to AnalyzeOptions, so that RunKelm can turn "not given"
// into an empty optional and RunAnalyze falls back to the file's code.
CLI::App* AddAnalyzeCommand(CLI::App& app, AnalyzeOptions& options, GivenText& rate) {
    CLI::App* analyze = app.add_subcommand(
        "analyze",
        "The measurements of a results file, channel by channel (output, a, b), as the results "
        "viewer's table shows them: mean, RMS, peak-to-peak, the main frequency, and the "
        "distortion and noise figures of its sine (THD in dB and %, THD+N, SINAD, SNR, SFDR, "
        "ENOB; harmonics 2 to 10); then the gain and phase of B against A at the output's main "
        "frequency. A record of whole cycles is analysed with a rectangular window and single "
        "bins, any other with a Hann window; the figures of a channel without a sine (silence, "
        "DC, noise) are left out with the reason. Values are in the file's counts.");
    analyze->add_option("FILE", options.results, "The results file")->type_name("FILE")->required();
    rate.option =
        analyze
            ->add_option("--rate", rate.text,
                         "Sample rate in kHz, one of the rate list's texts: " + RateTexts() +
                             " (by default the rate of the file's code)")
            ->type_name("TEXT");
    analyze->add_flag("--json", options.json,
                      "Print one JSON object: {\"channels\": {\"output\": {\"mean\": ..., "
                      "\"rms\": ..., \"peak_to_peak\": ..., \"frequency_hz\": ..., "
                      "\"thd_db\": ..., \"thd_percent\": ..., \"thd_n_db\": ..., "
                      "\"sinad_db\": ..., \"snr_db\": ..., \"sfdr_db\": ..., "
                      "\"enob_bits\": ..., \"reason\": ...}, \"a\": {...}, \"b\": {...}}, "
                      "\"gain_db\": ..., \"phase_deg\": ..., \"window\": "
                      "\"rectangular\"|\"hann\", \"units\": \"counts\"}, null where there "
                      "is no value");
    return analyze;
}

CLI::App* AddExportCommand(CLI::App& app, ExportOptions& options) {
    CLI::App* exporter = app.add_subcommand(
        "export",
        "Export a results file for other tools: a sigrok session (sr) for PulseView and "
        "sigrok-cli, WAV of three 32-bit float channels at the rate (counts / 32768), or CSV for "
        "programs (time_s,output,a,b; csv:semicolon for spreadsheets of decimal-comma locales: "
        "; between the values, , as the decimal mark). The rate comes from the file's code. "
        "--units volts writes volts through the calibration of that rate (kelm calibrate set "
        "and inputs): the CSV header becomes time_s,output_v,a_v,b_v and the sigrok channels hold "
        "volts; the WAV stays counts / 32768. In counts the sigrok channels are named "
        "\"OUT (counts)\", \"A (counts)\", \"B (counts)\". The export is written whole or not "
        "at all.");
    exporter->add_option("FILE", options.results, "The results file")
        ->type_name("FILE")
        ->required();
    // The accepted names come from ExportFormats, so the check and the help cannot drift apart
    // from the table.
    std::vector<std::string> format_names;
    for (const ExportFormat& format : ExportFormats()) format_names.emplace_back(format.name);
    std::string type_name;
    // Builds the help's type name by joining the names with "|": names x and y give "x|y".
    for (const std::string& name : format_names) type_name += (type_name.empty() ? "" : "|") + name;
    exporter->add_option("--format", options.format, ExportFormatNamesText())
        ->type_name(type_name)
        ->required()
        ->check(CLI::IsMember(format_names));
    exporter
        ->add_option("-o,--output", options.output,
                     "The file to write (default: FILE with the format's extension; - for standard "
                     "output)")
        ->type_name("FILE");
    exporter
        ->add_option("--units", options.units,
                     "counts, or volts through the rate's calibration (refused without one)")
        ->type_name("counts|volts")
        ->check(CLI::IsMember({"counts", "volts"}))
        ->capture_default_str();
    return exporter;
}

// Only the options are declared here; the listening, the client limits and the data folder are
// handled by RunServe.
CLI::App* AddServeCommand(CLI::App& app, ServeOptions& options) {
    CLI::App* serve = app.add_subcommand(
        "serve",
        "The card as a SCPI instrument on a TCP socket, for PyVISA, PyMeasure and other VISA "
        "clients: *IDN?, SOURce, SENSe, INITiate, TRACe:DATA?, BODE and the rest (man kelm). "
        "One client at a time controls the card. Runs until SIGINT, SIGTERM or SIGHUP, which "
        "stop the card (exit status 0); logs connections and errors to standard error.");
    serve
        ->add_option("--listen", options.listen,
                     "The address to listen on; anything but the loopback is reached without "
                     "authentication")
        ->type_name("ADDR")
        ->capture_default_str();
    serve->add_option("--port", options.port, "The TCP port; 0 picks a free one (logged)")
        ->type_name("N")
        ->capture_default_str();
    serve
        ->add_option("--stall-timeout", options.stall_timeout,
                     "Seconds after which a client that stopped in the middle of a command, or "
                     "stopped reading its answers, is dropped (at most 3600)")
        ->type_name("SECONDS")
        ->capture_default_str();
    serve
        ->add_option("--lock-timeout", options.lock_timeout,
                     "Seconds without a command after which the client in control loses it (never "
                     "while its measurement runs; at most 86400)")
        ->type_name("SECONDS")
        ->capture_default_str();
    serve
        ->add_option("--max-clients", options.max_clients,
                     "Clients served at once; more are refused with a message (1 to 1000)")
        ->type_name("N")
        ->capture_default_str();
    serve
        ->add_option("--data-dir", options.data_dir,
                     "The folder MMEMory:STORe stores into and MMEMory:CATalog? lists, made with "
                     "mode 0700 when missing (default $XDG_DATA_HOME/kelm/serve, or "
                     "~/.local/share/kelm/serve)")
        ->type_name("DIR");
    return serve;
}

}  // namespace

// Returns the process exit status as an int. Data and the help go to console.out and messages to
// console.err.
int RunKelm(int argc, const char* const argv[], Console& console) {
    CLI::App app(
        "kelm: measurements with the waveform memory card without windows, on the same core as "
        "Kelm_run and Kelm_gen. Data go to standard output or the -o file, messages to standard "
        "error.\n"
        "Exit status: 0 success; 1 a file could not be read or written; 2 a usage error or an "
        "input refused; 3 no card (no library, a routine missing, or the card not found) or a "
        "card that failed during the command; 4 interrupted by Ctrl-C, a termination request or "
        "a closed terminal (the card was stopped first, and no file is written); 5 the curve of "
        "bode --mask fails the mask.",
        "kelm");
    // KELM_VERSION must be a string literal, since it is joined to "kelm " at compile time.
    app.set_version_flag("--version", "kelm " KELM_VERSION);
    // Exactly one subcommand is required, so at most one of the parsed() checks below is true.
    app.require_subcommand(1);

    // The options structs and the kept option pointers live here for the whole run, because the
    // parser writes into them through references.
    InfoOptions info_options;
    GenOptions gen_options;
    MeasureOptions measure_options;
    MeasureOverrides measure_overrides;
    CLI::App* info = AddInfoCommand(app, info_options);
    CLI::App* gen = AddGenCommand(app, gen_options);
    CLI::App* measure = AddMeasureCommand(app, measure_options, measure_overrides);
    BodeOptions bode_options;
    CLI::Option* bode_rate = nullptr;
    CLI::Option* bode_from = nullptr;
    CLI::App* bode = AddBodeCommand(app, bode_options, bode_rate, bode_from);
    ExportOptions export_options;
    CLI::App* exporter = AddExportCommand(app, export_options);
    AnalyzeOptions analyze_options;
    GivenText analyze_rate;
    CLI::App* analyze = AddAnalyzeCommand(app, analyze_options, analyze_rate);
    ServeOptions serve_options;
    CLI::App* serve = AddServeCommand(app, serve_options);
    CalibrateOptions calibrate_options;
    CLI::App* calibrate = AddCalibrateCommand(app, calibrate_options);

    // A word where the command belongs that names none: say so, rather than that a command is
    // missing.
    if (argc > 1 && argv[1][0] != '-') {
        // Only a first argument that does not start with '-' is checked, so --help and --version
        // still reach the parser. For "kelm mesure" this prints a note that lists every command
        // and returns the usage status.
        const std::string word = argv[1];
        bool known = false;
        std::string names;
        // An empty filter returns every subcommand in the order it was added, so the note lists
        // info, gen, measure, bode, export, analyze, serve, calibrate.
        for (const CLI::App* command : app.get_subcommands({})) {
            // The loop does not stop at a match, because it builds the full list of names for the
            // note at the same time.
            known = known || command->get_name() == word;
            names += (names.empty() ? "" : ", ") + command->get_name();
        }
        if (!known) {
            ReportNote(console, "unknown command \"" + word + "\"; the commands are " + names +
                                    " (kelm --help)");
            return ToInt(ExitStatus::UsageError);
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        // Help and version go to standard output with status 0; every other parse error is a
        // usage error, whatever number the parser gives it.
        const int status = app.exit(error, console.out, console.err);
        return status == 0 ? ToInt(ExitStatus::Success) : ToInt(ExitStatus::UsageError);
    }

    // Stays UsageError only if none of the subcommands below reports that it was parsed.
    ExitStatus status = ExitStatus::UsageError;
    if (info->parsed()) status = RunInfo(info_options, console);
    if (gen->parsed()) status = RunGen(gen_options, console);
    if (measure->parsed()) {
        // The overrides are copied only now, after parse, when the options' counts are known.
        measure_overrides.Into(measure_options);
        status = RunMeasure(measure_options, console);
    }
    if (bode->parsed()) {
        // A captured default and a given value look alike in bode_options, so the counts record
        // which of the two options the user actually typed.
        bode_options.rate_given = bode_rate->count() > 0;
        bode_options.from_given = bode_from->count() > 0;
        status = RunBode(bode_options, console);
    }
    if (exporter->parsed()) status = RunExport(export_options, console);
    if (analyze->parsed()) {
        // Empty when --rate was not given.
        analyze_options.rate = analyze_rate.Value();
        status = RunAnalyze(analyze_options, console);
    }
    if (serve->parsed()) status = RunServe(serve_options, console);
    if (calibrate->parsed()) status = RunCalibrate(calibrate_options, console);
    // Flushed before returning, so everything printed reaches standard output even when the caller
    // ends the process at once.
    console.out.flush();
    return ToInt(status);
}

}  // namespace kelm::cli
