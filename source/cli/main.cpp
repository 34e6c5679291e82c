// strakel-cli: the removal run of the window program, for scripts, hooks and CI.

#include "CommandLine.h"
#include "ConfigFile.h"
#include "Console.h"
#include "Diagnostics.h"
#include "FormFileScan.h"
#include "FormReader.h"
#include "FormText.h"
#include "Host.h"
#include "PrintableText.h"
#include "Processors.h"
#include "ProgressLine.h"
#include "PropertyFilter.h"
#include "RemovalRun.h"
#include "RunReport.h"
#include "RunSettings.h"
#include "TerminationDeferral.h"
#include "UnifiedDiff.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace strakel;
using namespace strakel::cli;

constexpr int ExitDone = 0;
constexpr int ExitErrorFiles = 1;
constexpr int ExitFound = 1;  // --check: something to remove
constexpr int ExitUsage = 2;
constexpr int ExitRunError = 3;

// Standard output and standard error, each remembering its first failed
// write: a closed pipe, a full disk or a vanished terminal.
class Output {
public:
    void Out(std::string_view text) { Write(stdout, text, stdoutError_); }
    void Err(std::string_view text) { Write(stderr, text, stderrError_); }
    bool Failed() const { return stdoutError_ || stderrError_; }

    // `message` is printable already.
    void ReportError(std::string_view message) { Err("strakel-cli: " + std::string(message) + "\n"); }

    // Standard output carries the statistics and the lists; losing any of
    // it, or any warning, must not pass for success.
    int Finish(int status) {
        if (!stdoutError_) {
            errno = 0;
            if (std::fflush(stdout) != 0) stdoutError_ = errno;
        }
        if (stdoutError_) {
            ReportError(*stdoutError_ != 0 ? std::string("write error: ") + std::strerror(*stdoutError_)
                                           : std::string("write error"));
            return ExitRunError;
        }
        return stderrError_ ? ExitRunError : status;
    }

private:
    static void Write(std::FILE* stream, std::string_view text, std::optional<int>& error) {
        if (error) return;
        errno = 0;
        if (!WriteToStream(stream, text)) error = errno;
    }

    std::optional<int> stdoutError_;
    std::optional<int> stderrError_;
};

// Thrown between two files to end a run whose output is lost.
struct OutputLost {};

// A worker for each processor: the run's own thread only tells what the
// workers did (or, reading ahead, commits what they prepared), and on two
// processors two workers beat one in every kind of run. Beyond eight, more
// workers gain nothing (bench/workers).
constexpr unsigned kDefaultJobsAtMost = 8;

unsigned DefaultJobs() { return std::clamp(UsableProcessors(), 1u, kDefaultJobsAtMost); }

// What each mode prints on standard output, besides the warnings on
// standard error: a dry run its list and the statistics, a check its list,
// a diff the diff alone, a real run the statistics.
struct Report {
    bool ChangeList;
    bool Diff;
    bool Statistics;
};

Report ReportOf(const CommandLine& commandLine) {
    if (commandLine.Diff) return {false, true, false};
    if (commandLine.Check) return {true, false, false};
    return {commandLine.DryRun, false, true};
}

// Every PATH names a file or a folder, or the run does not begin; each bad
// one is named.
bool AllPathsExist(Output& output, const std::vector<std::string>& paths) {
    bool allExist = true;
    for (const std::string& path : paths) {
        const PathKind kind = KindOfPath(path);
        if (kind == PathKind::File || kind == PathKind::Folder) continue;
        output.ReportError((kind == PathKind::Missing ? "no such file or folder: " : "neither a file nor a folder: ") +
                           PrintableText(path));
        allExist = false;
    }
    return allExist;
}

// What a group's run takes from its settings and the command line.
RunOptions OptionsOf(const CommandLine& commandLine, const RunSettings& settings) {
    RunOptions options;
    // A check and a diff are about the text alone: backup names and the
    // folder's rights play no part.
    if (commandLine.Check || commandLine.Diff)
        options.Mode = RunMode::TextOnly;
    else if (commandLine.DryRun)
        options.Mode = RunMode::Predict;
    options.NoBackup = settings.NoBackup;
    options.Masks = settings.Masks;
    options.KeepLineEnds = settings.KeepLineEnds;
    options.ExactMatch = settings.Exact;
    options.Rules = settings.Rules;
    options.ToText = commandLine.ToText;
    options.Workers = commandLine.Jobs != 0 ? commandLine.Jobs : DefaultJobs();
    return options;
}

