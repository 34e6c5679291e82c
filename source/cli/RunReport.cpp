#include "RunReport.h"

#include "Host.h"
#include "PrintableText.h"

#include <type_traits>

namespace strakel::cli {
namespace {

std::string Warning(std::string_view before, const std::string& path, std::string_view after) {
    std::string text = "warning: ";
    text += before;
    text += PrintableText(path);
    text += after;
    text += '\n';
    return text;
}

std::string Note(std::string_view what, const std::string& path) {
    std::string text = "note: ";
    text += what;
    text += ": ";
    text += PrintableText(path);
    text += '\n';
    return text;
}

}  // namespace

std::string_view PassedOverNote(PassReason reason) {
    switch (reason) {
    case PassReason::PathTooLong: return "passed over, path too long";
    case PassReason::FolderUnlisted: return "passed over, folder cannot be listed";
    case PassReason::Vanished: return "passed over, vanished or a link that leads nowhere";
    }
    return "passed over";
}

std::optional<std::string> ErrorStreamTextOf(const RunEvent& event) {
    return std::visit(
        [](const auto& e) -> std::optional<std::string> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, event::InvalidPath>) {
                return "warning: Invalid path specified. Can not process.\n";
            } else if constexpr (std::is_same_v<E, event::BackupFailed>) {
                return Warning("Can not create back up copy for file: ", e.Path, "\nFile is not processed.");
            } else if constexpr (std::is_same_v<E, event::ChangedMeanwhile>) {
                return Warning("File changed while it was rewritten: ", e.Path, "\nFile is not processed.");
            } else if constexpr (std::is_same_v<E, event::LinkNote>) {
                return Warning("File is a symbolic link: ", e.Path,
                               "\nOnly the file it leads to is rewritten, where it is found as a file itself.");
            } else if constexpr (std::is_same_v<E, event::HardLinksNote>) {
                return Warning("File has other hard links: ", e.Path, "\nA rewrite would part it from them.");
            } else if constexpr (std::is_same_v<E, event::BrokenForm>) {
                return Warning("Can not remove properties from file: ", e.Path,
                               "\nThe result would not be a valid form file. File is not processed.");
            } else if constexpr (std::is_same_v<E, event::BinaryFile>) {
                return Note("left untouched, binary form file", e.Path);
            } else if constexpr (std::is_same_v<E, event::UnreadableForm>) {
                return Note("left untouched, cannot convert (" + PrintableText(e.Problem) + ")", e.Path);
            } else if constexpr (std::is_same_v<E, event::NameUnmatched>) {
                return Note("passed over, name matches no mask", e.Path);
            } else if constexpr (std::is_same_v<E, event::PassedOver>) {
                return Note(PassedOverNote(e.Reason), e.Path);
            } else {
                // The listing's count, changed files, progress and the
                // totals go to standard output where the mode asks.
                return std::nullopt;
            }
        },
        event);
}

std::string ChangeLineOf(const event::FileChanged& changed) {
    return PrintableText(changed.Path) + ": " + std::to_string(changed.Removed) + "\n";
}

std::string StatisticsText(const RemovalTotals& totals) {
    return "Total files found: " + std::to_string(totals.FilesFound) +
           "\nProperties were removed from: " + std::to_string(totals.FilesChanged) +
           "\nError files: " + std::to_string(totals.ErrorFiles) + "\n";
}

namespace {

std::string ErrorTextWithoutReason(const RemovalError& error) {
    switch (error.Kind()) {
    case RemovalErrorKind::OpenFile: return "Cannot open file " + PrintableText(error.Path());
    case RemovalErrorKind::CreateFile: return "Cannot create file " + PrintableText(error.Path());
    case RemovalErrorKind::StreamWrite: return "Stream write error";
    case RemovalErrorKind::OutOfMemory: return "Out of memory";
    }
    return PrintableText(error.what());
}

}  // namespace

std::string ErrorTextOf(const RemovalError& error) { return ErrorTextWithoutReason(error) + ReasonSuffixOf(error); }

std::string ReasonSuffixOf(const RemovalError& error) {
    // The system's own words, where the failing call left a code: UTF-8 on
    // Windows too, as the paths are.
    return error.Code() != 0 ? ": " + PrintableText(host::ErrorText(host::ErrorCode{error.Code()})) : std::string();
}

}  // namespace strakel::cli
