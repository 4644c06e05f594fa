// The platform on Windows: the byte ("A") calls with the console's code page for names, as
// DOS programs see them, raw handles for standard output and error, and the Win32 error
// codes turned into the DOS numbers (most of them are the same numbers).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/kept_bytes.h"
#include "platform/platform.h"

namespace platform {
namespace {

Status DosError(DWORD error, Status otherwise) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
      return kFileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return kPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return kAccessDenied;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_HANDLE_EOF:
    case ERROR_FILE_TOO_LARGE:
      return kDiskFull;
    default:
      return otherwise;
  }
}

HANDLE Handle(File file) { return reinterpret_cast<HANDLE>(file.handle); }
// The unfinished file, marked by a handle that is about to be closed, is then known by its
// name alone.
void ForgetHandle(HANDLE handle);
// Set by the console's handler, on its own thread, once it ends the process: the program's
// thread writes nothing more, so that the handler's line is the last.
volatile LONG g_ending = 0;
void WaitIfEnding() {
  if (InterlockedCompareExchange(&g_ending, 0, 0) != 0) Sleep(INFINITE);
}
File FromHandle(HANDLE handle) { return File{reinterpret_cast<std::intptr_t>(handle)}; }

// The last part of a path.
std::string_view BaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\:");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// Whether `path` names one of the devices every directory holds (CON, PRN, AUX, NUL, COM1 to
// COM9, LPT1 to LPT9), with any extension: they are there, and they are no files.
bool IsDevice(std::string_view path) {
  std::string_view name = BaseName(path);
  name = name.substr(0, name.find('.'));
  std::string upper;
  for (char c : name)
    upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  return upper.size() == 4 &&
         (upper.compare(0, 3, "COM") == 0 || upper.compare(0, 3, "LPT") == 0) && upper[3] >= '1' &&
         upper[3] <= '9';
}

// Opens the standard handle `which` on NUL when it is closed; answers whether it was.
bool OpenIfClosed(DWORD which, DWORD access) {
  HANDLE handle = GetStdHandle(which);
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE) return false;
  HANDLE null = CreateFileA("NUL", access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (null != INVALID_HANDLE_VALUE) SetStdHandle(which, null);
  return true;
}

// Which file the handle is; a volume of serial 0 is one that Wine cannot tell.
bool IdentityOf(HANDLE handle, FileIdentity& identity) {
  FILE_ID_INFO information;
  if (!GetFileInformationByHandleEx(handle, FileIdInfo, &information, sizeof information))
    return false;
  std::uint64_t index = 0;
  std::memcpy(&index, information.FileId.Identifier, sizeof index);
  identity =
      FileIdentity{information.VolumeSerialNumber, index, information.VolumeSerialNumber != 0};
  return true;
}

}  // namespace

unsigned ProcessorsForThisProcess() {
  DWORD_PTR process = 0, system = 0;
  if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0) return 1;
  unsigned count = 0;
  for (; process != 0; process &= process - 1)
    ++count;
  return count;
}

// The console's handler runs on a thread of its own, whatever the other threads do.
EndSignalsBlockedForNewThreads::EndSignalsBlockedForNewThreads() : saved_() {}

EndSignalsBlockedForNewThreads::~EndSignalsBlockedForNewThreads() = default;

std::string_view Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// The first arguments in the console's code page, each ended by a NUL, in one block that
// lives as long as the process.
Status Arguments(int /*argc*/, char** /*argv*/, std::span<std::string_view> first,
                 std::size_t& count) {
  count = 0;
  int all = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &all);
  if (wide == nullptr) return kOutOfMemory;
  count = all > 1 ? static_cast<std::size_t>(all - 1) : 0;
  const std::size_t taken = std::min(count, first.size());
  std::size_t room = 0;
  for (std::size_t i = 0; i < taken; ++i)
    room += static_cast<std::size_t>(
        WideCharToMultiByte(CP_OEMCP, 0, wide[i + 1], -1, nullptr, 0, nullptr, nullptr));
  char* bytes = static_cast<char*>(std::malloc(room + 1));
  if (bytes == nullptr) {
    LocalFree(wide);
    return kOutOfMemory;
  }
  for (std::size_t i = 0, at = 0; i < taken; ++i) {
    const int size = WideCharToMultiByte(CP_OEMCP, 0, wide[i + 1], -1, bytes + at,
                                         static_cast<int>(room - at), nullptr, nullptr);
    const std::size_t length = size > 1 ? static_cast<std::size_t>(size - 1) : 0;
    first[i] = std::string_view(bytes + at, length);
    at += static_cast<std::size_t>(std::max(size, 0));
  }
  LocalFree(wide);
  return 0;
}

