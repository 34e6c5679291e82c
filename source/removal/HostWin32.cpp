// The host layer on Win32: "\" separates folders and ":" follows a drive
// letter; paths are UTF-8 inside the program, handed to the W functions in
// UTF-16, a long one in its "\\?\" form. Files are opened as
// whole handles, never through the C runtime, whose text mode would turn
// CR LF into LF.

#include "Host.h"

#include <windows.h>

#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace strakel::host {
namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
// INVALID_HANDLE_VALUE is no null pointer, so each open is checked on its
// own and only good handles are wrapped.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

HANDLE HandleOf(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }
std::intptr_t ValueOf(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }
const std::intptr_t kNoHandle = ValueOf(INVALID_HANDLE_VALUE);

// The code of the Win32 call that failed last on this thread.
ErrorCode LastError() { return {static_cast<int>(::GetLastError())}; }
ErrorCode CodeOf(DWORD error) { return {static_cast<int>(error)}; }

// The core's flags are Windows' own; the rest (archive, compressed...)
// mean nothing to it.
static_assert(ReadOnly == FILE_ATTRIBUTE_READONLY && Hidden == FILE_ATTRIBUTE_HIDDEN &&
              System == FILE_ATTRIBUTE_SYSTEM && Folder == FILE_ATTRIBUTE_DIRECTORY);
constexpr DWORD kKnownAttributes = ReadOnly | Hidden | System | VolumeLabel | Folder;

std::wstring NativePath(const std::string& path);

// Opens the entry itself for nothing but questions: any entry, a folder
// included, shared with everyone, following a link unless told not to.
UniqueHandle OpenForQuestions(const std::string& path, bool followLinks) {
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    const HANDLE handle =
        ::CreateFileW(NativePath(path).c_str(), FILE_READ_ATTRIBUTES,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    return UniqueHandle(handle);
}

// ---- What names an open file ----
//
// GetFileInformationByHandle names a file's volume by its serial number,
// which it asks the volume for at every call: under wine a service in
// another process answers, which takes about 1 ms, far more than the open
// and the read. A local volume is named as surely by its device, whose name
// begins the open handle's own name ("\Device\HarddiskVolume2\forms\a.dfm",
// under wine "\??\Z:\forms\a.dfm"), which the host tells at once. Either is
// what the host says of the very handle held, at the moment it is asked:
// an open file stays on its volume while it is open, so the name of the
// volume and the file's index there, asked through the same handle, name
// that file and no other. Nothing is kept from one question to the next
// (no volume by path, which a folder replaced by a junction or a mount
// point would make wrong) but the table that gives each device name a
// number of its own, which changes no answer. A file on a network share
// (a redirector's device, which holds many shares and so many volumes) is
// named by its volume's serial number, as Windows names it.

// The calls of ntdll.dll that have no Win32 form, looked up once; every
// Windows has them, and where one is missing the questions take Windows'
// slower road.
struct NativeCalls {
    using QueryFile = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FILE_INFORMATION_CLASS);
    using QueryVolume = NTSTATUS(NTAPI*)(HANDLE, PIO_STATUS_BLOCK, PVOID, ULONG, FS_INFORMATION_CLASS);
    using QueryObject = NTSTATUS(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
    QueryFile File = nullptr;
    QueryVolume Volume = nullptr;
    QueryObject Object = nullptr;
    bool Complete() const { return File != nullptr && Volume != nullptr && Object != nullptr; }
};

template <class Call>
Call NativeCall(HMODULE module, const char* name) {
    // GetProcAddress hands every function back under one type.
    if (module == nullptr) return nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
}

const NativeCalls& Native() {
    static const NativeCalls calls = [] {
        const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
        NativeCalls found;
        found.File = NativeCall<NativeCalls::QueryFile>(ntdll, "NtQueryInformationFile");
        found.Volume = NativeCall<NativeCalls::QueryVolume>(ntdll, "NtQueryVolumeInformationFile");
        found.Object = NativeCall<NativeCalls::QueryObject>(ntdll, "NtQueryObject");
        return found;
    }();
    return calls;
}

// Device names by the number each stands for in a FileId's Volume: above
// every serial number (32 bits), so that the two never meet. It only ever
// grows, under its lock, so that a name keeps its number while the process
// runs, on every thread.
class DeviceNumbers {
public:
    std::uint64_t NumberOf(std::wstring_view device) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto known = std::find(names_.begin(), names_.end(), device);
        if (known != names_.end()) return kFirst + static_cast<std::uint64_t>(known - names_.begin());
        names_.emplace_back(device);
        return kFirst + names_.size() - 1;
    }

private:
    static constexpr std::uint64_t kFirst = std::uint64_t(1) << 32;
    std::mutex mutex_;
    std::vector<std::wstring> names_;
};

DeviceNumbers deviceNumbers;

// FILE_REMOTE_DEVICE of the driver kit: a redirector's device.
constexpr ULONG kRemoteDevice = 0x10;

}  // namespace

namespace win32 {

std::wstring_view DeviceOfObjectName(std::wstring_view name) {
    if (name.size() < 2 || name[0] != L'\\') return {};
    const std::size_t second = name.find(L'\\', 1);
    if (second == std::wstring_view::npos || second == 1 || second + 1 == name.size() || name[second + 1] == L'\\')
        return {};
    return name.substr(0, name.find(L'\\', second + 1));
}

}  // namespace win32