// Prints a group's run as its events come: the warnings and notes on
// standard error, the list, the descriptions and the statistics on standard
// output where the mode asks for them, the progress line between them.
class RunPrinter : public RunObserver {
public:
    RunPrinter(Output& output, bool countsList, bool statistics, std::optional<ProgressLine>& progress,
               const TerminationDeferral& termination)
        : output_(output),
          countsList_(countsList),
          statistics_(statistics),
          progress_(progress),
          termination_(termination) {}

    void On(const RunEvent& event) override {
        if (const auto* done = std::get_if<event::FileDone>(&event)) {
            // The file in hand is done; no further file is begun.
            if (output_.Failed()) throw OutputLost{};
            if (progress_) progress_->Update(done->Done, done->Found, ProgressLine::Clock::now());
            return;
        }
        if (const auto* changed = std::get_if<event::FileChanged>(&event)) {
            if (!changed->Description.empty()) output_.Out(changed->Description);
            if (countsList_) output_.Out(ChangeLineOf(*changed));
            return;
        }
        if (const auto* totals = std::get_if<event::RunDone>(&event)) {
            ClearProgress();
            if (statistics_) output_.Out(StatisticsText(totals->Totals));
            return;
        }
        if (std::holds_alternative<event::PassedOver>(event)) anyPassedOver_ = true;
        if (const std::optional<std::string> text = ErrorStreamTextOf(event)) {
            ClearProgress();
            output_.Err(*text);
        }
    }

    void ClearProgress() {
        if (progress_) progress_->Clear();
    }

    void EndIfTerminated() {
        if (!termination_.Requested()) return;
        ClearProgress();
        std::fflush(stdout);
        termination_.Honour();
    }

    // Whether a scan passed over an entry: a check cannot pass what it could
    // not read.
    bool AnyPassedOver() const { return anyPassedOver_; }

private:
    Output& output_;
    const bool countsList_;
    const bool statistics_;
    std::optional<ProgressLine>& progress_;
    const TerminationDeferral& termination_;
    bool anyPassedOver_ = false;
};

int RunRemoval(Output& output, const CommandLine& commandLine, const std::vector<PathGroup>& groups,
               const TextLines& names) {
    std::optional<ProgressLine> progress;
    if (ErrorStreamShowsProgress())
        progress.emplace([&](std::string_view text) { output.Err(text); }, ProgressLine::Clock::now());
    const TerminationDeferral termination;

    const Report report = ReportOf(commandLine);
    // Paths with config files of their own run one group after another;
    // the statistics then count them all, once.
    const bool severalRuns = groups.size() > 1;
    const bool countsList = report.ChangeList && commandLine.Format == ReportFormat::Counts;
    RunPrinter printer(output, countsList, report.Statistics && !severalRuns, progress, termination);
    RemovalTotals all;
    for (const PathGroup& group : groups) {
        const RunSettings settings = SettingsOf(commandLine, names, group.Config ? &*group.Config : nullptr);
        RunOptions options = OptionsOf(commandLine, settings);
        // A signal ends the run between two turns; those that workers had
        // begun end first, each whole, and are told.
        options.StopRequested = [&termination] { return termination.Requested(); };
        // Made where the file is read, by the read-ahead workers too; written
        // in list order.
        std::optional<PropertyPatterns> patterns;
        if (commandLine.Format != ReportFormat::Counts) {
            patterns.emplace(RunPatterns(settings.Names, options), UpperCaseTable::FromLocale());
            options.DescribeRewrite = [&](const std::string& path, std::string_view oldBytes, std::string_view) {
                return LineDiagnostics(path, oldBytes, *patterns, settings.InForce, commandLine.Format);
            };
        } else if (report.Diff) {
            options.DescribeRewrite = UnifiedDiff;
        }

        try {
            const std::optional<RemovalTotals> totals =
                commandLine.PathsForm ? RemovePropertiesFromPaths(group.Paths, commandLine.ScanSubfolders,
                                                                  settings.Names, printer, options)
                                      : RemoveProperties(group.Paths.front(), commandLine.ScanSubfolders,
                                                         settings.Names, printer, options);
            printer.EndIfTerminated();
            printer.ClearProgress();
            if (!totals) return ExitUsage;
            all.FilesFound += totals->FilesFound;
            all.FilesChanged += totals->FilesChanged;
            all.ErrorFiles += totals->ErrorFiles;
        } catch (const OutputLost&) {
            printer.ClearProgress();
            return ExitRunError;
        } catch (const RemovalError& error) {
            printer.ClearProgress();
            output.ReportError(ErrorTextOf(error));
            return ExitRunError;
        }
    }
    if (severalRuns && report.Statistics) output.Out(StatisticsText(all));
    // A binary form that cannot be converted remains too; what a check
    // could not read, it cannot pass.
    if (commandLine.Check) {
        if (printer.AnyPassedOver()) return ExitRunError;
        return all.FilesChanged > 0 || all.ErrorFiles > 0 ? ExitFound : ExitDone;
    }
    return all.ErrorFiles > 0 ? ExitErrorFiles : ExitDone;
}

