#pragma once
// The host's file system, as narrow as the removal core needs it. This
// header, HostPosix.cpp and HostWin32.cpp are the only places that know
// which host the program runs on; the rest of the core is written once on
// top of them. Paths are 8-bit strings: on POSIX the bytes as they are, on
// Win32 UTF-8, which the host layer turns into UTF-16 at each call.

#include "RemovalTypes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace strakel::host {

// ---- What a failed call keeps ----
//
// Every call below that can fail keeps the system's reason for it: the
// error code the host gave (POSIX errno; Win32 GetLastError(), or the code
// a call returns), which ErrorText spells out. Where a call fails for a
// reason of the program's own (a path names a folder where a regular file
// was asked for) it keeps no code. A call that answers a question (whether
// a name is free, what kind of entry stands at a path) keeps the code of
// the system call behind an answer that stands for a failure.
//
// Status, Result<T> and Answer<Enum> stand in for the bool, std::optional
// and enum results they replaced, so that a caller that needs no reason
// reads them as before, and one that does asks Code():
//   const host::Status removed = host::RemoveEntry(path);
//   if (!removed) Tell("Cannot remove " + path + ": " + host::ErrorText(removed.Code()));
// Objects (InputFile, OutputFile, HeldFolder) keep the code of their last
// failed call in Code().

// The host's own error code: errno on POSIX, a Win32 error code on Windows;
// 0 for none.
struct ErrorCode {
    int Native = 0;

    explicit operator bool() const { return Native != 0; }
    bool operator==(const ErrorCode&) const = default;
};

// The system's reason for the code, in its own words and language as
// UTF-8, without the line break and closing full stop Windows ends it with:
// "Permission denied" on Linux, "Access is denied" on Windows. "" for no
// code.
std::string ErrorText(ErrorCode code);

// Success, or a failure and the code it keeps.
class Status {
public:
    Status() = default;  // success
    static Status Failed(ErrorCode code) {
        Status status;
        status.failed_ = true;
        status.code_ = code;
        return status;
    }

    explicit operator bool() const { return !failed_; }
    ErrorCode Code() const { return code_; }

private:
    bool failed_ = false;
    ErrorCode code_;
};

// A value, or none and the code of the failure that left it out: read as
// the std::optional<T> it converts to.
template <class T>
class Result {
public:
    Result() = default;
    Result(std::nullopt_t) {}
    Result(T value) : value_(std::move(value)) {}
    // What a call that keeps no code answered.
    explicit Result(std::optional<T> value) : value_(std::move(value)) {}
    static Result Failed(ErrorCode code) {
        Result result;
        result.code_ = code;
        return result;
    }

    bool has_value() const { return value_.has_value(); }
    explicit operator bool() const { return value_.has_value(); }
    const T& operator*() const& { return *value_; }
    T& operator*() & { return *value_; }
    T&& operator*() && { return *std::move(value_); }
    const T* operator->() const { return &*value_; }
    T* operator->() { return &*value_; }
    const T& value() const& { return value_.value(); }
    T& value() & { return value_.value(); }
    T&& value() && { return std::move(value_).value(); }
    template <class U>
    T value_or(U&& other) const& {
        return value_.value_or(std::forward<U>(other));
    }
    template <class U>
    T value_or(U&& other) && {
        return std::move(value_).value_or(std::forward<U>(other));
    }
    // Where there is no value: why, or no code where the system did not
    // fail.
    ErrorCode Code() const { return code_; }

    operator std::optional<T>() const& { return value_; }
    operator std::optional<T>() && { return std::move(value_); }

    // As std::optional compares: the codes do not count.
    friend bool operator==(const Result& a, const Result& b) { return a.value_ == b.value_; }
    friend bool operator==(const Result& a, const std::optional<T>& b) { return a.value_ == b; }
    friend bool operator==(const Result& a, const T& b) { return a.value_ == b; }
    friend bool operator==(const Result& a, std::nullopt_t) { return !a.value_; }

private:
    std::optional<T> value_;
    ErrorCode code_;
};