namespace {

// The number of the local volume that the open entry is on, from the
// device its handle's name begins with; none where it is on a network
// share, or the host does not tell.
std::optional<std::uint64_t> LocalVolumeOf(HANDLE handle) {
    const NativeCalls& native = Native();
    if (!native.Complete()) return std::nullopt;
    IO_STATUS_BLOCK status{};
    FILE_FS_DEVICE_INFORMATION kind{};
    if (!NT_SUCCESS(native.Volume(handle, &status, &kind, sizeof kind, FileFsDeviceInformation)) ||
        (kind.Characteristics & kRemoteDevice) != 0) {
        return std::nullopt;
    }
    // Room for most paths; asked again with the room the host says it needs
    // where the name is longer.
    std::vector<unsigned char> room(sizeof(OBJECT_NAME_INFORMATION) + 1024 * sizeof(wchar_t));
    ULONG needed = 0;
    NTSTATUS asked =
        native.Object(handle, ObjectNameInformation, room.data(), static_cast<ULONG>(room.size()), &needed);
    if (!NT_SUCCESS(asked) && needed > room.size()) {
        room.resize(needed);
        asked = native.Object(handle, ObjectNameInformation, room.data(), static_cast<ULONG>(room.size()), &needed);
    }
    if (!NT_SUCCESS(asked)) return std::nullopt;
    OBJECT_NAME_INFORMATION name{};
    std::memcpy(&name, room.data(), sizeof name);
    if (name.Name.Buffer == nullptr) return std::nullopt;
    const std::wstring_view device =
        win32::DeviceOfObjectName(std::wstring_view(name.Name.Buffer, name.Name.Length / sizeof(wchar_t)));
    if (device.empty()) return std::nullopt;
    return deviceNumbers.NumberOf(device);
}

// What the core asks of an open entry.
struct EntryInfo {
    DWORD Attributes = 0;
    std::uint64_t Size = 0;
    std::uint64_t WriteTime = 0;
    DWORD Links = 1;
    FileId Id;
};

// The facts of the open entry, each asked of the handle itself: its
// attributes, size and number of names as the file system keeps them, its
// index on its volume, and its volume, named as above.
Result<EntryInfo> InfoOfHandle(HANDLE handle) {
    const NativeCalls& native = Native();
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    IO_STATUS_BLOCK status{};
    LARGE_INTEGER index{};
    const std::optional<std::uint64_t> local = LocalVolumeOf(handle);
    if (!local || !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) ||
        !NT_SUCCESS(native.File(handle, &status, &index, sizeof index, FileInternalInformation))) {
        // A network share's file, or a host that answers none of the
        // questions above: Windows' own answer.
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(handle, &info)) return Result<EntryInfo>::Failed(LastError());
        EntryInfo entry;
        entry.Attributes = info.dwFileAttributes;
        entry.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        entry.WriteTime = (static_cast<std::uint64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
                          info.ftLastWriteTime.dwLowDateTime;
        entry.Links = info.nNumberOfLinks;
        entry.Id = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        return entry;
    }
    EntryInfo entry;
    entry.Attributes = basic.FileAttributes;
    entry.Size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    entry.WriteTime = static_cast<std::uint64_t>(basic.LastWriteTime.QuadPart);
    entry.Links = standard.NumberOfLinks;
    entry.Id = {*local, static_cast<std::uint64_t>(index.QuadPart)};
    return entry;
}

// What the core keeps of a regular file; nothing for a folder or device.
std::optional<FileFacts> FactsOfHandle(HANDLE handle) {
    if (::GetFileType(handle) != FILE_TYPE_DISK) return std::nullopt;
    const Result<EntryInfo> info = InfoOfHandle(handle);
    if (!info || (info->Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::nullopt;
    FileFacts facts;
    facts.Size = info->Size;
    facts.Id = info->Id;
    facts.Mode = info->Attributes;
    facts.ChangeStamp = info->WriteTime;
    facts.ModifyStamp = facts.ChangeStamp;
    facts.Links = info->Links;
    return facts;
}

struct LocalFreer {
    void operator()(void* memory) const { ::LocalFree(memory); }
};

// The DACL of an open file's security descriptor, self-relative, and
// whether it is protected from inheritance. Asked with room for most
// descriptors, so that one question is enough where GetSecurityInfo asks
// two (the size, then the descriptor; under wine each is a request to the
// wineserver), and asked again with the room Windows says it needs.
bool DaclOf(HANDLE handle, std::string& dacl, bool& isProtected) {
    std::vector<char> room(1024);
    DWORD needed = 0;
    if (!::GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, room.data(), static_cast<DWORD>(room.size()),
                                   &needed)) {
        if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed <= room.size()) return false;
        room.resize(needed);
        if (!::GetKernelObjectSecurity(handle, DACL_SECURITY_INFORMATION, room.data(), static_cast<DWORD>(room.size()),
                                       &needed)) {
            return false;
        }
    }
    const PSECURITY_DESCRIPTOR descriptor = room.data();
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!::IsValidSecurityDescriptor(descriptor) || !::GetSecurityDescriptorControl(descriptor, &control, &revision))
        return false;
    isProtected = (control & SE_DACL_PROTECTED) != 0;
    dacl.assign(room.data(), ::GetSecurityDescriptorLength(descriptor));
    return true;
}

