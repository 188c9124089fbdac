// File operations that report VB error numbers instead of throwing, the
// case-insensitive lookup of the payment product's fixed file names, and the
// atomic replacement of a whole file.
#ifndef PELLMARK_PLATFORM_FILE_OPS_H_
#define PELLMARK_PLATFORM_FILE_OPS_H_

#include <string>
#include <string_view>
#include <vector>

namespace pellmark {

// VB error numbers that the callers compare against.
enum VbError : int {
  kVbOk = 0,
  kVbFileNotFound = 53,
  kVbFileAlreadyOpen = 55,
  kVbDiskFull = 61,
  kVbPermissionDenied = 70,
  kVbPathFileAccess = 75,
  kVbPathNotFound = 76,
};

// The VB error number for a failed open or delete with C error `error`:
// 53 when the file or its folder is missing, 70 when access is denied,
// 75 otherwise.
int VbErrorFromErrno(int error);

// Deletes the file at `path`: 0, or the VB error number that stopped it
// (53 for a missing file, 75 for a folder, 70 when access is denied).
int DeleteFile(const std::string& path);

// True when `path` names an existing regular file.
bool FileExists(const std::string& path);

// The path of `name` inside `folder`: the exact name when such a file exists,
// else the first entry whose name matches case-insensitively, else the exact
// name (so a new file gets the caller's spelling). `folder` may end in "/".
std::string ResolveInFolder(const std::string& folder, std::string_view name);

// The names of the entries of `folder` (files and sub-folders, no "." or
// ".."), in case-insensitive name order as the Windows file system lists
// them. Empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& folder);

// Reads the whole file into `out`. False when it cannot be opened or read;
// never creates a file.
bool ReadWholeFile(const std::string& path, std::string* out);

// Replaces the file at `path` with `contents`: writes a temporary file beside
// it (mode 0600), flushes it and renames it over the original. On failure the
// original is untouched and no temporary file is left.
bool ReplaceFileAtomically(const std::string& path, std::string_view contents);

// Seam for tests: while set, the next file operations that would rename a
// temporary file over its target fail instead. Returns the old setting.
bool SetRenameFailureForTesting(bool fail);

}  // namespace pellmark

#endif  // PELLMARK_PLATFORM_FILE_OPS_H_
