#include "CommandLine.h"

#include "PrintableText.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace strakel::cli {

namespace {

// A names file holds a few hundred names at most; the limit keeps a wrong
// path (a device, a log) from filling the memory.
constexpr std::size_t kNamesFileLimit = std::size_t{64} << 20;
constexpr const char* kTooLarge = "larger than 64 MiB";
constexpr const char* kWrongKind = "not a regular file or a FIFO";

// What is wrong with a names file of this kind, or nothing.
const char* RefusedKind(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
    if (!S_ISREG(info.st_mode) && !S_ISFIFO(info.st_mode)) return kWrongKind;
    if (S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) > kNamesFileLimit) return kTooLarge;
    return nullptr;
}

// The whole stream up to the limit; `problem` says why it could not be read.
std::optional<std::string> ReadAll(std::FILE* stream, std::string& problem) {
    std::string content;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
        if (got > kNamesFileLimit - content.size()) {
            problem = kTooLarge;
            return std::nullopt;
        }
        content.append(buffer, got);
    }
    if (std::ferror(stream)) {
        problem = std::strerror(errno);
        return std::nullopt;
    }
    return content;
}

CommandLine Problem(std::string text) {
    CommandLine result;
    result.Action = CommandAction::UsageError;
    result.UsageProblem = std::move(text);
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    std::optional<std::string> folder;
    bool optionsEnded = false;
    auto takePositional = [&](const std::string& argument) {
        if (folder)
            result.NameArguments.push_back(argument);
        else
            folder = argument;
    };

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is an ordinary argument, as with most tools.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            takePositional(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        if (argument[1] != '-') return Problem("unrecognized option '" + PrintableText(argument) + "'");

        const std::size_t equals = argument.find('=');
        const std::string option = argument.substr(0, equals);
        const bool hasValue = equals != std::string::npos;
        if (option == "--names-file") {
            if (hasValue) {
                result.NamesFiles.push_back(argument.substr(equals + 1));
            } else if (i + 1 < arguments.size()) {
                result.NamesFiles.push_back(arguments[++i]);
            } else {
                return Problem("option '--names-file' requires an argument");
            }
            continue;
        }
        if (option != "--no-subfolders" && option != "--dry-run" && option != "--help" &&
            option != "--version")
            return Problem("unrecognized option '" + PrintableText(argument) + "'");
        if (hasValue) return Problem("option '" + PrintableText(option) + "' doesn't allow an argument");

        if (option == "--help") {
            result.Action = CommandAction::ShowHelp;
            return result;
        }
        if (option == "--version") {
            result.Action = CommandAction::ShowVersion;
            return result;
        }
        if (option == "--no-subfolders")
            result.ScanSubfolders = false;
        else
            result.DryRun = true;
    }

    if (!folder) return Problem("missing FOLDER");
    result.Folder = std::move(*folder);
    return result;
}

TextLines SplitNameLines(std::string_view text) {
    TextLines names;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        names.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return names;
}

std::string ReadNamesFile(const std::string& path) {
    const bool fromStdin = path == "-";
    const std::string source = fromStdin ? "standard input" : "names file '" + PrintableText(path) + "'";
    auto refuse = [&](std::string_view problem) {
        return NamesFileError("cannot read " + source + ": " + std::string(problem));
    };

    // Looked at before it is opened, so that opening a device does nothing.
    struct stat info {};
    if (!fromStdin && ::stat(path.c_str(), &info) != 0) throw refuse(std::strerror(errno));
    if (const char* problem = fromStdin ? nullptr : RefusedKind(info)) throw refuse(problem);

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(
        fromStdin ? nullptr : std::fopen(path.c_str(), "rb"), std::fclose);
    if (!fromStdin && !opened) throw refuse(std::strerror(errno));
    std::FILE* const stream = fromStdin ? stdin : opened.get();
    // Standard input may be anything; a named file is looked at once more in
    // case another took its place.
    if (!fromStdin) {
        if (::fstat(fileno(stream), &info) != 0) throw refuse(std::strerror(errno));
        if (const char* problem = RefusedKind(info)) throw refuse(problem);
    }

    std::string problem;
    std::optional<std::string> content = ReadAll(stream, problem);
    if (!content) throw refuse(problem);
    return std::move(*content);
}

TextLines CollectNames(const CommandLine& commandLine) {
    TextLines names;
    for (const std::string& path : commandLine.NamesFiles) {
        TextLines fromFile = SplitNameLines(ReadNamesFile(path));
        names.insert(names.end(), std::make_move_iterator(fromFile.begin()),
                     std::make_move_iterator(fromFile.end()));
    }
    names.insert(names.end(), commandLine.NameArguments.begin(), commandLine.NameArguments.end());
    return names;
}

std::string_view UsageLine() { return "Usage: strakel-cli [OPTIONS] FOLDER [NAME...]"; }

std::string_view HelpText() {
    return "Usage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
           "Remove the lines of the named properties from every Delphi text form file\n"
           "(*.DFM) in FOLDER and the folders below it. Each changed file keeps its old\n"
           "content as a .BAK backup beside it and is rewritten with CR LF line ends.\n"
           "A line goes when its text holds NAME followed by \" =\", in any letter case.\n"
           "\n"
           "  --names-file FILE  take names from FILE, one a line, before the NAME\n"
           "                     arguments; \"-\" reads standard input\n"
           "  --no-subfolders    scan FOLDER alone\n"
           "  --dry-run          change nothing; print \"PATH: N\" for each file that\n"
           "                     would be rewritten (N lines to remove), then the\n"
           "                     statistics\n"
           "  --help             show this help and exit\n"
           "  --version          show the version and exit\n"
           "  --                 end of options: the arguments after it are FOLDER\n"
           "                     and NAMEs even when they begin with \"-\"\n"
           "\n"
           "Exit status: 0 done, 1 done but some backups could not be made,\n"
           "2 usage error or invalid FOLDER, 3 the run ended with an error.\n";
}

}  // namespace strakel::cli