// Gives an open file the DACL of another's security descriptor.
Status SetDacl(HANDLE handle, const std::string& descriptor, bool isProtected) {
    auto* const raw = reinterpret_cast<PSECURITY_DESCRIPTOR>(const_cast<char*>(descriptor.data()));
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(raw, &present, &dacl, &defaulted)) return Status::Failed(LastError());
    const SECURITY_INFORMATION what = DACL_SECURITY_INFORMATION | (isProtected ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                               : UNPROTECTED_DACL_SECURITY_INFORMATION);
    // SetSecurityInfo returns its error rather than setting the last one.
    const DWORD error =
        ::SetSecurityInfo(handle, SE_FILE_OBJECT, what, nullptr, nullptr, present ? dacl : nullptr, nullptr);
    return error == ERROR_SUCCESS ? Status() : Status::Failed(CodeOf(error));
}

Result<FileId> IdAt(const std::string& path, bool followLinks) {
    const UniqueHandle handle = OpenForQuestions(path, followLinks);
    if (!handle) return Result<FileId>::Failed(LastError());
    const Result<EntryInfo> info = InfoOfHandle(handle.get());
    if (!info) return Result<FileId>::Failed(info.Code());
    return info->Id;
}

// Whether the ANSI code page spells characters in more than one byte (the
// double-byte code pages, and UTF-8 where Windows is set to use it); it
// cannot change while the process runs.
bool AnsiCodePageIsMultiByte() {
    static const bool multiByte = [] {
        CPINFO info{};
        return ::GetCPInfo(CP_ACP, &info) && info.MaxCharSize > 1;
    }();
    return multiByte;
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit < 0xDC00; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit < 0xE000; }

// From this length on a path is handed over in its "\\?\" form, in which
// Windows takes up to 32,767 characters, where the plain form stops at
// MAX_PATH; CreateDirectory stops 12 characters short of that already.
constexpr std::size_t kLongPathFrom = MAX_PATH - 12;
constexpr std::size_t kLongestPath = 32767;  // the closing zero counted
constexpr std::wstring_view kLongForm = L"\\\\?\\";
// The longest name in a folder, in UTF-16 units: NTFS, FAT32 and exFAT alike.
constexpr std::size_t kLongestName = 255;

// The path as the W functions take it. A long one is first made whole the
// way Windows makes the plain form whole (GetFullPathNameW: the current
// folder, "." and "..", a drive's own current folder, and the blanks and
// dots at the end of a name that the plain form drops), so that both forms
// name the same entry; "\\?\" then takes it as it is. "" where the path
// has no UTF-16 spelling, which no call takes.
std::wstring NativePath(const std::string& path) {
    std::optional<std::wstring> wide = win32::WideSpelling(path);
    if (!wide) return {};
    if (wide->size() < kLongPathFrom || wide->starts_with(kLongForm)) return std::move(*wide);
    const DWORD room = ::GetFullPathNameW(wide->c_str(), 0, nullptr, nullptr);
    if (room == 0) return {};
    std::wstring full(room, L'\0');
    const DWORD size = ::GetFullPathNameW(wide->c_str(), room, full.data(), nullptr);
    if (size == 0 || size >= room) return {};
    full.resize(size);
    // A device ("\\.\") stays as it is; a share is "\\?\UNC\server\share".
    if (full.starts_with(kLongForm) || full.starts_with(L"\\\\.\\")) return full;
    if (full.starts_with(L"\\\\")) return std::wstring(kLongForm) + L"UNC" + full.substr(1);
    return std::wstring(kLongForm) + full;
}

#ifdef STRAKEL_FAULT_SEAMS
// The test build's seams (Host.h), set from any thread.
std::mutex faultMutex;
win32::MoveFault moveFault;
win32::WriteFault writeFault;

template <class Fault>
Fault Current(const Fault& fault) {
    const std::lock_guard<std::mutex> lock(faultMutex);
    return fault;
}

// The error the move seam gives this move, or ERROR_SUCCESS.
DWORD MoveFaultError(const std::string& from, const std::string& to, DWORD flags) {
    const win32::MoveFault fault = Current(moveFault);
    return fault ? fault(from, to, flags) : ERROR_SUCCESS;
}

// How many of `wanted` bytes the write seam lets this write store.
std::size_t WriteFaultRoom(std::size_t wanted) {
    const win32::WriteFault fault = Current(writeFault);
    return fault ? std::min(fault(wanted), wanted) : wanted;
}
#else
// The programs' build has no seams: every move is tried, every write whole.
constexpr DWORD MoveFaultError(const std::string&, const std::string&, DWORD) { return ERROR_SUCCESS; }
constexpr std::size_t WriteFaultRoom(std::size_t wanted) { return wanted; }
#endif

// MoveFileExW, after the test build's seam has had its say.
bool MoveOnce(const std::string& from, const std::string& to, DWORD flags) {
    if (const DWORD error = MoveFaultError(from, to, flags); error != ERROR_SUCCESS) {
        ::SetLastError(error);
        return false;
    }
    return ::MoveFileExW(NativePath(from).c_str(), NativePath(to).c_str(), flags) != 0;
}

