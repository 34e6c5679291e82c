#include "UserTexts.h"

#include <type_traits>
#include <utility>

namespace strakel {
namespace {

UserMessage Warning(std::string text) { return {MessageKind::Warning, "Warning", std::move(text)}; }

UserMessage InvalidPathWarning() { return Warning("Invalid path specified. Can not process."); }

UserMessage BackupWarning(const std::string& path) {
    return Warning("Can not create back up copy for file: " + path + "\r\nFile is not processed.");
}

UserMessage ChangedWarning(const std::string& path) {
    return Warning("File changed while it was rewritten: " + path + "\r\nFile is not processed.");
}

UserMessage LinkNote(const std::string& path) {
    return Warning("File is a symbolic link: " + path +
                   "\r\nOnly the file it leads to is rewritten, where it is found as a file itself.");
}

UserMessage HardLinksNote(const std::string& path) {
    return Warning("File has other hard links: " + path + "\r\nA rewrite would part it from them.");
}

UserMessage BrokenFormMessage(const std::string& path) {
    return Warning("Can not remove properties from file: " + path +
                   "\r\nThe result would not be a valid form file. File is not processed.");
}

UserMessage StatisticsMessage(const RemovalTotals& totals) {
    return {MessageKind::Information, "Statistics",
            "Total files found: " + std::to_string(totals.FilesFound) + "\r\nProperties were removed from: " +
                std::to_string(totals.FilesChanged) + "\r\nError files: " + std::to_string(totals.ErrorFiles)};
}

}  // namespace

std::optional<UserMessage> WindowMessageOf(const RunEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<UserMessage> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::InvalidPath>) {
                return InvalidPathWarning();
            } else if constexpr (std::is_same_v<E, event::BackupFailed>) {
                return BackupWarning(e.Path);
            } else if constexpr (std::is_same_v<E, event::ChangedMeanwhile>) {
                return ChangedWarning(e.Path);
            } else if constexpr (std::is_same_v<E, event::LinkNote>) {
                return LinkNote(e.Path);
            } else if constexpr (std::is_same_v<E, event::HardLinksNote>) {
                return HardLinksNote(e.Path);
            } else if constexpr (std::is_same_v<E, event::BrokenForm>) {
                return BrokenFormMessage(e.Path);
            } else if constexpr (std::is_same_v<E, event::RunDone>) {
                return StatisticsMessage(e.Totals);
            } else {
                // Listing, progress, changed files, binary and unreadable
                // files, entries passed over: the window says nothing of
                // them but in the totals.
                return std::nullopt;
            }
        },
        event);
}

void MessageObserver::On(const RunEvent& event) {
    if (const std::optional<UserMessage> message = WindowMessageOf(event)) show_(*message);
}

std::string RemovalErrorText(RemovalErrorKind kind, const std::string& path) {
    switch (kind) {
    case RemovalErrorKind::OpenFile: return "Cannot open file " + path;
    case RemovalErrorKind::CreateFile: return "Cannot create file " + path;
    case RemovalErrorKind::StreamWrite: return "Stream write error";
    case RemovalErrorKind::OutOfMemory: return "Out of memory";
    }
    return "Out of memory";
}

RemovalError::RemovalError(RemovalErrorKind kind, const std::string& path, int code)
    : RemovalErrorFacts{kind, path, code}, std::runtime_error(RemovalErrorText(kind, path)) {}

}  // namespace strakel
