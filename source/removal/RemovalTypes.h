#pragma once
// Value types that travel between the removal core and its callers.

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace strakel {

// An ordered list of 8-bit byte strings, each without its line break:
// form file contents, the names list and scan results all take this shape.
using TextLines = std::vector<std::string>;

// Where a pattern's name must stand in a line's trimmed text, before " =".
enum class NameMatch {
    Anywhere,   // anywhere, the end of a longer name too
    WholeName,  // the text begins with the name
    Prefix,     // the text begins with a name that begins with this one
};

// One name to look for, and what else its line must hold.
struct NamePattern {
    std::string Name;
    NameMatch Match = NameMatch::Anywhere;
    // Where set (with WholeName or Prefix), the line's value after " =",
    // trimmed, must be this: letter case ignored where it is an identifier,
    // byte for byte otherwise. Only the text on the name's own line is
    // compared, so a multi-line value matches none but its opening text.
    std::optional<std::string> Value;
    // Where set (with WholeName or Prefix), the property must belong to an
    // object of this class, as the form's text tells it (FormObjects.h's
    // ClassTakes); a line whose object cannot be told does not match.
    std::optional<std::string> ObjectClass;
};

// The outcome of one removal run.
struct RemovalTotals {
    std::size_t FilesFound = 0;
    std::size_t FilesChanged = 0;
    std::size_t ErrorFiles = 0;

    bool operator==(const RemovalTotals&) const = default;
};

enum class MessageKind { Warning, Information };

// The steps of one file's rewrite, in their order (CommitProtocol.h).
enum class CommitStep {
    WriteTemporary,  // the new text into a new file beside the form file
    LinkBackup,      // the form file's further name, its backup name
    MoveIntoPlace,   // the new file renamed onto the form file's path
};

// Why a scan passed over an entry within its reach.
enum class PassReason {
    PathTooLong,     // longer than the host's file calls take
    FolderUnlisted,  // a folder that could not be listed, or not to its end
    Vanished,        // gone when looked at, or a link that leads nowhere
};

// A message the run wants the user to see; Text may hold CR LF line breaks.
struct UserMessage {
    MessageKind Kind = MessageKind::Information;
    std::string Title;
    std::string Text;

    bool operator==(const UserMessage&) const = default;
};

// Supplied by the caller: shows one message and returns once the user has
// dismissed it.
using ShowUserMessage = std::function<void(const UserMessage&)>;

// What ended a run.
enum class RemovalErrorKind {
    OpenFile,     // a listed file could not be opened or read whole
    CreateFile,   // a file could not be created
    StreamWrite,  // not every byte of a new file was stored
    OutOfMemory,  // memory ran out
};

// What a RemovalError tells besides its text. A base of its own, filled
// before the text is made: building the error then touches no member of a
// polymorphic object, which a sanitizer's check would only pass with a free
// descriptor, and the error may be made where none is left.
struct RemovalErrorFacts {
    RemovalErrorKind Kind;
    std::string Path;
    int Code;
};

// A failure that ends a whole run. what() is the exact text the user sees:
// "Cannot open file <path>", "Cannot create file <path>",
// "Stream write error" or "Out of memory" (UserTexts.h).
class RemovalError : private RemovalErrorFacts, public std::runtime_error {
public:
    // `path`: the file the failure met, where there is one; `code`: the
    // system's error code of the failed call, where the host kept one
    // (0: none).
    explicit RemovalError(RemovalErrorKind kind, const std::string& path = {}, int code = 0);

    RemovalErrorKind Kind() const { return RemovalErrorFacts::Kind; }
    const std::string& Path() const { return RemovalErrorFacts::Path; }
    int Code() const { return RemovalErrorFacts::Code; }
};

}  // namespace strakel
