#include "CommandLine.h"

#include "Console.h"
#include "Host.h"
#include "PrintableText.h"
#include "Rules.h"

#include <algorithm>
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

// The options without a value, and what each sets.
struct Switch {
    std::string_view Option;
    bool CommandLine::*Field;
    bool Value;
};

constexpr Switch kSwitches[] = {
    {"--paths", &CommandLine::PathsForm, true},
    {"--no-subfolders", &CommandLine::ScanSubfolders, false},
    {"--dry-run", &CommandLine::DryRun, true},
    {"--check", &CommandLine::Check, true},
    {"--diff", &CommandLine::Diff, true},
    {"--no-backup", &CommandLine::NoBackup, true},
    {"--keep-line-ends", &CommandLine::KeepLineEnds, true},
    {"--exact", &CommandLine::Exact, true},
    {"--to-text", &CommandLine::ToText, true},
    {"--no-config", &CommandLine::NoConfig, true},
    {"--list-rules", &CommandLine::ListRules, true},
    {"--stdin", &CommandLine::Stdin, true},
};

constexpr std::string_view kValueOptions[] = {"--name",   "--names-file", "--mask",   "--jobs",      "--rule",
                                              "--preset", "--config",     "--format", "--stdin-path"};

std::optional<unsigned> ParseJobs(std::string_view text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    unsigned jobs = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        jobs = jobs * 10 + static_cast<unsigned>(digit - '0');
    }
    if (jobs < 1 || jobs > kMostJobs) return std::nullopt;
    return jobs;
}

// Sets what a value option says; false with `problem` set when the value is bad.
bool TakeValue(CommandLine& result, std::string_view option, const std::string& value, std::string& problem) {
    if (option == "--name") {
        result.NameOptions.push_back({false, value});
    } else if (option == "--names-file") {
        result.NameOptions.push_back({true, value});
    } else if (option == "--mask") {
        result.Masks.push_back(value);
    } else if (option == "--rule") {
        if (!ParseRule(value, problem)) return false;
        result.Rules.push_back(value);
    } else if (option == "--preset") {
        if (!PresetRules(value)) {
            problem = "no preset '" + PrintableText(value) + "' (" + std::string(PresetNames()) + ")";
            return false;
        }
        result.Presets.push_back(value);
    } else if (option == "--config") {
        result.ConfigPath = value;
    } else if (option == "--stdin-path") {
        result.StdinPath = value;
    } else if (option == "--format") {
        if (value != "gnu" && value != "github") {
            problem = "option '--format' takes gnu or github, not '" + PrintableText(value) + "'";
            return false;
        }
        result.Format = value == "gnu" ? ReportFormat::Gnu : ReportFormat::Github;
    } else if (const std::optional<unsigned> jobs = ParseJobs(value)) {
        result.Jobs = *jobs;
    } else {
        problem = "option '--jobs' takes a number from 1 to " + std::to_string(kMostJobs) + ", not '" +
                  PrintableText(value) + "'";
        return false;
    }
    return true;
}

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kSaveAsUtf8 = "UTF-16 text; save it as UTF-8";