bool PrepareProcess() {
  // Names are the console code page's bytes, as on DOS; a missing drive is an error number,
  // never a dialog.
  SetFileApisToOEM();
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  OpenIfClosed(STD_INPUT_HANDLE, GENERIC_READ);
  bool output_closed = OpenIfClosed(STD_OUTPUT_HANDLE, GENERIC_WRITE);
  OpenIfClosed(STD_ERROR_HANDLE, GENERIC_WRITE);
  return output_closed;
}

void EndProcess(int status) { ExitProcess(static_cast<UINT>(status)); }

File StandardOutput() { return FromHandle(GetStdHandle(STD_OUTPUT_HANDLE)); }

File StandardError() { return FromHandle(GetStdHandle(STD_ERROR_HANDLE)); }

bool IsTerminal(File file) {
  DWORD mode = 0;
  return file.is_open() && GetConsoleMode(Handle(file), &mode) != 0;
}

void WriteStandardError(std::string_view bytes) {
  WaitIfEnding();
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()),
            &written, nullptr);
}

Status OpenForReading(const std::string& host_path, File& file, FileVersion* version) {
  HANDLE handle = CreateFileA(host_path.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return DosError(GetLastError(), kGeneralFailure);
  // A device or a pipe put in a file's place is refused.
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      (version != nullptr && !VersionOf(FromHandle(handle), *version))) {
    CloseHandle(handle);
    return kAccessDenied;
  }
  file = FromHandle(handle);
  return 0;
}

Status Read(File file, char* buffer, std::size_t capacity, std::size_t& got) {
  got = 0;
  if (!file.is_open()) return kGeneralFailure;
  DWORD n = 0;
  if (!ReadFile(Handle(file), buffer, static_cast<DWORD>(capacity), &n, nullptr)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return DosError(error, kReadFault);
  }
  got = n;
  return 0;
}

// A positioned ReadFile moves the handle's own position as well, which its callers never use.
Status ReadAt(File file, std::uint64_t offset, char* buffer, std::size_t capacity,
              std::size_t& got) {
  got = 0;
  if (!file.is_open()) return kGeneralFailure;
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!ReadFile(Handle(file), buffer, static_cast<DWORD>(capacity), &n, &at)) {
    DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) return 0;
    return DosError(error, kReadFault);
  }
  got = n;
  return 0;
}

Status WriteAll(File file, std::string_view bytes) {
  if (!file.is_open()) return kGeneralFailure;
  WaitIfEnding();
  while (!bytes.empty()) {
    DWORD n = 0;
    if (!WriteFile(Handle(file), bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr))
      return DosError(GetLastError(), kWriteFault);
    if (n == 0) return kDiskFull;
    bytes.remove_prefix(n);
  }
  return 0;
}

// Windows gathers writes only for unbuffered files: the pieces go out one after another.
Status WriteAll(File file, std::span<const std::string_view> pieces) {
  for (std::string_view piece : pieces)
    if (Status status = WriteAll(file, piece)) return status;
  return 0;
}

Status Close(File& file) {
  if (!file.is_open()) return kGeneralFailure;
  HANDLE handle = Handle(file);
  file.handle = -1;
  ForgetHandle(handle);
  return CloseHandle(handle) ? 0 : DosError(GetLastError(), kGeneralFailure);
}

Status Rewind(File file) {
  LARGE_INTEGER start = {};
  return SetFilePointerEx(Handle(file), start, nullptr, FILE_BEGIN)
             ? 0
             : DosError(GetLastError(), kGeneralFailure);
}

std::uint64_t Position(File file) {
  LARGE_INTEGER none = {}, at = {};
  return SetFilePointerEx(Handle(file), none, &at, FILE_CURRENT) && at.QuadPart > 0
             ? static_cast<std::uint64_t>(at.QuadPart)
             : 0;
}

// Windows sets no small limit on handles; this one keeps the program's use bounded.
std::size_t ReserveHandles(std::size_t wanted, std::size_t /*kept_back*/) {
  return std::min<std::size_t>(wanted, 4096);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.index == b.index && (a.device == b.device || !a.device_known || !b.device_known);
}

bool IdentifyFile(File file, FileIdentity& identity) {
  return GetFileType(Handle(file)) == FILE_TYPE_DISK && IdentityOf(Handle(file), identity);
}

namespace {

std::int64_t Ticks(const LARGE_INTEGER& time) { return time.QuadPart; }

}  // namespace