// Virus scanners and indexers open a freshly written file for a moment;
// while they hold it, a move of it fails with one of these errors.
bool MayPassSoon(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

constexpr auto kMoveRetryTime = std::chrono::milliseconds(1500);
constexpr auto kMoveRetryPause = std::chrono::milliseconds(50);

Status MoveWithRetries(const std::string& from, const std::string& to, DWORD flags) {
    const auto giveUp = std::chrono::steady_clock::now() + kMoveRetryTime;
    for (;;) {
        if (MoveOnce(from, to, flags)) return {};
        const DWORD error = ::GetLastError();
        if (!MayPassSoon(error) || std::chrono::steady_clock::now() >= giveUp) return Status::Failed(CodeOf(error));
        std::this_thread::sleep_for(kMoveRetryPause);
    }
}

// WriteFile, after the test build's seam has had its say.
bool WriteSome(HANDLE handle, std::string_view bytes, DWORD& put) {
    const std::size_t taken = WriteFaultRoom(bytes.size());
    const bool written = ::WriteFile(handle, bytes.data(), static_cast<DWORD>(taken), &put, nullptr) != 0;
    if (written && taken < bytes.size()) {
        ::SetLastError(ERROR_DISK_FULL);
        return false;
    }
    return written;
}

// The folder part of a path, with its separator: "c:\forms\" for
// "c:\forms\a.dfm", "c:" for "c:a.dfm", "" for a bare name.
std::string FolderOf(const std::string& path) {
    const std::size_t brk = FindLastOf(path, NameBreaks);
    return brk == std::string::npos ? std::string() : path.substr(0, brk + 1);
}

// Whether this process's token grants `access` to the folder: the check
// Windows itself will make, asked without changing anything. A refusal
// keeps the code Windows would give the call it asks for.
Status TokenGrants(const std::string& folder, DWORD access) {
    const SECURITY_INFORMATION wanted =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    const std::wstring native = NativePath(folder);
    DWORD size = 0;
    ::GetFileSecurityW(native.c_str(), wanted, nullptr, 0, &size);
    if (size == 0) return Status::Failed(LastError());
    std::unique_ptr<BYTE[]> descriptor(new BYTE[size]);
    if (!::GetFileSecurityW(native.c_str(), wanted, descriptor.get(), size, &size)) return Status::Failed(LastError());

    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &rawToken))
        return Status::Failed(LastError());
    const UniqueHandle processToken(rawToken);
    HANDLE rawImpersonation = nullptr;
    if (!::DuplicateToken(processToken.get(), SecurityImpersonation, &rawImpersonation))
        return Status::Failed(LastError());
    const UniqueHandle token(rawImpersonation);

    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    ::MapGenericMask(&access, &mapping);
    PRIVILEGE_SET privileges{};
    DWORD privilegesSize = sizeof privileges;
    DWORD granted = 0;
    BOOL allowed = FALSE;
    if (!::AccessCheck(descriptor.get(), token.get(), access, &mapping, &privileges, &privilegesSize, &granted,
                       &allowed)) {
        return Status::Failed(LastError());
    }
    return allowed ? Status() : Status::Failed(CodeOf(ERROR_ACCESS_DENIED));
}

// The text Windows keeps for the code, in UTF-16; "" where it has none.
std::wstring SystemMessage(DWORD code) {
    wchar_t* raw = nullptr;
    const DWORD size =
        ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
    const std::unique_ptr<void, LocalFreer> buffer(raw);
    return size == 0 || raw == nullptr ? std::wstring() : std::wstring(raw, size);
}

// The text in UTF-8; "" where it has no such spelling.
std::string Utf8Of(std::wstring_view text) {
    if (text.empty()) return {};
    const int wideSize = static_cast<int>(text.size());
    const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideSize, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string utf8(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_UTF8, 0, text.data(), wideSize, utf8.data(), size, nullptr, nullptr) != size)
        return {};
    return utf8;
}

}  // namespace