// UTF-16 without a byte order mark: a first character that is a zero byte
// beside another; no 8-bit names file begins so (a file of zero bytes alone
// is 8-bit: one name that matches nothing).
bool IsUnmarkedUtf16(std::string_view text) { return text.size() >= 2 && (text[0] == '\0') != (text[1] == '\0'); }

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine result;
    std::vector<std::string> positionals;
    bool optionsEnded = false;

    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone "-" is an ordinary argument, as with most tools.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            positionals.push_back(argument);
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
        if (std::find(std::begin(kValueOptions), std::end(kValueOptions), option) != std::end(kValueOptions)) {
            std::string value;
            if (hasValue)
                value = argument.substr(equals + 1);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return Problem("option '" + option + "' requires an argument");
            std::string problem;
            if (!TakeValue(result, option, value, problem)) return Problem(std::move(problem));
            continue;
        }

        const auto flag = std::find_if(std::begin(kSwitches), std::end(kSwitches),
                                       [&](const Switch& s) { return s.Option == option; });
        if (flag == std::end(kSwitches) && option != "--help" && option != "--version")
            return Problem("unrecognized option '" + PrintableText(argument) + "'");
        if (hasValue) return Problem("option '" + PrintableText(option) + "' doesn't allow an argument");
        if (option == "--help" || option == "--version") {
            result.Action = option == "--help" ? CommandAction::ShowHelp : CommandAction::ShowVersion;
            return result;
        }
        result.*(flag->Field) = flag->Value;
    }

    // A dry run reports what the real run would do, backups included; a
    // check and a diff report what a rewrite changes, and print nothing else.
    if (result.DryRun && (result.Check || result.Diff))
        return Problem(std::string("options '--dry-run' and '") + (result.Check ? "--check" : "--diff") +
                       "' cannot be combined");

    if (result.ConfigPath && result.NoConfig) return Problem("options '--config' and '--no-config' cannot be combined");
    if (result.Format != ReportFormat::Counts && (!result.Check || result.Diff))
        return Problem(result.Diff ? "options '--format' and '--diff' cannot be combined"
                                   : "option '--format' needs '--check'");
    if (result.StdinPath && !result.Stdin) return Problem("option '--stdin-path' needs '--stdin'");
    if (result.Stdin) {
        // The text comes and goes by the standard streams alone.
        for (const auto& [set, option] : {std::pair{result.PathsForm, "--paths"},
                                          {result.DryRun, "--dry-run"},
                                          {result.Check, "--check"},
                                          {result.Diff, "--diff"},
                                          {result.ListRules, "--list-rules"},
                                          {result.ToText, "--to-text"}})
            if (set) return Problem(std::string("options '--stdin' and '") + option + "' cannot be combined");
        if (!positionals.empty()) return Problem("option '--stdin' takes no FOLDER or PATH");
        return result;
    }

    if (result.PathsForm) {
        result.Paths = std::move(positionals);
        return result;
    }
    // --list-rules finds the config file from FOLDER, or else from the
    // current folder.
    if (positionals.empty()) return result.ListRules ? result : Problem("missing FOLDER");
    result.Paths.push_back(std::move(positionals.front()));
    result.NameArguments.assign(std::make_move_iterator(positionals.begin() + 1),
                                std::make_move_iterator(positionals.end()));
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

NamesText ReadNamesFile(const std::string& path) {
    const bool fromStdin = path == "-";
    const std::string source = fromStdin ? "standard input" : "names file '" + PrintableText(path) + "'";
    auto refuse = [&](std::string_view problem) {
        return NamesFileError("cannot read " + source + ": " + std::string(problem));
    };

    // Looked at before it is opened, so that opening a device does nothing.
    struct stat info {};
    if (!fromStdin && StatOfPath(path, info) != 0) throw refuse(std::strerror(errno));
    if (const char* problem = fromStdin ? nullptr : RefusedKind(info)) throw refuse(problem);

    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(fromStdin ? nullptr : OpenToRead(path), std::fclose);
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
    // Editors on Windows begin Unicode text with a byte order mark, which
    // would become part of the first name.
    if (content->starts_with(kUtf8ByteOrderMark)) return {content->substr(kUtf8ByteOrderMark.size()), true};
    const bool bigEndian = content->starts_with(kUtf16BigEndianMark);
    if (bigEndian || content->starts_with(kUtf16LittleEndianMark)) {
        const std::string_view units = std::string_view(*content).substr(2);
        std::optional<std::string> text = Utf8OfUtf16(units.substr(0, units.size() / 2 * 2), bigEndian);
        // Names are compared with the form files' bytes: where the host
        // cannot spell UTF-16 names so, they would match nothing, and a
        // check over them would pass for clean.
        if (!text) throw refuse(kSaveAsUtf8);
        if (units.size() % 2 != 0) throw refuse("UTF-16 text cut off in the middle of a character");
        return {std::move(*text), true};
    }
    // Without its mark, UTF-16 is told from the code page's bytes only by a
    // guess, on which no names are taken.
    if (IsUnmarkedUtf16(*content))
        throw refuse(Utf8OfUtf16({}, false) ? "UTF-16 text without a byte order mark; save it with one" : kSaveAsUtf8);
    return {std::move(*content), false};
}

