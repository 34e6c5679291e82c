#pragma once
// The command line of strakel-cli: its options, the paths and the names.

#include "RemovalTypes.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::cli {

enum class CommandAction { Run, ShowHelp, ShowVersion, UsageError };

// A --name or a --names-file, in the order given.
struct NameOption {
    bool FromFile = false;  // Text is a names file's path ("-" standard input)
    std::string Text;
};

// How --check reports: "PATH: N" for each file, or each line to remove
// as compilers report ("gnu") or as GitHub Actions annotations.
enum class ReportFormat { Counts, Gnu, Github };

struct CommandLine {
    CommandAction Action = CommandAction::Run;
    std::string UsageProblem;  // what was wrong, for UsageError; printable
    // --paths: every argument is a PATH, and names come from options only.
    // Without it the first argument is FOLDER and the others are NAMEs.
    bool PathsForm = false;
    std::vector<std::string> Paths;  // FOLDER alone, or every PATH; as given, untrimmed
    bool ScanSubfolders = true;
    bool DryRun = false;
    bool Check = false;
    bool Diff = false;
    bool NoBackup = false;
    bool KeepLineEnds = false;
    bool Exact = false;
    bool ToText = false;
    std::vector<std::string> Masks;  // none: *.DFM
    unsigned Jobs = 0;               // 0: not given
    std::vector<NameOption> NameOptions;
    TextLines NameArguments;                // in the order given
    std::vector<std::string> Rules;         // --rule, each a valid rule
    std::vector<std::string> Presets;       // --preset, each a preset's name
    std::optional<std::string> ConfigPath;  // --config
    bool NoConfig = false;
    bool ListRules = false;
    ReportFormat Format = ReportFormat::Counts;
    // --stdin: one form text from standard input to standard output; no
    // paths. StdinPath (--stdin-path) names the file it stands for.
    bool Stdin = false;
    std::optional<std::string> StdinPath;
};

// The most --jobs takes.
constexpr unsigned kMostJobs = 1024;

// `arguments` are those after the program name. Options may stand anywhere
// before "--"; every argument after it is FOLDER, a NAME or a PATH.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// One name per line: a line ends at LF or CR LF, a last empty line is no
// entry, blank lines are kept as blank names.
TextLines SplitNameLines(std::string_view text);

// A names file that cannot be read; what() says which and why.
class NamesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text of a names file, "-" being standard input: its bytes as they
// are, or where a byte order mark says it is Unicode (UTF-8, or UTF-16
// where the host takes it) its UTF-8 text, the mark gone.
struct NamesText {
    std::string Text;
    bool Unicode = false;
};
NamesText ReadNamesFile(const std::string& path);

// The names of every --name and names file, in the order given, then the
// NAME arguments, as the form files spell them (host::FormTextSpelling): a
// name given in Unicode that they cannot spell goes to `unspellable`, as
// given, instead.
TextLines CollectNames(const CommandLine& commandLine, std::vector<std::string>& unspellable);

// The --rule texts as the form files spell them (host::FormTextSpelling),
// in the order given: a rule that they cannot spell (its value, since a
// rule's name is ASCII) goes to `unspellable`, as given, instead.
std::vector<std::string> SpellRules(const std::vector<std::string>& rules, std::vector<std::string>& unspellable);

// The synopsis line, and the full text of --help.
std::string_view UsageLine();
std::string_view HelpText();

}  // namespace strakel::cli