// --list-rules: each name and rule in force, with where it came from, for
// each config file's paths.
int ListRules(Output& output, const CommandLine& commandLine, const std::vector<PathGroup>& groups,
              const TextLines& names) {
    for (const PathGroup& group : groups) {
        if (groups.size() > 1) {
            std::string heading = "# ";
            heading += group.Config ? PrintableText(group.Config->Path) : "no config file";
            heading += ':';
            for (const std::string& path : group.Paths) (heading += ' ') += PrintableText(path);
            heading += '\n';
            output.Out(heading);
        }
        const RunSettings settings = SettingsOf(commandLine, names, group.Config ? &*group.Config : nullptr);
        for (const RuleInForce& rule : settings.InForce) {
            const bool blank = rule.Text.find_first_not_of(" \t") == std::string::npos;
            if (!rule.IsRule && blank) continue;
            std::string line = rule.IsRule ? "rule " : "name ";
            line += PrintableText(host::FormTextShown(rule.Text));
            line += '\t';
            line += rule.Origin;
            line += '\n';
            output.Out(line);
        }
    }
    return ExitDone;
}

// Standard input in one piece; false with `problem` set when it could not
// be read.
bool ReadStandardInput(std::string& bytes, std::string& problem) {
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) bytes.append(buffer, got);
    if (!std::ferror(stdin)) return true;
    problem = std::strerror(errno);
    return false;
}

// Such a name or rule matches nothing: a check over it would pass for
// clean.
void NoteUnspellable(Output& output, std::string_view kind, const std::string& text) {
    output.Err("note: " + std::string(kind) +
               " the form files' code page cannot spell, matches nothing: " + PrintableText(text) + "\n");
}

// A config file's names and rules are matched as the form files spell
// them (SettingsOf); one they cannot spell is noted with its place.
void NoteUnspellableConfigTexts(Output& output, const std::vector<PathGroup>& groups) {
    for (const PathGroup& group : groups) {
        if (!group.Config) continue;
        const ConfigFile& config = *group.Config;
        for (const auto& [texts, kind] : {std::pair{&config.Names, "name"}, std::pair{&config.Rules, "rule"}}) {
            for (const ConfigText& text : *texts) {
                if (host::FormTextSpelling(text.Text)) continue;
                NoteUnspellable(output, kind, text.Text + " (" + config.Path + ":" + std::to_string(text.Line) + ")");
            }
        }
    }
}