// One of a call's outcomes, read as the enum itself, and the code of the
// system call behind an outcome that stands for a failure.
template <class Enum>
class Answer {
public:
    explicit Answer(Enum value, ErrorCode code = {}) : value_(value), code_(code) {}

    operator Enum() const { return value_; }
    ErrorCode Code() const { return code_; }

private:
    Enum value_;
    ErrorCode code_;
};

#ifdef _WIN32
inline constexpr char Separator = '\\';
// The characters after which a file name starts: the separator, and the
// ":" after a drive letter.
inline constexpr std::string_view NameBreaks = "\\:";
// Whether a further name given to a file moves the ChangeStamp of its
// FileFacts: the status change time of POSIX moves, the last write time
// that Win32 takes does not.
inline constexpr bool LinkMovesChangeStamp = false;
#else
inline constexpr char Separator = '/';
inline constexpr std::string_view NameBreaks = "/";
inline constexpr bool LinkMovesChangeStamp = true;
#endif

// The index of the last byte of `path` that is one of `chars` (ASCII), or
// npos. The bytes of a path are UTF-8 on Win32 and, but for a rare locale,
// on POSIX: no byte of a character of more than one byte is an ASCII byte,
// so the byte found is always a character of its own.
inline std::size_t FindLastOf(std::string_view path, std::string_view chars) { return path.find_last_of(chars); }

// A property name as given to the program (on POSIX the bytes as given, on
// Win32 UTF-8) spelt as the form files spell it: POSIX the bytes
// themselves, Win32 the ANSI code page, exactly. Nothing where the name has
// no such spelling: any other would match another property, or none.
std::optional<std::string> FormTextSpelling(std::string_view name);

// Bytes of a form text (a property name, a name so spelt) as the program
// writes text to people: POSIX the bytes themselves, Win32 the ANSI code
// page's text in UTF-8, so that what FormTextSpelling spelt shows as given.
std::string FormTextShown(std::string_view bytes);

// The upper case of each byte 0x80-0xFF (at index byte - 0x80) in the
// host's character set for form texts where that set is single-byte:
// POSIX the current LC_CTYPE, Win32 the ANSI code page. A byte without an
// upper case of its own maps to itself. Nothing for a multi-byte set, where
// such a byte is only part of a character.
std::optional<std::array<unsigned char, 128>> HighByteUpperCase();

// Whether the host's file calls accept a path this long.
bool PathFits(std::string_view path);

// The attribute flags of a listed entry. POSIX reports a name beginning
// with "." as hidden and never reports system or volume label.
enum Attribute : std::uint32_t {
    ReadOnly = 1,
    Hidden = 2,
    System = 4,
    VolumeLabel = 8,
    Folder = 16,
    // A folder through which a walk may come back to a folder it reached
    // already, where the host can tell: on Win32 a reparse point (a
    // junction, a mount point, a link), without which NTFS has no way back
    // up. POSIX never sets it: a bind mount shows as a plain folder, and
    // its listing gives every folder's identity instead.
    MayLeadBack = 32,
    // Neither a regular file nor a folder (POSIX: a device, FIFO or socket,
    // or a link to one): listed only so that the names in a folder are all
    // known.
    OtherKind = 64,
    // A symbolic link (on Win32 a reparse point), listed as what it leads
    // to: a file so listed may be another listed file under a further name.
    Link = 128,
};

struct FolderEntry {
    std::string Name;
    std::uint32_t Attributes = 0;
};

// An entry that a listing saw but could not take: its name as near as the
// host can spell it, what is known of its attributes, and why.
struct PassedEntry {
    std::string Name;
    PassReason Reason = PassReason::Vanished;
    std::uint32_t Attributes = 0;
};

// What names a file or folder uniquely on this machine: device and inode,
// or volume serial number and file index.
struct FileId {
    std::uint64_t Volume = 0;
    std::uint64_t Index = 0;
    auto operator<=>(const FileId&) const = default;
};