TextLines CollectNames(const CommandLine& commandLine, std::vector<std::string>& unspellable) {
    TextLines names;
    // Names in Unicode are spelt as the form files spell them; those of a
    // names file without a byte order mark are that spelling already.
    auto take = [&](std::string name, bool unicode) {
        if (!unicode) {
            names.push_back(std::move(name));
        } else if (std::optional<std::string> spelt = host::FormTextSpelling(name)) {
            names.push_back(std::move(*spelt));
        } else {
            unspellable.push_back(std::move(name));
        }
    };
    for (const NameOption& option : commandLine.NameOptions) {
        if (!option.FromFile) {
            take(option.Text, true);
            continue;
        }
        const NamesText file = ReadNamesFile(option.Text);
        for (std::string& name : SplitNameLines(file.Text)) take(std::move(name), file.Unicode);
    }
    for (const std::string& name : commandLine.NameArguments) take(name, true);
    return names;
}

std::vector<std::string> SpellRules(const std::vector<std::string>& rules, std::vector<std::string>& unspellable) {
    std::vector<std::string> spelt;
    for (const std::string& rule : rules) {
        if (std::optional<std::string> text = host::FormTextSpelling(rule))
            spelt.push_back(std::move(*text));
        else
            unspellable.push_back(rule);
    }
    return spelt;
}

std::string_view UsageLine() {
    return "Usage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
           "  or:  strakel-cli --paths [OPTIONS] [PATH...]\n"
           "  or:  strakel-cli --stdin [--stdin-path PATH] [OPTIONS]";
}

