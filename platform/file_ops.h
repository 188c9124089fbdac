// File operations that report VB error numbers instead of throwing, the
// case-insensitive lookup of the payment product's fixed file names, and the
// atomic replacement of a whole file (platform/file_replace.h has the rest of
// the read-modify-write protocol).
#ifndef PELLMARK_PLATFORM_FILE_OPS_H_
#define PELLMARK_PLATFORM_FILE_OPS_H_

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_replace.h"

namespace pellmark {

// VB error numbers that the callers compare against.
enum VbError : int {
  kVbOk = 0,
  kVbFileNotFound = 53,
  kVbFileAlreadyOpen = 55,  // also: another program holds the file's lock
  kVbDeviceIo = 57,
  kVbFileChanged = 58,      // another program changed the file since we read it
  kVbDiskFull = 61,
  kVbPermissionDenied = 70,
  kVbPathFileAccess = 75,
  kVbPathNotFound = 76,
};

// The VB error number for a failed open or delete with C error `error`:
// 53 when the file or its folder is missing, 70 when access is denied,
// 61 for a full disk (a quota or a file-size limit too), 57 for an I/O
// error, 70 for a link that an open refused to follow, 75 otherwise.
int VbErrorFromErrno(int error);

// The same for a failed write: 61 for a full disk, a quota or a file-size
// limit, 57 for anything else.
int VbWriteErrorFromErrno(int error);

// The text shown for VB file error `number`.
std::string FileErrorDescription(int number);
// The same for an error met on the file at `path`: a 75 on a file that may
// not be written reads "File is read-only", which says more.
std::string FileErrorReason(const std::string& path, int number);

// True when `st` (from lstat/fstat) allows this user to write the file, read
// as the Windows read-only attribute: a file without the user's write
// permission bit is read-only, also for the superuser.
bool UserMayWrite(const struct stat& st);

// Deletes the file at `path`: 0, or the VB error number that stopped it
// (53 for a missing file, 75 for a folder or a read-only file, 70 when
// access is denied, 55 when another program kept its FileLock for the
// whole wait). A file that is not deleted is left as it was.
int DeleteFile(const std::string& path);

// Opens the file at `path` with `flags` (O_RDONLY, O_WRONLY or O_RDWR, and
// O_CREAT to create it with `create_mode`) and checks, on the open
// descriptor, that it is a regular file. The open never blocks: a FIFO or a
// device in a file's place is refused, not waited on (non-blocking has no
// effect on a regular file). *fd gets the open descriptor, which the caller
// closes, and *st (when given) its status. 0, 75 for something that is not a
// regular file, or the open's VB error.
int OpenRegularFile(const std::string& path, int flags, int* fd, struct stat* st = nullptr,
                    mode_t create_mode = 0600);

// OpenRegularFile for writing without following a final symbolic link (70
// for a link).
int OpenForWriting(const std::string& path, int flags, int* fd, mode_t create_mode = 0600);

// The folder part of `path` ("." when it has none, "/" for the root) and
// the name after its last "/".
std::string FolderOf(const std::string& path);
std::string BaseOf(const std::string& path);

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

// The path of `name` inside `folder`: the exact name when such a file exists,
// else the first entry whose name matches case-insensitively, else the exact
// name (so a new file gets the caller's spelling). `folder` may end in "/".
std::string ResolveInFolder(const std::string& folder, std::string_view name);

// True when `name` names an entry directly inside a folder: not empty, no
// "/", "\\" or NUL, and not "." or "..". A file name read from a record, a setup
// file or a setting is joined to its folder only when it is one, so that
// whoever can write that file cannot point the program at any other file.
bool IsBaseName(std::string_view name);
// The title and text of the error that refuses such a name.
inline constexpr char kRefusedFileNameTitle[] = "File Name Error";
std::string RefusedFileNameText(std::string_view name);

// The names of the entries of `folder` (files and sub-folders, no "." or
// ".."), in case-insensitive name order as the Windows file system lists
// them. Empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// Reads the whole file into `out`. False when it cannot be opened or read;
// never creates a file.
bool ReadWholeFile(const std::string& path, std::string* out);

// ReplaceWholeFile (platform/file_replace.h) without a caller's lock, for
// callers that only need to know whether it worked.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FILE_OPS_H_