// Lists every entry of `folder` (a path ending in Separator, or "" for the
// current folder) but "." and "..", in the host's order, links followed:
// a link to a folder is a folder. An entry's kind comes from the listing
// itself where the host gives it there, so that only a link is asked what
// it leads to; entries that are neither regular files nor folders come
// with OtherKind. Entries it cannot take go to `passedOver`: links that
// lead nowhere and entries gone when looked at. Every name the host's file
// system holds is listed, on Win32 in UTF-8 (see win32::Utf8Spelling).
// Fails when the folder cannot be listed, or its
// listing breaks off: `entries` then holds what was listed before.
// Where `folderId` is given, it is set to the identity of the folder as the
// listing opened it, where the host tells it with the listing (POSIX, from
// the open folder itself, once it could be opened); Win32 leaves it unset.
Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::vector<PassedEntry>& passedOver,
                  std::optional<FileId>* folderId = nullptr);

enum class PathKind { Missing, Folder, File, Other };

// What the path names, links followed, with the code of the look that
// found it Missing; and its identity where it names something.
Answer<PathKind> KindOf(const std::string& path);
Result<FileId> IdOf(const std::string& path);

// The identity of the entry itself, a link not followed.
Result<FileId> EntryIdOf(const std::string& path);

// What a file was when it was read: enough to give its rewrite the same
// access and to know it again.
struct FileFacts {
    std::uint64_t Size = 0;
    FileId Id;
    std::uint32_t Owner = 0;  // POSIX only
    std::uint32_t Group = 0;  // POSIX only
    std::uint32_t Mode = 0;   // POSIX permission bits; Win32 attribute flags
    // Moves whenever the file's content or attributes change (POSIX: the
    // status change time; Win32: the last write time).
    std::uint64_t ChangeStamp = 0;
    // The last write time.
    std::uint64_t ModifyStamp = 0;
    // How many names the file has.
    std::uint32_t Links = 1;

    bool operator==(const FileFacts&) const = default;
};

// The facts of the regular file at `path`, links followed, without opening
// it; none where no regular file is there (no code where something else
// is). Equal facts before and after mean the content is the same.
Result<FileFacts> FactsOf(const std::string& path);

// What guards a file besides its owner, group and permission bits, as the
// host keeps it: POSIX its extended attributes, the POSIX ACL
// (system.posix_acl_access) among them, as names and values; Win32 the
// discretionary ACL of its security descriptor and its attribute flags.
struct FileGuards {
    std::vector<std::pair<std::string, std::string>> Attributes;  // POSIX
    std::string Dacl;                                             // Win32: a self-relative security descriptor
    bool DaclProtected = false;                                   // Win32: it inherits nothing from the folder
    std::uint32_t Flags = 0;                                      // Win32: the file's attribute flags

    bool operator==(const FileGuards&) const = default;
};

// A regular file open for reading, others may read it but not write it
// (where the host has share modes). Never blocks on a FIFO or device put
// in a file's place: those are refused.
class InputFile {
public:
    explicit InputFile(const std::string& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    bool IsOpen() const;
    const FileFacts& Facts() const { return facts_; }
    // What guards the file, read through the open file itself; none where
    // it cannot be read.
    Result<FileGuards> Guards() const;
    // Up to `size` bytes; 0 at the end, -1 on failure.
    std::ptrdiff_t Read(char* into, std::size_t size);
    // Why the open or the last read failed; no code where the path names
    // something other than a regular file.
    ErrorCode Code() const { return error_; }

private:
    std::intptr_t handle_;
    FileFacts facts_;
    ErrorCode error_;
};

class HeldFolder;

// A file open for writing, shared with nobody.
class OutputFile {
public:
    enum class Mode {
        // A new file only: fails when any entry, a link included, stands
        // at the path, and never follows one. The file is locked until the
        // object goes (POSIX flock; Win32 shared with nobody but a rename),
        // so that another process can tell it belongs to a live run.
        CreateNew,
        // A new file, or an existing one emptied.
        CreateOrEmpty,
    };
    OutputFile(const std::string& path, Mode mode);
    // The same in a held folder: `path` names an entry of it.
    OutputFile(const HeldFolder& folder, const std::string& path, Mode mode);
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    bool IsOpen() const;
    // Why the open failed.
    bool NameTaken() const { return nameTaken_; }
    bool AccessRefused() const { return accessRefused_; }

