#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/core/Result.h"

namespace Pelmora::Platform::Desktop {

struct AtomicFileOptions {
  // Readable and writable by its owner alone, whatever the process's umask says; otherwise the
  // umask decides, as for any new file.
  bool ownerOnly = false;
};

// Fills the open file; on failure gives why, in words a person can read.
using FileFiller = std::function<Result<void>(std::FILE* file)>;

// Writes `path` whole or not at all: into a temporary file beside it, renamed over it once
// complete, so whoever reads `path` meanwhile (another process too) finds the old file or the
// new one, never part of one. On failure the temporary file is gone and `path` is as it was;
// the error reads "cannot write PATH: why". There is no fsync: this guards readers, not a power
// cut, and what is written this way (screenshots, cached answers, pictures) can be made again.
// The folder must exist.
Result<void> WriteFileAtomically(const std::filesystem::path& path, const FileFiller& fill,
                                 AtomicFileOptions options = {});
// The same with `pieces` written one after the other, so a head and a long body need not be
// joined first.
Result<void> WriteFileAtomically(const std::filesystem::path& path, std::initializer_list<std::string_view> pieces,
                                 AtomicFileOptions options = {});

}  // namespace Pelmora::Platform::Desktop
