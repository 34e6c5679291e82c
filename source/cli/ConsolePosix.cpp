#include "Console.h"

#include <unistd.h>

namespace strakel::cli {

// POSIX hands the arguments over as the bytes they are.
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

int StatOfPath(const std::string& path, struct stat& info) { return ::stat(path.c_str(), &info); }

std::FILE* OpenToRead(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::optional<std::string> Utf8OfUtf16(std::string_view, bool) { return std::nullopt; }

bool WriteToStream(std::FILE* stream, std::string_view text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() && !std::ferror(stream);
}

// POSIX streams carry bytes unchanged already.
void PrepareStandardStreams() {}

bool ErrorStreamShowsProgress() { return ::isatty(STDERR_FILENO) != 0; }

}  // namespace strakel::cli