namespace win32 {

#ifdef STRAKEL_FAULT_SEAMS
void SetMoveFault(MoveFault fault) {
    const std::lock_guard<std::mutex> lock(faultMutex);
    moveFault = std::move(fault);
}

void SetWriteFault(WriteFault fault) {
    const std::lock_guard<std::mutex> lock(faultMutex);
    writeFault = std::move(fault);
}
#endif

// Windows' own conversion (WideCharToMultiByte with CP_UTF8) spells a lone
// surrogate as U+FFFD, the spelling of another name or of none; and
// MultiByteToWideChar refuses the three bytes that stand for one here.
std::string Utf8Spelling(std::wstring_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        if (IsHighSurrogate(code) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (code < 0x80) {
            bytes += static_cast<char>(code);
            continue;
        }
        // The lead byte, then six bits in each continuation byte.
        const int continuations = code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
        constexpr unsigned char kLeads[] = {0, 0xC0, 0xE0, 0xF0};
        bytes += static_cast<char>(kLeads[continuations] | (code >> (6 * continuations)));
        for (int shift = 6 * (continuations - 1); shift >= 0; shift -= 6)
            bytes += static_cast<char>(0x80 | ((code >> shift) & 0x3F));
    }
    return bytes;
}

std::optional<std::wstring> WideSpelling(std::string_view bytes) {
    std::wstring text;
    text.reserve(bytes.size());
    bool lastWasLoneHigh = false;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<wchar_t>(lead);
            lastWasLoneHigh = false;
            ++i;
            continue;
        }
        // 0xC0, 0xC1 and 0xF5 on only ever begin a spelling too long or a
        // code point past U+10FFFF.
        std::size_t length = 0;
        char32_t code = 0;
        char32_t least = 0;
        if (lead >= 0xC2 && lead < 0xE0) {
            length = 2, code = lead & 0x1F, least = 0x80;
        } else if (lead >= 0xE0 && lead < 0xF0) {
            length = 3, code = lead & 0x0F, least = 0x800;
        } else if (lead >= 0xF0 && lead < 0xF5) {
            length = 4, code = lead & 0x07, least = 0x10000;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - i < length) return std::nullopt;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF) return std::nullopt;
        // A pair spelt as two lone surrogates has a spelling of its own.
        if (IsLowSurrogate(code) && lastWasLoneHigh) return std::nullopt;
        lastWasLoneHigh = IsHighSurrogate(code);
        if (code >= 0x10000) {
            text += static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10));
            text += static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            text += static_cast<wchar_t>(code);
        }
        i += length;
    }
    return text;
}

// A name spelt with a look-alike would match another property, or none.
std::optional<std::string> AnsiSpelling(std::wstring_view text) {
    const int wideSize = static_cast<int>(text.size());
    if (wideSize == 0) return std::string();
    const wchar_t* const name = text.data();
    // UTF-8 spells every text but a broken one, and takes neither the
    // best-fit flag nor the question whether a default was used.
    const bool utf8 = ::GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* const askLossy = utf8 ? nullptr : &lossy;
    const int size = ::WideCharToMultiByte(CP_ACP, flags, name, wideSize, nullptr, 0, nullptr, askLossy);
    if (size <= 0 || lossy) return std::nullopt;
    std::string spelt(static_cast<std::size_t>(size), '\0');
    if (::WideCharToMultiByte(CP_ACP, flags, name, wideSize, spelt.data(), size, nullptr, askLossy) != size || lossy)
        return std::nullopt;
    // And back: only a spelling that leads to the same name is the name.
    std::wstring back(static_cast<std::size_t>(wideSize), L'\0');
    if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, spelt.data(), size, back.data(), wideSize) != wideSize ||
        back != text) {
        return std::nullopt;
    }
    return spelt;
}

}  // namespace win32

std::string ErrorText(ErrorCode code) {
    if (!code) return {};
    std::wstring text = SystemMessage(static_cast<DWORD>(code.Native));
    // Windows ends its messages with a line break, most of them after a
    // full stop; the reason stands at the end of a sentence of the caller's.
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
    if (!text.empty() && (text.back() == L'.' || text.back() == L'\u3002')) text.pop_back();
    const std::string utf8 = Utf8Of(text);
    return utf8.empty() ? "Unknown error " + std::to_string(static_cast<DWORD>(code.Native)) : utf8;
}

std::optional<std::array<unsigned char, 128>> HighByteUpperCase() {
    if (AnsiCodePageIsMultiByte()) return std::nullopt;
    std::array<unsigned char, 128> upper{};
    for (int byte = 0x80; byte < 256; ++byte) {
        upper[byte - 0x80] = static_cast<unsigned char>(byte);
        const char in = static_cast<char>(byte);
        wchar_t wide = 0;
        if (::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, &in, 1, &wide, 1) != 1) continue;
        // The upper case as Windows knows it, kept only where the code page
        // spells it in one byte of its own.
        wchar_t wideUpper = 0;
        if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &wide, 1, &wideUpper, 1) != 1) continue;
        char out = 0;
        BOOL lossy = FALSE;
        if (::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, &wideUpper, 1, &out, 1, nullptr, &lossy) == 1 &&
            !lossy) {
            upper[byte - 0x80] = static_cast<unsigned char>(out);
        }
    }
    return upper;
}

std::optional<std::string> FormTextSpelling(std::string_view name) {
    const std::optional<std::wstring> wide = win32::WideSpelling(name);
    if (!wide) return std::nullopt;
    return win32::AnsiSpelling(*wide);
}

std::string FormTextShown(std::string_view bytes) {
    if (bytes.empty()) return {};
    const int size = static_cast<int>(std::min<std::size_t>(bytes.size(), std::numeric_limits<int>::max()));
    const int wideSize = ::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wideSize <= 0) return std::string(bytes);
    std::wstring wide(static_cast<std::size_t>(wideSize), L'\0');
    if (::MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wideSize) != wideSize)
        return std::string(bytes);
    return win32::Utf8Spelling(wide);
}

bool PathFits(std::string_view path) {
    // Each name has a limit of its own, which only the last one can be new
    // to. A relative path is measured as it stands: the current folder
    // comes on top of it in the "\\?\" form.
    const std::optional<std::wstring> wide = win32::WideSpelling(path);
    if (!wide) return false;
    const std::size_t nameStart = wide->find_last_of(L"\\:") + 1;  // 0 where there is neither
    return wide->size() + kLongForm.size() < kLongestPath && wide->size() - nameStart <= kLongestName;
}

