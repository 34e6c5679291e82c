// strakel-cli: the removal run of the window program, for scripts, hooks and CI.

#include "CommandLine.h"
#include "Console.h"
#include "ProgressLine.h"
#include "RemovalRun.h"
#include "TerminationDeferral.h"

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
constexpr int ExitUsage = 2;
constexpr int ExitRunError = 3;

void Write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

void ReportError(std::string_view message) {
    Write(stderr, "strakel-cli: " + std::string(message) + "\n");
}

// Message texts break lines with CR LF; a terminal or a script wants LF.
std::string WithNewlines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        result += text[i];
    }
    return result;
}

// Standard output carries the statistics and the dry-run list; losing them
// must not pass for success.
int FlushOutput(int status) {
    if (std::fflush(stdout) != 0) {
        ReportError(std::string("write error: ") + std::strerror(errno));
        return ExitRunError;
    }
    if (std::ferror(stdout)) {
        ReportError("write error");
        return ExitRunError;
    }
    return status;
}

int RunRemoval(const CommandLine& commandLine, const TextLines& names) {
    std::optional<ProgressLine> progress;
    if (ErrorStreamShowsProgress())
        progress.emplace([](std::string_view text) { Write(stderr, text); },
                         ProgressLine::Clock::now());
    auto clearProgress = [&] {
        if (progress) progress->Clear();
    };

    const TerminationDeferral termination;
    auto endIfTerminated = [&] {
        if (!termination.Requested()) return;
        clearProgress();
        std::fflush(stdout);
        termination.Honour();
    };

    RunOptions options;
    options.DryRun = commandLine.DryRun;
    if (commandLine.DryRun) {
        options.FileChanged = [&](const std::string& path, std::size_t removedCount) {
            Write(stdout, path + ": " + std::to_string(removedCount) + "\n");
        };
    }
    options.FileDone = [&](std::size_t done, std::size_t found) {
        endIfTerminated();
        if (progress) progress->Update(done, found, ProgressLine::Clock::now());
    };
    const ShowUserMessage show = [&](const UserMessage& message) {
        clearProgress();
        if (message.Kind == MessageKind::Warning)
            Write(stderr, "warning: " + WithNewlines(message.Text) + "\n");
        else
            Write(stdout, WithNewlines(message.Text) + "\n");
    };

    try {
        const std::optional<RemovalTotals> totals = RemoveProperties(
            commandLine.Folder, commandLine.ScanSubfolders, names, show, options);
        endIfTerminated();
        clearProgress();
        if (!totals) return ExitUsage;
        return totals->ErrorFiles > 0 ? ExitErrorFiles : ExitDone;
    } catch (const RemovalError& error) {
        clearProgress();
        ReportError(error.what());
        return ExitRunError;
    }
}

int Main(int argc, char** argv) {
    const CommandLine commandLine = ParseCommandLine({argv + 1, argv + argc});
    switch (commandLine.Action) {
    case CommandAction::ShowHelp:
        Write(stdout, HelpText());
        return FlushOutput(ExitDone);
    case CommandAction::ShowVersion:
        Write(stdout, "strakel-cli " STRAKEL_VERSION "\n");
        return FlushOutput(ExitDone);
    case CommandAction::UsageError:
        ReportError(commandLine.UsageProblem);
        Write(stderr, std::string(UsageLine()) +
                          "\nTry 'strakel-cli --help' for more information.\n");
        return ExitUsage;
    case CommandAction::Run:
        break;
    }

    TextLines names;
    try {
        names = CollectNames(commandLine);
    } catch (const NamesFileError& error) {
        ReportError(error.what());
        return ExitUsage;
    }
    return FlushOutput(RunRemoval(commandLine, names));
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_CTYPE, "");
    PrepareStandardStreams();
    try {
        return Main(argc, argv);
    } catch (const std::bad_alloc&) {
        ReportError("Out of memory");
    } catch (const std::exception& error) {
        ReportError(error.what());
    }
    return ExitRunError;
}