    // Stores all the bytes or fails.
    bool Write(std::string_view bytes);
    // Where another process took the new file between its creation and its
    // lock: the name belongs to another run now.
    bool Busy() const { return busy_; }

    enum class AccessOutcome { Taken, GuardRefused, Failed };
    // Gives the file the access `original` had: POSIX its owner and group
    // where the process may set them, its extended attributes, and its
    // permission bits with the owner's write bit added; Win32 its DACL and
    // attribute flags. GuardRefused where a guard could not be set, which
    // leaves the file no safer than the original: it must not take its
    // place. Failed where a permitted change failed.
    AccessOutcome TakeAccessOf(const FileFacts& original, const FileGuards& guards);
    // Closes now, the lock kept until the object goes; false when the close
    // reports a failure to store.
    bool Close();

    // Why the open, Write, TakeAccessOf or Close failed, the last of them
    // that did; on a Busy file, the code of the failed lock where that was
    // the reason.
    ErrorCode Code() const { return error_; }

private:
    std::intptr_t handle_;
    std::intptr_t lock_ = -1;  // a duplicate that keeps the lock after Close
    // POSIX: the new file's owner and group as created, once known.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> createdAs_;
    bool nameTaken_ = false;
    bool accessRefused_ = false;
    bool busy_ = false;
    ErrorCode error_;
};

// Whether the process may create entries in the folder that holds `path`:
// where not, the code of the refusal.
Status MayCreateBeside(const std::string& path);

enum class LinkOutcome { Linked, NameTaken, NoHardLinks, Failed };

// Gives the file at `existing` the further name `newName` (a hard link, a
// link at `existing` not followed), never replacing anything. Every outcome
// but Linked keeps the code of the refusal.
Answer<LinkOutcome> LinkNoReplace(const std::string& existing, const std::string& newName);

// Renames within a folder, never replacing an existing entry.
Status RenameNoReplace(const std::string& from, const std::string& to);

// Moves `from` onto `to` in one rename, replacing the entry at `to`.
Status Replace(const std::string& from, const std::string& to);

// False where the host refuses to replace this file by a rename (Windows:
// a read-only file), so that its rewrite must rename it away first.
bool MayReplace(const FileFacts& target);

// Removes the entry (a link itself, not its target).
Status RemoveEntry(const std::string& path);

// What stands at a rewrite's new file name: nothing or a leftover of a run
// that ended (Free), a new file that another process holds locked, a live
// run's (Busy), or what is no leftover and cannot be removed, a folder say
// (Blocked). Busy and Blocked keep the code of the call that found them so,
// where one failed.
enum class NameState { Free, Busy, Blocked };

// The folder that holds a file, held open while the file is rewritten: its
// calls take paths of entries in that folder and act in the folder the file
// was read from, even when a folder on the path is renamed or replaced by a
// link meanwhile. Where the host cannot hold a folder so, they are the calls
// above on the paths as they are. On Win32 the file itself is opened for
// deletion instead, shared with everyone, which fails where another program
// holds it in a way that keeps its names from being removed: then IdOf
// tells nothing of it. Otherwise IdOf and EntryIdOf of the file's own path
// tell the identity of the entry that open found (a link not followed),
// asked of its handle then.
class HeldFolder {
public:
    // No folder: the calls take the paths as they are.
    HeldFolder() = default;
    explicit HeldFolder(const std::string& filePath);
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    ~HeldFolder();

    Answer<PathKind> KindOf(const std::string& path) const;
    Result<FileId> IdOf(const std::string& path) const;
    Result<FileId> EntryIdOf(const std::string& path) const;
    Answer<LinkOutcome> LinkNoReplace(const std::string& existing, const std::string& newName) const;
    Status RenameNoReplace(const std::string& from, const std::string& to) const;
    Status Replace(const std::string& from, const std::string& to) const;
    Status RemoveEntry(const std::string& path) const;
    // The facts of the entry itself, a link not followed; none where no
    // regular file is there.
    Result<FileFacts> FactsOf(const std::string& path) const;
    // What stands at a new file's name; with `remove`, a leftover nobody
    // holds is removed, so that Free means the name is free now.
    Answer<NameState> ClearLeftover(const std::string& path, bool remove) const;