// --stdin: the form text on standard input, cleaned, on standard output;
// the same text where it is binary, where the path it stands for matches
// no mask, where there is nothing to remove, or where the cleaned text
// would no longer read as the form it was (with the run's warning: git
// then stores the form as it is).
int CleanStandardInput(Output& output, const CommandLine& commandLine, const std::vector<PathGroup>& groups,
                       const TextLines& names) {
    const std::string path = commandLine.StdinPath.value_or("");
    const RunSettings settings =
        SettingsOf(commandLine, names, groups.front().Config ? &*groups.front().Config : nullptr);
    const RunOptions options = OptionsOf(commandLine, settings);

    std::string bytes;
    std::string problem;
    if (!ReadStandardInput(bytes, problem)) {
        output.ReportError("cannot read standard input: " + problem);
        return ExitRunError;
    }
    // After the last separator; npos + 1 is the start of a bare name.
    const std::size_t nameStart = host::FindLastOf(path, host::NameBreaks) + 1;
    const bool takesPath = path.empty() || MatchesAnyMask(std::string_view(path).substr(nameStart), RunMasks(options));
    if (takesPath && std::memchr(bytes.data(), '\0', bytes.size()) == nullptr) {
        const PropertyPatterns patterns(RunPatterns(settings.Names, options), UpperCaseTable::FromLocale());
        if (patterns.AnyOccursIn(bytes)) {
            FormTextBuilder kept(options.KeepLineEnds ? FormTextBuilder::LineEnds::AsRead
                                                      : FormTextBuilder::LineEnds::CrLf);
            if (patterns.FilterFormBytes(bytes, kept) > 0) {
                std::string cleaned = kept.Build();
                if (WouldBreakForm(bytes, cleaned))
                    output.Err(*ErrorStreamTextOf(event::BrokenForm{path.empty() ? "standard input" : path}));
                else
                    bytes = std::move(cleaned);
            }
        }
    }
    output.Out(bytes);
    return ExitDone;
}

int Main(Output& output, int argc, char** argv) {
    CommandLine commandLine = ParseCommandLine(ProgramArguments(argc, argv));
    switch (commandLine.Action) {
    case CommandAction::ShowHelp: output.Out(HelpText()); return ExitDone;
    case CommandAction::ShowVersion: output.Out("strakel-cli " STRAKEL_VERSION "\n"); return ExitDone;
    case CommandAction::UsageError:
        output.ReportError(commandLine.UsageProblem);
        output.Err(std::string(UsageLine()) + "\nTry 'strakel-cli --help' for more information.\n");
        return ExitUsage;
    case CommandAction::Run: break;
    }

    try {
        std::vector<std::string> unspellable;
        const TextLines names = CollectNames(commandLine, unspellable);
        for (const std::string& name : unspellable) NoteUnspellable(output, "name", name);
        std::vector<std::string> unspellableRules;
        commandLine.Rules = SpellRules(commandLine.Rules, unspellableRules);
        for (const std::string& rule : unspellableRules) NoteUnspellable(output, "rule", rule);
        if (commandLine.Stdin) {
            const std::vector<PathGroup> groups = GroupByConfig(commandLine, {commandLine.StdinPath.value_or("")});
            NoteUnspellableConfigTexts(output, groups);
            return CleanStandardInput(output, commandLine, groups, names);
        }
        if (commandLine.PathsForm && !AllPathsExist(output, commandLine.Paths)) return ExitUsage;
        const std::vector<PathGroup> groups = GroupByConfig(commandLine, commandLine.Paths);
        NoteUnspellableConfigTexts(output, groups);
        if (commandLine.ListRules) return ListRules(output, commandLine, groups, names);
        return RunRemoval(output, commandLine, groups, names);
    } catch (const NamesFileError& error) {
        output.ReportError(error.what());
        return ExitUsage;
    } catch (const ConfigError& error) {
        output.ReportError(error.what());
        return ExitUsage;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    PrepareStandardStreams();
    host::KeepWriteFailuresFromKilling();
    Output output;
    int status = ExitRunError;
    try {
        status = Main(output, argc, argv);
    } catch (const std::bad_alloc&) {
        output.ReportError("Out of memory");
    } catch (const RemovalError& error) {
        output.ReportError(ErrorTextOf(error));
    } catch (const std::exception& error) {
        output.ReportError(PrintableText(error.what()));
    }
    return output.Finish(status);
}
