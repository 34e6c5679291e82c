#pragma once
// The text format of a form file on disk: bytes split into lines at CR LF,
// CR or LF, and written back with CR LF after every line.

#include "Host.h"
#include "RemovalTypes.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace strakel {

// One line of a form file's bytes, as the reading rule cuts it.
struct FormLine {
    std::string_view Text;      // without its line end
    std::size_t EndLength = 0;  // the line end after Text in its bytes: 0 (none), 1 (CR or LF) or 2 (CR LF)
};

// Cuts bytes into lines one at a time: a line ends at CR LF, at a lone CR or
// at a lone LF, and a line end that takes the last bytes of the text starts
// no further line. The lines point into the bytes.
class FormLineReader {
public:
    explicit FormLineReader(std::string_view bytes);
    bool Next(FormLine& line);
    // Where the next line starts.
    const char* Position() const { return at_; }

private:
    const char* at_;
    const char* end_;
};

// Collects the lines of a new form text and builds its bytes at their exact
// final size. Lines that stand one after another in their source are kept
// as one block, whatever their line ends, so the builder's own memory stays
// small beside the text.
class FormTextBuilder {
public:
    enum class LineEnds {
        CrLf,    // every line followed by CR LF
        AsRead,  // every line keeps its own line end, or none, byte for byte
    };
    explicit FormTextBuilder(LineEnds lineEnds = LineEnds::CrLf) : lineEnds_(lineEnds) {}

    void Add(const FormLine& line);
    // Whole lines with their line ends, as they stand in the source.
    void AddLines(std::string_view lines);
    std::string Build() const;

private:
    struct Piece {
        std::string_view Bytes;  // whole lines of the source, with their line ends
        bool Normalise;          // each line end (or a missing last one) becomes CR LF
    };
    void AddPiece(std::string_view bytes, bool normalise, std::size_t outputSize);

    LineEnds lineEnds_;
    std::vector<Piece> pieces_;
    std::size_t size_ = 0;
};

// Where the line that holds text[position] starts.
std::size_t LineStartOf(std::string_view text, std::size_t position);

// A form file as read: its bytes, and what it was on disk.
struct FormFileContent {
    std::string Bytes;
    // It holds a zero byte, so it is a binary form file that must never be
    // rewritten as a text form. When the first block shows it, the rest is
    // not read (unless asked for) and Bytes holds that block alone.
    bool Binary = false;
    host::FileFacts Facts;
    // What guards the file besides its owner and mode, read with it, for
    // its rewrite to keep; nullopt where they could not be read.
    std::optional<host::FileGuards> Guards;
};

// Reads the whole file into memory in one piece; a binary form file only
// with `wholeBinary`. Where `guardsWanted` is given, the file's guards are
// read only where it holds for the content read (its Bytes and Binary):
// a file that is not to be rewritten needs none, and asking for them is a
// call to the host for each file.
// Throws RemovalError("Cannot open file <path>") when the file cannot be
// opened, is not a regular file, or yields fewer bytes than its size.
FormFileContent ReadFormFile(const std::string& path, bool wholeBinary = false,
                             const std::function<bool(const FormFileContent&)>& guardsWanted = {});

// The bytes of ReadFormFile.
std::string ReadFormBytes(const std::string& path);

}  // namespace strakel