bool VersionOf(File file, FileVersion& version) {
  FILE_BASIC_INFO times;
  LARGE_INTEGER size;
  if (!GetFileInformationByHandleEx(Handle(file), FileBasicInfo, &times, sizeof times) ||
      !GetFileSizeEx(Handle(file), &size))
    return false;
  version = FileVersion{static_cast<std::uint64_t>(size.QuadPart),
                        {Ticks(times.LastWriteTime), 0},
                        {Ticks(times.ChangeTime), 0}};
  return true;
}

namespace {

// Whether a create that failed with `error` failed for what the name meets: what is there
// already or holds it open, what this process may not make there, or a name the file system
// cannot hold.
bool NameFault(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:
      return true;
    default:
      return false;
  }
}

// The DOS number of a create that the machine failed: it ran short, or failed.
Status MachineFault(DWORD error) {
  switch (error) {
    case ERROR_TOO_MANY_OPEN_FILES:
      return kTooManyOpenFiles;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return kDiskFull;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return kOutOfMemory;
    default:
      return kGeneralFailure;
  }
}

}  // namespace

// The file is made with the right to delete it, so that an unfinished one can be removed
// through its own handle.
Status CreateExclusive(const std::string& host_path, File& file, bool& name_fault) {
  name_fault = true;
  if (IsDevice(host_path)) return kAccessDenied;
  HANDLE handle =
      CreateFileA(host_path.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    name_fault = NameFault(error);
    return name_fault ? DosError(error, kAccessDenied) : MachineFault(error);
  }
  name_fault = false;
  file = FromHandle(handle);
  return 0;
}

bool CanReadAndWrite(const std::string& host_path) {
  // A device opens for reading and writing, as on DOS.
  if (IsDevice(host_path)) return true;
  DWORD attributes = GetFileAttributesA(host_path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(attributes & FILE_ATTRIBUTE_READONLY);
}

std::string PathBase(char drive, bool rooted) {
  std::string base = drive != 0 ? std::string(1, drive) + ":" : "";
  if (rooted) return base + "/";
  return base.empty() ? "." : base;
}

std::string JoinPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/' && path.back() != '\\' && path.back() != ':') path += '/';
  path += name;
  return path;
}

bool Exists(const std::string& host_path) {
  return GetFileAttributesA(host_path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

Status ListNames(const std::string& host_directory, std::string& names) {
  names.clear();
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(JoinPath(host_directory, "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
        return 0;  // a directory without even "." and ".."
      case ERROR_PATH_NOT_FOUND:
      case ERROR_INVALID_DRIVE:
      case ERROR_INVALID_NAME:
      case ERROR_BAD_PATHNAME:
      case ERROR_FILENAME_EXCED_RANGE:
      case ERROR_DIRECTORY:
      case ERROR_NOT_READY:
        return kFileNotFound;
      case ERROR_ACCESS_DENIED:
        return kAccessDenied;
      case ERROR_TOO_MANY_OPEN_FILES:
        return kTooManyOpenFiles;
      case ERROR_NOT_ENOUGH_MEMORY:
      case ERROR_OUTOFMEMORY:
        return kOutOfMemory;
      default:
        return kReadFault;
    }
  }
  DWORD error = ERROR_NO_MORE_FILES;
  try {
    do {
      std::string_view name = found.cFileName;
      if (name != "." && name != "..") names.append(name).push_back('\0');
    } while (FindNextFileA(search, &found));
    error = GetLastError();
  } catch (const std::bad_alloc&) {
    error = ERROR_NOT_ENOUGH_MEMORY;
  }
  FindClose(search);
  if (error == ERROR_NO_MORE_FILES) return 0;
  return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? kOutOfMemory : kReadFault;
}

bool Describe(const std::string& host_path, EntryFacts& facts) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(host_path.c_str(), GetFileExInfoStandard, &data)) return false;
  DWORD attributes = data.dwFileAttributes;
  std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  facts.identity = FileIdentity{};
  // What a link leads to describes it, and a dangling one is not there. The handle, which
  // reads nothing, also tells which file this is.
  if (!IsDevice(host_path)) {
    HANDLE target =
        CreateFileA(host_path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION information;
    bool known = target != INVALID_HANDLE_VALUE && GetFileInformationByHandle(target, &information);
    if (known) IdentityOf(target, facts.identity);
    if (target != INVALID_HANDLE_VALUE) CloseHandle(target);
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      if (!known) return false;
      attributes = information.dwFileAttributes;
      size =
          (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    }
  }
  facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryFacts::kDirectory
               : (attributes & FILE_ATTRIBUTE_DEVICE)  ? EntryFacts::kOther
                                                       : EntryFacts::kFile;
  if (IsDevice(host_path)) facts.kind = EntryFacts::kOther;
  facts.hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
  facts.system = (attributes & FILE_ATTRIBUTE_SYSTEM) != 0;
  facts.size = size;
  return true;
}

Status StampCurrentDirectory(DirectoryStamp& stamp) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExA(".", GetFileExInfoStandard, &data)) {
    const DWORD error = GetLastError();
    if (error == ERROR_ACCESS_DENIED) return kAccessDenied;
    return error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY ? kOutOfMemory
                                                                          : kReadFault;
  }
  stamp = DirectoryStamp{{static_cast<std::int64_t>(data.ftLastWriteTime.dwLowDateTime),
                          static_cast<std::int64_t>(data.ftLastWriteTime.dwHighDateTime), 0}};
  return 0;
}

