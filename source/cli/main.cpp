// strakel-cli: the removal run of the window program, for scripts, hooks and CI.

#include "CommandLine.h"
#include "Console.h"
#include "FormFileScan.h"
#include "Host.h"
#include "PrintableText.h"
#include "Processors.h"
#include "ProgressLine.h"
#include "RemovalRun.h"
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
        if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() || std::ferror(stream))
            error = errno;
    }

    std::optional<int> stdoutError_;
    std::optional<int> stderrError_;
};

// Thrown between two files to end a run whose output is lost.
struct OutputLost {};

// The default leaves one processor to the thread that commits the files: with
// as many workers as processors, they and it take turns, and on two
// processors a run over many small files is slower than without workers.
// Beyond eight, more workers gain nothing (bench/workers).
constexpr unsigned kDefaultJobsAtMost = 8;

// What the note on an entry a scan passed over says.
std::string_view PassedOverNote(PassReason reason) {
    switch (reason) {
    case PassReason::PathTooLong: return "passed over, path too long";
    case PassReason::FolderUnlisted: return "passed over, folder cannot be listed";
    case PassReason::NameUnspellable: return "passed over, name the code page cannot spell";
    case PassReason::Vanished: return "passed over, vanished or a link that leads nowhere";
    }
    return "passed over";
}

unsigned DefaultJobs() {
    return std::clamp(UsableProcessors() - 1, 1u, kDefaultJobsAtMost);
}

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

int RunRemoval(Output& output, const CommandLine& commandLine, const TextLines& names) {
    if (commandLine.PathsForm && !AllPathsExist(output, commandLine.Paths)) return ExitUsage;

    std::optional<ProgressLine> progress;
    if (ErrorStreamShowsProgress())
        progress.emplace([&](std::string_view text) { output.Err(text); }, ProgressLine::Clock::now());
    auto clearProgress = [&] {
        if (progress) progress->Clear();
    };
    auto note = [&](std::string_view what, const std::string& path) {
        clearProgress();
        output.Err("note: " + std::string(what) + ": " + PrintableText(path) + "\n");
    };

    const TerminationDeferral termination;
    auto endIfTerminated = [&] {
        if (!termination.Requested()) return;
        clearProgress();
        std::fflush(stdout);
        termination.Honour();
    };

    const Report report = ReportOf(commandLine);
    const bool changesNothing = commandLine.DryRun || commandLine.Check || commandLine.Diff;
    RunOptions options;
    options.DryRun = changesNothing;
    options.NoBackup = commandLine.NoBackup;
    // A check and a diff are about the text alone: backup names and the
    // folder's rights play no part.
    options.TextOnly = commandLine.Check || commandLine.Diff;
    options.Masks = commandLine.Masks;
    options.KeepLineEnds = commandLine.KeepLineEnds;
    options.ExactMatch = commandLine.Exact;
    options.ToText = commandLine.ToText;
    options.Workers = commandLine.Jobs != 0 ? commandLine.Jobs : DefaultJobs();
    if (report.ChangeList) {
        options.FileChanged = [&](const std::string& path, std::size_t removedCount) {
            output.Out(PrintableText(path) + ": " + std::to_string(removedCount) + "\n");
        };
    }
    if (report.Diff) {
        // Made where the file is read, by the read-ahead workers too; written
        // in list order.
        options.DescribeRewrite = UnifiedDiff;
        options.RewriteDescribed = [&](const std::string&, const std::string& diff) { output.Out(diff); };
    }
    options.BinaryFile = [&](const std::string& path) { note("left untouched, binary form file", path); };
    options.UnreadableForm = [&](const std::string& path, const std::string& problem) {
        note("left untouched, cannot convert (" + PrintableMessage(problem) + ")", path);
    };
    options.PassedOver = [&](const std::string& path) { note("passed over, name matches no mask", path); };
    // A check cannot pass what it could not read.
    bool anyPassedOver = false;
    options.EntryPassedOver = [&](const std::string& path, PassReason reason) {
        anyPassedOver = true;
        note(PassedOverNote(reason), path);
    };
    options.FileDone = [&](std::size_t done, std::size_t found) {
        endIfTerminated();
        // The file in hand is done; no further file is begun.
        if (output.Failed()) throw OutputLost{};
        if (progress) progress->Update(done, found, ProgressLine::Clock::now());
    };
    const ShowUserMessage show = [&](const UserMessage& message) {
        clearProgress();
        if (message.Kind == MessageKind::Warning)
            output.Err("warning: " + PrintableMessage(message.Text) + "\n");
        else if (report.Statistics)
            output.Out(PrintableMessage(message.Text) + "\n");
    };

    try {
        const std::optional<RemovalTotals> totals =
            commandLine.PathsForm
                ? RemovePropertiesFromPaths(commandLine.Paths, commandLine.ScanSubfolders, names, show, options)
                : RemoveProperties(commandLine.Paths.front(), commandLine.ScanSubfolders, names, show, options);
        endIfTerminated();
        clearProgress();
        if (!totals) return ExitUsage;
        // A binary form that cannot be converted remains too; what a check
        // could not read, it cannot pass.
        if (commandLine.Check) {
            if (anyPassedOver) return ExitRunError;
            return totals->FilesChanged > 0 || totals->ErrorFiles > 0 ? ExitFound : ExitDone;
        }
        return totals->ErrorFiles > 0 ? ExitErrorFiles : ExitDone;
    } catch (const OutputLost&) {
        clearProgress();
        return ExitRunError;
    } catch (const RemovalError& error) {
        clearProgress();
        output.ReportError(PrintableMessage(error.what()));
        return ExitRunError;
    }
}

int Main(Output& output, int argc, char** argv) {
    std::size_t unspellable = 0;
    const std::optional<std::vector<std::string>> arguments = ProgramArguments(argc, argv, unspellable);
    if (!arguments) {
        // A look-alike spelling would name another file or property.
        output.ReportError("argument " + std::to_string(unspellable) +
                           " cannot be spelt in this system's ANSI code page");
        return ExitUsage;
    }
    const CommandLine commandLine = ParseCommandLine(*arguments);
    switch (commandLine.Action) {
    case CommandAction::ShowHelp:
        output.Out(HelpText());
        return ExitDone;
    case CommandAction::ShowVersion:
        output.Out("strakel-cli " STRAKEL_VERSION "\n");
        return ExitDone;
    case CommandAction::UsageError:
        output.ReportError(commandLine.UsageProblem);
        output.Err(std::string(UsageLine()) + "\nTry 'strakel-cli --help' for more information.\n");
        return ExitUsage;
    case CommandAction::Run:
        break;
    }

    TextLines names;
    try {
        names = CollectNames(commandLine);
    } catch (const NamesFileError& error) {
        output.ReportError(error.what());
        return ExitUsage;
    }
    return RunRemoval(output, commandLine, names);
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
    } catch (const std::exception& error) {
        output.ReportError(PrintableMessage(error.what()));
    }
    return output.Finish(status);
}
