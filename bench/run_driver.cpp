// A whole removal run with the options strakel-cli does not offer yet, so
// that the benchmarks can time them:
//   run_driver [--jobs N] [--dry-run] [--no-backup] [--check] FOLDER NAME...
// It prints the run's statistics as strakel-cli does; --check prints
// "PATH: N" for each file with something to remove and changes nothing.

#include "RemovalRun.h"

#include <charconv>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

using namespace strakel;

struct Settings {
    std::string Folder;
    TextLines Names;
    RunOptions Options;
    bool Check = false;
};

bool ParseArguments(int argc, char** argv, Settings& settings) {
    for (int index = 1; index < argc; ++index) {
        const std::string_view argument = argv[index];
        if (argument == "--jobs" && index + 1 < argc) {
            const std::string_view value = argv[++index];
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), settings.Options.Workers);
            if (error != std::errc() || end != value.data() + value.size() || settings.Options.Workers == 0)
                return false;
        } else if (argument == "--dry-run") {
            settings.Options.DryRun = true;
        } else if (argument == "--no-backup") {
            settings.Options.NoBackup = true;
        } else if (argument == "--check") {
            settings.Check = settings.Options.DryRun = settings.Options.NoBackup = true;
        } else if (argument.starts_with("--")) {
            return false;
        } else if (settings.Folder.empty()) {
            settings.Folder = argument;
        } else {
            settings.Names.emplace_back(argument);
        }
    }
    return !settings.Folder.empty();
}

// Message texts break lines with CR LF.
void Print(std::FILE* stream, std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] != '\r') std::fputc(text[i], stream);
    std::fputc('\n', stream);
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!ParseArguments(argc, argv, settings)) {
        std::fprintf(stderr, "usage: run_driver [--jobs N] [--dry-run] [--no-backup] [--check] FOLDER NAME...\n");
        return 2;
    }
    std::size_t changed = 0;
    if (settings.Check || settings.Options.DryRun) {
        settings.Options.FileChanged = [&](const std::string& path, std::size_t removed) {
            std::printf("%s: %zu\n", path.c_str(), removed);
            ++changed;
        };
    }
    const ShowUserMessage show = [&](const UserMessage& message) {
        // --check reports only the files; the statistics say the same.
        if (message.Kind == MessageKind::Warning)
            Print(stderr, "warning: " + message.Text);
        else if (!settings.Check)
            Print(stdout, message.Text);
    };
    try {
        const std::optional<RemovalTotals> totals =
            RemoveProperties(settings.Folder, true, settings.Names, show, settings.Options);
        if (!totals) return 2;
        if (settings.Check) return changed > 0 ? 1 : 0;
        return totals->ErrorFiles > 0 ? 1 : 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "run_driver: %s\n", error.what());
        return 3;
    }
}