    // Why the folder could not be held (POSIX), or why the file could not
    // be held for deletion (Win32); the calls above work on the paths as
    // they are then.
    ErrorCode Code() const { return error_; }

private:
    friend class OutputFile;
    std::intptr_t handle_ = -1;
    ErrorCode error_;
    // Win32: the file's path, and the identity of the entry there as the
    // constructor found it.
    std::string heldPath_;
    std::optional<FileId> heldId_;
};

// How many more files the process may hold open at once, where the host
// sets a limit it is likely to meet (POSIX: RLIMIT_NOFILE less the open
// descriptors); SIZE_MAX where it sets none.
std::size_t SpareDescriptors();

// Makes a write past the file size limit, or into a closed pipe, fail with
// an error the program reports, instead of killing the program in the
// middle of it. Called once at start-up; nothing to do where the host has
// no such signals.
void KeepWriteFailuresFromKilling();

// ---- The commit's seam ----
//
// Called by the commit protocol before each step of a file's rewrite, with
// the step and the form file's path. In the core's test build
// (strakel_removal_seamed, HostSeams.cpp) it calls the hook a test set,
// which may make the step fail (it throws), change the file system at that
// moment, or end the program there; the programs' core has no hook, and the
// call is empty.
#ifdef STRAKEL_FAULT_SEAMS
using CommitStepHook = std::function<void(CommitStep step, const std::string& path)>;
// Set from any thread; an empty function ends it. The run calls the hook
// on its own thread, a copy taken at each call, so a hook may start
// another run (which meets it too) or set another hook.
void SetCommitStepHook(CommitStepHook hook);
void BeforeCommitStep(CommitStep step, const std::string& path);
#else
inline void BeforeCommitStep(CommitStep, const std::string&) {}
#endif

#ifdef _WIN32
namespace win32 {

#ifdef STRAKEL_FAULT_SEAMS
// The fault seams, only in the core's test build (strakel_removal_seamed);
// the programs' core has none, and its moves and writes go straight to
// Windows.

// What real Windows does and wine does not, for tests under wine to bring
// about (a read-only file refusing to be replaced, a virus scanner holding
// a new file for a moment): called before each MoveFileExW with its
// arguments and flags. A result other than 0 (ERROR_SUCCESS) is taken as
// that move's error, and the move is not made. An empty function ends it.
using MoveFault = std::function<unsigned long(const std::string& from, const std::string& to, unsigned long flags)>;
void SetMoveFault(MoveFault fault);

// A full disk, which wine on a roomy file system cannot show: called before
// each WriteFile with the number of bytes to store; a smaller result stores
// that many and fails the write with ERROR_DISK_FULL.
using WriteFault = std::function<std::size_t(std::size_t wanted)>;
void SetWriteFault(WriteFault fault);
#endif

// The program's bytes of a UTF-16 text (a path, a name): UTF-8, a lone
// surrogate, which an NTFS name may hold, spelt in the three bytes of its
// code point (the generalized form of UTF-8 that is known as WTF-8), so
// that every name has exactly one spelling, which leads back to it.
std::string Utf8Spelling(std::wstring_view text);

// The device that an NT object name begins with, its first two parts:
// "\Device\HarddiskVolume2" of "\Device\HarddiskVolume2\forms\a.dfm", "\??\Z:" of
// "\??\Z:\forms"; "" where the name has no such beginning. What names a
// local volume in a file's identity (HostWin32.cpp).
std::wstring_view DeviceOfObjectName(std::wstring_view name);

// The UTF-16 text of such bytes; nothing where they are none (a byte of
// another code page, a character cut off or spelt too long, a pair of
// surrogates spelt apart).
std::optional<std::wstring> WideSpelling(std::string_view bytes);

// The UTF-16 text as the ANSI code page spells it, or nothing where the
// code page cannot spell it exactly: Windows' own conversion would spell
// it with "?" or with a look-alike ("a" for a full-width "ａ", '"' for a
// full-width quotation mark), which says something else.
std::optional<std::string> AnsiSpelling(std::wstring_view text);

}  // namespace win32
#endif

}  // namespace strakel::host