namespace {

// The file marked unfinished, under `g_lock`. The console's handler runs on a thread of its
// own: it takes the lock, removes the file through its handle (made with the right to delete
// it) or by its name once that is closed, and ends the process while it holds the lock, so
// that the program's thread makes or closes no member after it.
struct Unfinished {
  bool marked = false;
  HANDLE handle = INVALID_HANDLE_VALUE;  // while the member is open
  KeptBytes<MAX_PATH + 1> path;          // ended by a NUL
  KeptBytes<1024> removed;
  KeptBytes<1024> kept;
};
Unfinished g_unfinished;
CRITICAL_SECTION g_lock;
INIT_ONCE g_lock_ready = INIT_ONCE_STATIC_INIT;
bool g_watching = false;

BOOL CALLBACK MakeLock(PINIT_ONCE, PVOID, PVOID*) {
  InitializeCriticalSection(&g_lock);
  return TRUE;
}

CRITICAL_SECTION& Lock() {
  InitOnceExecuteOnce(&g_lock_ready, MakeLock, nullptr, nullptr);
  return g_lock;
}

// Under the lock. The file is removed through its handle while it is open, and once that is
// closed (its close failed) by its name, which this run made.
void RemoveMarked() {
  Unfinished& file = g_unfinished;
  if (!file.marked) return;
  file.marked = false;
  bool removed = false;
  if (file.handle != INVALID_HANDLE_VALUE) {
    FILE_DISPOSITION_INFO dispose = {TRUE};
    removed =
        SetFileInformationByHandle(file.handle, FileDispositionInfo, &dispose, sizeof dispose) != 0;
  } else {
    removed = DeleteFileA(file.path.bytes) != 0;
  }
  const auto& line = removed ? file.removed : file.kept;
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_ERROR_HANDLE), line.bytes, static_cast<DWORD>(line.size), &written,
            nullptr);
}

// Ctrl-C and Ctrl-Break end the process as their own handler does, the console closing as
// the system ends it then.
BOOL WINAPI OnConsoleEnd(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  EnterCriticalSection(&Lock());
  InterlockedExchange(&g_ending, 1);
  RemoveMarked();
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  return TRUE;
}

void ForgetHandle(HANDLE handle) {
  EnterCriticalSection(&Lock());
  if (g_unfinished.handle == handle) g_unfinished.handle = INVALID_HANDLE_VALUE;
  LeaveCriticalSection(&Lock());
}

void WatchEndSignals() {
  if (g_watching) return;
  g_watching = true;
  // Ctrl-C stays ignored where the program was started with it ignored.
  SetConsoleCtrlHandler(OnConsoleEnd, TRUE);
}

}  // namespace

HeldSignals::HeldSignals() { EnterCriticalSection(&Lock()); }

HeldSignals::~HeldSignals() { LeaveCriticalSection(&Lock()); }

void MarkUnfinished(File file, const std::string& host_path, std::string_view removed,
                    std::string_view kept) {
  HeldSignals held;
  WatchEndSignals();
  Unfinished& unfinished = g_unfinished;
  if (host_path.size() > MAX_PATH) return;
  unfinished.handle = Handle(file);
  unfinished.path.Set(std::string_view(host_path.c_str(), host_path.size() + 1));
  unfinished.removed.Set(removed);
  unfinished.kept.Set(kept);
  unfinished.marked = true;
}

void MarkFinished() {
  HeldSignals held;
  g_unfinished.marked = false;
  g_unfinished.handle = INVALID_HANDLE_VALUE;
}

void RemoveUnfinished() {
  HeldSignals held;
  RemoveMarked();
}

}  // namespace platform
