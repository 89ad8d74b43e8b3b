#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/process.h"

namespace TestSupport {

// A program run as on a full disk: its writes into one folder fail once
// that folder holds `room` more bytes. Where user namespaces are allowed
// (`unshare -rm`), a tmpfs with that much room is mounted on the folder
// for the run (the program then meets ENOSPC as on a real full disk);
// elsewhere (CI machines may forbid them) every file the program writes
// is capped at `room` bytes (RLIMIT_FSIZE, SIGXFSZ ignored, so that a
// write past it fails with EFBIG), and the run says so on standard output.
// VELMOR_FULL_DISK=rlimit forces the second way.
struct FullDiskRun {
    ProcessResult result;
    // The files the folder holds after the run, by name, with their bytes.
    std::map<std::string, std::string> files;
    bool tmpfs = false;
};

// Runs exe with args in dir; the folder is dir/folder (made empty, then
// given the files of `before`). Paths into the folder in args work the
// same both ways.
FullDiskRun runOnFullDisk(const std::string& exe, const std::vector<std::string>& args, const TempDir& dir,
                          const std::string& folder, size_t room,
                          const std::map<std::string, std::string>& before = {});

// Whether this machine mounts a tmpfs in a user namespace (asked once).
bool fullDiskByTmpfs();

}  // namespace TestSupport