Status ListFolder(const std::string& folder, std::vector<FolderEntry>& entries, std::vector<PassedEntry>& passedOver,
                  std::optional<FileId>*) {
    // The find data gives each entry's kind; a folder's identity is asked
    // by the scan only where a walk may come back through it (MayLeadBack).
    const std::wstring pattern = NativePath(folder + '*');
    if (pattern.empty()) return Status::Failed(CodeOf(ERROR_INVALID_NAME));
    WIN32_FIND_DATAW data{};
    const HANDLE rawFind = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                              FIND_FIRST_EX_LARGE_FETCH);
    if (rawFind == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Status() : Status::Failed(CodeOf(error));  // an empty drive
    }
    const UniqueFind find(rawFind);
    do {
        const std::wstring_view wideName = data.cFileName;
        if (wideName == L"." || wideName == L"..") continue;
        DWORD attributes = data.dwFileAttributes;
        std::string name = win32::Utf8Spelling(wideName);
        // A link is followed: what it leads to decides. One that leads
        // nowhere is passed over.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            // Its attributes alone: what it leads to needs no identity.
            const UniqueHandle target = OpenForQuestions(folder + name, true);
            FILE_BASIC_INFO basic{};
            if (!target || !::GetFileInformationByHandleEx(target.get(), FileBasicInfo, &basic, sizeof basic)) {
                passedOver.push_back({std::move(name), PassReason::Vanished, attributes & kKnownAttributes});
                continue;
            }
            attributes = (attributes & ~FILE_ATTRIBUTE_DIRECTORY) | (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY);
            entries.push_back({std::move(name), (attributes & kKnownAttributes) | MayLeadBack | Link});
            continue;
        }
        entries.push_back({std::move(name), attributes & kKnownAttributes});
    } while (::FindNextFileW(find.get(), &data));
    // The end, or a listing that broke off.
    const DWORD error = ::GetLastError();
    return error == ERROR_NO_MORE_FILES ? Status() : Status::Failed(CodeOf(error));
}

