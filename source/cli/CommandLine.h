#pragma once
// The command line of strakel-cli: its options, the folder and the names.

#include "RemovalTypes.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace strakel::cli {

enum class CommandAction { Run, ShowHelp, ShowVersion, UsageError };

struct CommandLine {
    CommandAction Action = CommandAction::Run;
    std::string UsageProblem;              // what was wrong, for UsageError
    std::string Folder;                    // as given, untrimmed
    bool ScanSubfolders = true;
    bool DryRun = false;
    std::vector<std::string> NamesFiles;   // in the order given; "-" is stdin
    TextLines NameArguments;               // in the order given
};

// `arguments` are those after the program name. Options may stand anywhere
// before "--"; every argument after it is FOLDER or a NAME.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// One name per line: a line ends at LF or CR LF, a last empty line is no
// entry, blank lines are kept as blank names.
TextLines SplitNameLines(std::string_view text);

// A names file that cannot be read; what() says which and why.
class NamesFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole content of a names file, "-" being standard input.
std::string ReadNamesFile(const std::string& path);

// The names of every names file, in order, then the NAME arguments.
TextLines CollectNames(const CommandLine& commandLine);

// The synopsis line, and the full text of --help.
std::string_view UsageLine();
std::string_view HelpText();

}  // namespace strakel::cli