std::string_view HelpText() {
    return "Usage: strakel-cli [OPTIONS] FOLDER [NAME...]\n"
           "  or:  strakel-cli --paths [OPTIONS] [PATH...]\n"
           "  or:  strakel-cli --stdin [--stdin-path PATH] [OPTIONS]\n"
           "Remove the lines of the named properties from Delphi text form files.\n"
           "A line goes when its text holds a name followed by \" =\", in any letter\n"
           "case, with the further lines of a value that it opens. Each changed file\n"
           "keeps its old content as a .BAK backup beside it and is rewritten with\n"
           "CR LF line ends.\n"
           "\n"
           "The first form scans FOLDER and the folders below it for form files\n"
           "(*.DFM). With --paths every argument is a PATH: a folder, scanned the same\n"
           "way, or a form file; the names then come from --name and --names-file.\n"
           "The project's .strakel.toml, the first found from each path upwards (up\n"
           "to a folder holding .git), adds its presets, rules, names, masks and\n"
           "options (man strakel-cli: CONFIG FILE).\n"
           "\n"
           "Names and rules:\n"
           "  --name NAME         a property name; may be repeated\n"
           "  --names-file FILE   names from FILE, one a line; \"-\" reads standard\n"
           "                      input; a file, a FIFO or standard input, up to 64 MiB\n"
           "                      (the options in the order given, then the NAMEs)\n"
           "  --exact             a line goes only when its text begins with the name\n"
           "                      followed by \" =\"\n"
           "  --rule RULE         NAME the whole name, NAME* any name it begins,\n"
           "                      NAME = VALUE only with that value on its line,\n"
           "                      NAME@Class or Class.NAME only in objects of that\n"
           "                      class; may be repeated: --rule 'OldCreateOrder = False'\n"
           "  --preset NAME       the built-in rules of vcl, fmx or lcl: --preset vcl\n"
           "  --list-rules        change nothing; print each name and rule in force\n"
           "                      and where it came from: --list-rules src\n"
           "Config file:\n"
           "  --config FILE       take FILE for every path: --config ci/strakel.toml\n"
           "  --no-config         take none: --no-config --preset vcl src\n"
           "Clean filter:\n"
           "  --stdin             the form text on standard input, cleaned, to standard\n"
           "                      output; binary input as it came:\n"
           "                      --stdin --preset vcl < Unit1.dfm > clean.dfm\n"
           "  --stdin-path PATH   the file the text stands for: its config file and the\n"
           "                      masks count (git: --stdin --stdin-path %f)\n"
           "Files:\n"
           "  --paths             every argument is a PATH\n"
           "  --mask PATTERN      form files are those whose names match PATTERN (\"*\"\n"
           "                      and \"?\", any letter case) instead of *.DFM; may be\n"
           "                      repeated; a named file that matches none is passed over\n"
           "  --no-subfolders     scan each folder alone\n"
           "What is done:\n"
           "  --dry-run           change nothing; print \"PATH: N\" for each file that\n"
           "                      would be rewritten (N lines to remove), then the\n"
           "                      statistics\n"
           "  --check             change nothing; print \"PATH: N\" for each file with\n"
           "                      something to remove; exit 1 if there is one\n"
           "  --format FORMAT     with --check: a line for each line to remove, as\n"
           "                      \"PATH:LINE: removes NAME (rule RULE)\" (gnu) or as\n"
           "                      GitHub annotations (github): --check --format gnu\n"
           "  --diff              change nothing; print a unified diff of each rewrite\n"
           "                      (with --check: the diff alone, and --check's status)\n"
           "  --no-backup         rewrite each file in place, keeping no .BAK backup\n"
           "  --keep-line-ends    kept lines keep their own line ends, and a last line\n"
           "                      without one stays so\n"
           "  --to-text           rewrite each binary form file (TPF0, also behind a\n"
           "                      16-bit resource header) as its text form, as the\n"
           "                      form designer writes it, the names removed; text\n"
           "                      forms are left as they are (with --check: exit 1\n"
           "                      while binary forms remain)\n"
           "  --jobs N            work on N threads: over a FOLDER, each rewrites one\n"
           "                      folder's files at a time, else they read and filter\n"
           "                      ahead (default: as many as the processors this\n"
           "                      process may use, at most 8; 1: one file at a time)\n"
           "  --help              show this help and exit\n"
           "  --version           show the version and exit\n"
           "  --                  end of options: the arguments after it are FOLDER,\n"
           "                      NAMEs or PATHs even when they begin with \"-\"\n"
           "\n"
           "Exit status:\n"
           "  0  done; with --check: nothing to remove\n"
           "  1  done, but some backups could not be made or some binary forms\n"
           "     could not be converted; with --check: something to remove, or a\n"
           "     binary form to convert\n"
           "  2  usage error, a bad config file, a names file that cannot be read,\n"
           "     or a FOLDER or PATH that is neither a folder nor a file\n"
           "  3  the run ended with an error (a file could not be read or written,\n"
           "     memory ran out), or output could not be written\n"
           "\n"
           "Examples:\n"
           "  strakel-cli src ExplicitLeft ExplicitTop\n"
           "  strakel-cli --dry-run --names-file names.txt --no-subfolders src\n"
           "  strakel-cli --check --paths --name Left --exact -- Unit1.dfm Unit2.dfm\n"
           "  strakel-cli --diff --mask '*.fmx' --mask '*.lfm' src\n"
           "  strakel-cli --no-backup --keep-line-ends --jobs 4 --preset vcl src\n"
           "  strakel-cli --check --format gnu --paths -- $(git ls-files '*.dfm')\n";
}

}  // namespace strakel::cli