// The attributes alone: the kind needs no identity, whose volume serial
// number is a question of its own (under wine, to a service in another
// process).
Answer<PathKind> KindOf(const std::string& path) {
    const UniqueHandle handle = OpenForQuestions(path, true);
    if (!handle) return Answer(PathKind::Missing, LastError());
    FILE_BASIC_INFO basic{};
    // Devices such as NUL open but tell nothing.
    if (!::GetFileInformationByHandleEx(handle.get(), FileBasicInfo, &basic, sizeof basic))
        return Answer(PathKind::Other);
    if ((basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Answer(PathKind::Folder);
    return Answer(::GetFileType(handle.get()) == FILE_TYPE_DISK ? PathKind::File : PathKind::Other);
}

Result<FileId> IdOf(const std::string& path) { return IdAt(path, true); }

Result<FileId> EntryIdOf(const std::string& path) { return IdAt(path, false); }

Result<FileFacts> FactsOf(const std::string& path) {
    const UniqueHandle handle = OpenForQuestions(path, true);
    if (!handle) return Result<FileFacts>::Failed(LastError());
    return Result<FileFacts>(FactsOfHandle(handle.get()));
}

InputFile::InputFile(const std::string& path)
    // Others may read the file while it is read, but a program that has it
    // open for writing makes the open fail, and none can start writing.
    : handle_(ValueOf(::CreateFileW(NativePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr))) {
    if (handle_ == kNoHandle) {
        error_ = LastError();
        return;
    }
    const std::optional<FileFacts> facts = FactsOfHandle(HandleOf(handle_));
    if (!facts) {
        ::CloseHandle(HandleOf(handle_));
        handle_ = kNoHandle;
        return;
    }
    facts_ = *facts;
}

InputFile::~InputFile() {
    if (handle_ != kNoHandle) ::CloseHandle(HandleOf(handle_));
}

Result<FileGuards> InputFile::Guards() const {
    FileGuards guards;
    guards.Flags = facts_.Mode;
    // A host that keeps no security descriptor has no DACL to hand on.
    if (!DaclOf(HandleOf(handle_), guards.Dacl, guards.DaclProtected)) guards.Dacl.clear();
    return guards;
}

bool InputFile::IsOpen() const { return handle_ != kNoHandle; }

std::ptrdiff_t InputFile::Read(char* into, std::size_t size) {
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(size, std::numeric_limits<DWORD>::max()));
    DWORD got = 0;
    if (!::ReadFile(HandleOf(handle_), into, wanted, &got, nullptr)) {
        error_ = LastError();
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

// A new file's guards are read and set through its own handle.
constexpr DWORD kNewFileAccess = GENERIC_WRITE | WRITE_DAC | READ_CONTROL | FILE_READ_ATTRIBUTES;

OutputFile::OutputFile(const std::string& path, Mode mode)
    // Shared with nobody while it is written; a new file only with a rename
    // of its own, so that it stays held until it takes its place. An
    // existing file is emptied after the open: CREATE_ALWAYS would refuse a
    // hidden or system file.
    : handle_(
          ValueOf(::CreateFileW(NativePath(path).c_str(), mode == Mode::CreateNew ? kNewFileAccess : GENERIC_WRITE,
                                mode == Mode::CreateNew ? FILE_SHARE_DELETE : 0, nullptr,
                                mode == Mode::CreateNew ? CREATE_NEW : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr))) {
    if (handle_ == kNoHandle) {
        const DWORD error = ::GetLastError();
        error_ = CodeOf(error);
        nameTaken_ = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
        accessRefused_ = error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
        return;
    }
    if (mode == Mode::CreateOrEmpty && !::SetEndOfFile(HandleOf(handle_))) {
        error_ = LastError();
        ::CloseHandle(HandleOf(handle_));
        handle_ = kNoHandle;
        return;
    }
    // A second handle of the same open file keeps its share mode after Close.
    HANDLE held = nullptr;
    if (mode == Mode::CreateNew && ::DuplicateHandle(::GetCurrentProcess(), HandleOf(handle_), ::GetCurrentProcess(),
                                                     &held, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        lock_ = ValueOf(held);
    }
}

OutputFile::OutputFile(const HeldFolder&, const std::string& path, Mode mode) : OutputFile(path, mode) {}

OutputFile::~OutputFile() {
    if (handle_ != kNoHandle) ::CloseHandle(HandleOf(handle_));
    if (lock_ != -1 && lock_ != kNoHandle) ::CloseHandle(HandleOf(lock_));
}

bool OutputFile::IsOpen() const { return handle_ != kNoHandle; }

bool OutputFile::Write(std::string_view bytes) {
    // WriteFile takes at most 4 GiB less one byte a call.
    constexpr std::size_t kMostPerCall = std::size_t(1) << 30;
    while (!bytes.empty()) {
        DWORD put = 0;
        if (!WriteSome(HandleOf(handle_), bytes.substr(0, kMostPerCall), put)) {
            error_ = LastError();
            return false;
        }
        if (put == 0) return false;
        bytes.remove_prefix(put);
    }
    return true;
}

OutputFile::AccessOutcome OutputFile::TakeAccessOf(const FileFacts&, const FileGuards& guards) {
    const HANDLE handle = HandleOf(handle_);
    // The DACL only where it differs from what the new file inherited, so
    // that a host that keeps no such thing refuses nothing.
    std::string own;
    bool ownProtected = false;
    if (!guards.Dacl.empty() &&
        (!DaclOf(handle, own, ownProtected) || own != guards.Dacl || ownProtected != guards.DaclProtected)) {
        if (const Status set = SetDacl(handle, guards.Dacl, guards.DaclProtected); !set) {
            error_ = set.Code();
            return AccessOutcome::GuardRefused;
        }
    }
    // The attributes, read-only among them: the rewritten file is guarded
    // as the original was.
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
        error_ = LastError();
        return AccessOutcome::Failed;
    }
    const DWORD wanted = guards.Flags & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                         FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
    if (wanted != 0 && (basic.FileAttributes & wanted) != wanted) {
        basic.FileAttributes = (basic.FileAttributes & ~FILE_ATTRIBUTE_NORMAL) | wanted;
        if (!::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic)) {
            error_ = LastError();
            return AccessOutcome::GuardRefused;
        }
    }
    return AccessOutcome::Taken;
}

bool OutputFile::Close() {
    if (handle_ == kNoHandle) return true;
    const bool closed = ::CloseHandle(HandleOf(handle_)) != 0;
    if (!closed) error_ = LastError();
    handle_ = kNoHandle;
    return closed;
}

Status MayCreateBeside(const std::string& path) {
    std::string folder = FolderOf(path);
    if (folder.empty() || folder.back() == ':') folder += '.';
    return TokenGrants(folder, FILE_ADD_FILE);
}

Answer<LinkOutcome> LinkNoReplace(const std::string& existing, const std::string& newName) {
    if (::CreateHardLinkW(NativePath(newName).c_str(), NativePath(existing).c_str(), nullptr))
        return Answer(LinkOutcome::Linked);
    const DWORD error = ::GetLastError();
    switch (error) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: return Answer(LinkOutcome::NameTaken, CodeOf(error));
    // FAT and exFAT, network shares without links, and a file that has
    // as many names as NTFS allows.
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_TOO_MANY_LINKS: return Answer(LinkOutcome::NoHardLinks, CodeOf(error));
    default: return Answer(LinkOutcome::Failed, CodeOf(error));
    }
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
    // Without MOVEFILE_REPLACE_EXISTING the move fails where `to` exists.
    return MoveWithRetries(from, to, 0);
}

Status Replace(const std::string& from, const std::string& to) {
    // Windows refuses to move a file onto a read-only one: the flag comes
    // off for the move, and back where the move fails.
    const DWORD attributes = ::GetFileAttributesW(NativePath(to).c_str());
    const bool readOnly = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    if (readOnly && !::SetFileAttributesW(NativePath(to).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return Status::Failed(LastError());
    const Status moved = MoveWithRetries(from, to, MOVEFILE_REPLACE_EXISTING);
    if (!moved && readOnly) ::SetFileAttributesW(NativePath(to).c_str(), attributes);
    return moved;
}

bool MayReplace(const FileFacts& target) {
    // Windows refuses to move a file onto a read-only one.
    return (target.Mode & FILE_ATTRIBUTE_READONLY) == 0;
}

// Sets the attribute flags alone (times of zero are left as they are).
bool SetAttributesOf(HANDLE file, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) != 0;
}

Status RemoveEntry(const std::string& path) {
    if (::DeleteFileW(NativePath(path).c_str())) return {};
    // A read-only file refuses to go: a new file or backup copy of a
    // read-only form file keeps its flag, and a backup link shares the flag
    // of a form file made read-only while it was rewritten.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
    if (error != ERROR_ACCESS_DENIED || attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
        return Status::Failed(CodeOf(error));
    }
    // The flag comes off for the removal, and goes back on through a handle
    // held on the file where the file keeps another name, which would lose
    // it otherwise.
    if (!::SetFileAttributesW(NativePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return Status::Failed(LastError());
    const HANDLE opened = ::CreateFileW(NativePath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    const UniqueHandle file(opened == INVALID_HANDLE_VALUE ? nullptr : opened);
    FILE_STANDARD_INFO standard{};
    if (!file || !::GetFileInformationByHandleEx(file.get(), FileStandardInfo, &standard, sizeof standard)) {
        const ErrorCode failed = LastError();
        ::SetFileAttributesW(NativePath(path).c_str(), attributes);
        return Status::Failed(failed);
    }
    const bool removed = ::DeleteFileW(NativePath(path).c_str()) != 0;
    const ErrorCode failed = LastError();
    if (!removed || standard.NumberOfLinks > 1) SetAttributesOf(file.get(), attributes);
    if (removed) return {};
    return Status::Failed(failed);
}

// The value of handle_ for a file that another program holds so that its
// names cannot be removed.
constexpr std::intptr_t kNamesHeld = -2;

// Win32's path functions cannot name an entry relative to a folder's handle: on
// Windows a rewrite's calls take its paths as they are. A file that another
// program has open without delete sharing cannot lose a name: a backup link
// made to it could not be taken back, so the rewrite does not begin. The
// open that asks so tells the identity of the entry at the path too, as it
// is at that moment, for IdOf to give of that path: the question whether
// the file there is the one read is asked once, of the handle that found
// it.
HeldFolder::HeldFolder(const std::string& filePath) {
    const HANDLE probe = ::CreateFileW(NativePath(filePath).c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        const UniqueHandle held(probe);
        if (const Result<EntryInfo> info = InfoOfHandle(probe)) {
            heldPath_ = filePath;
            heldId_ = info->Id;
        }
        return;
    }
    error_ = LastError();
    if (error_ == CodeOf(ERROR_SHARING_VIOLATION)) handle_ = kNamesHeld;
}

HeldFolder::~HeldFolder() = default;

Answer<PathKind> HeldFolder::KindOf(const std::string& path) const { return host::KindOf(path); }

Result<FileId> HeldFolder::IdOf(const std::string& path) const {
    if (handle_ == kNamesHeld) return Result<FileId>::Failed(error_);
    if (heldId_ && path == heldPath_) return *heldId_;
    return host::IdOf(path);
}

Result<FileId> HeldFolder::EntryIdOf(const std::string& path) const {
    if (heldId_ && path == heldPath_) return *heldId_;
    return host::EntryIdOf(path);
}

Answer<LinkOutcome> HeldFolder::LinkNoReplace(const std::string& existing, const std::string& newName) const {
    return host::LinkNoReplace(existing, newName);
}

Status HeldFolder::RenameNoReplace(const std::string& from, const std::string& to) const {
    return host::RenameNoReplace(from, to);
}

Status HeldFolder::Replace(const std::string& from, const std::string& to) const { return host::Replace(from, to); }

Status HeldFolder::RemoveEntry(const std::string& path) const { return host::RemoveEntry(path); }

Result<FileFacts> HeldFolder::FactsOf(const std::string& path) const {
    const UniqueHandle handle = OpenForQuestions(path, false);
    if (!handle) return Result<FileFacts>::Failed(LastError());
    return Result<FileFacts>(FactsOfHandle(handle.get()));
}

Answer<NameState> HeldFolder::ClearLeftover(const std::string& path, bool remove) const {
    const DWORD attributes = ::GetFileAttributesW(NativePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Answer(NameState::Free);
        return Answer(NameState::Blocked, CodeOf(error));
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return Answer(NameState::Blocked);
    // Opened shared with nobody: a live run's new file, held open until it
    // takes its place, refuses that. Closed, the open removes it.
    const auto open = [&] {
        return ::CreateFileW(NativePath(path).c_str(), DELETE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | (remove ? FILE_FLAG_DELETE_ON_CLOSE : 0), nullptr);
    };
    HANDLE handle = open();
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        // A leftover keeps the read-only flag of the file it was made for.
        if (!remove) return Answer(NameState::Free);
        if (::SetFileAttributesW(NativePath(path).c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) handle = open();
    }
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        return Answer(error == ERROR_SHARING_VIOLATION ? NameState::Busy : NameState::Blocked, CodeOf(error));
    }
    ::CloseHandle(handle);
    return Answer(NameState::Free);
}

// Windows has no such signals: a failed write is an error return already.
// Windows sets no limit on handles that a run could meet.
std::size_t SpareDescriptors() { return SIZE_MAX; }

void KeepWriteFailuresFromKilling() {}

}  // namespace strakel::host
