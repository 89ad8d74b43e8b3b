#include "support/full_disk.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace TestSupport {

namespace {

namespace fs = std::filesystem;

constexpr size_t PAGE = 4096;  // what a tmpfs counts its room in

size_t pages(size_t bytes) {
    return (bytes + PAGE - 1) / PAGE;
}

std::map<std::string, std::string> filesOf(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

// The words for unshare that run the program (the words after them) in a
// user namespace with a tmpfs of `size` bytes on the folder, `filler`
// pages of it taken, the files of `before` copied in; at the end the
// folder's files (the filler left out) are copied out to `after`, since
// the tmpfs ends with the namespace. The exit status is the program's.
std::vector<std::string> tmpfsCommand(const std::string& folder, const std::string& before, const std::string& after,
                                      size_t size, size_t filler) {
    const std::string script =
        "folder=\"$1\"; before=\"$2\"; after=\"$3\"; shift 3\n"
        "mount -t tmpfs -o size=" + std::to_string(size) + " tmpfs \"$folder\" || exit 97\n"
        "dd if=/dev/zero of=\"$folder/.filler\" bs=" + std::to_string(PAGE) + " count=" + std::to_string(filler) +
        " 2>/dev/null || exit 98\n"
        "cp -a \"$before\"/. \"$folder\"/ || exit 98\n"
        "\"$@\"\n"
        "status=$?\n"
        "rm -f \"$folder/.filler\"\n"
        "cp -a \"$folder\"/. \"$after\"/ || exit 98\n"
        "exit $status\n";
    return {"-rm", "sh", "-c", script, "sh", folder, before, after};
}

}  // namespace

bool fullDiskByTmpfs() {
    static const bool works = [] {
        const char* forced = std::getenv("VELMOR_FULL_DISK");
        if (forced && std::string(forced) == "rlimit") return false;
        if (!fs::exists("/usr/bin/unshare")) return false;
        TempDir probe;
        fs::create_directory(probe.file("m"));
        const auto r = runProcess("/usr/bin/unshare",
                                  {"-rm", "sh", "-c", "mount -t tmpfs -o size=4096 tmpfs \"$1\"", "sh", probe.file("m")},
                                  "", probe.path(), 20000);
        return r.status == 0;
    }();
    return works;
}

FullDiskRun runOnFullDisk(const std::string& exe, const std::vector<std::string>& args, const TempDir& dir,
                          const std::string& folder, size_t room, const std::map<std::string, std::string>& before) {
    FullDiskRun run;
    const std::string path = dir.file(folder);
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::create_directories(path);
    run.tmpfs = fullDiskByTmpfs();
    if (run.tmpfs) {
        const std::string staged = dir.file(folder + ".before"), after = dir.file(folder + ".after");
        fs::remove_all(staged, ec);
        fs::remove_all(after, ec);
        fs::create_directories(staged);
        fs::create_directories(after);
        size_t used = 0;
        for (const auto& [name, bytes] : before) {
            std::ofstream(staged + "/" + name, std::ios::binary) << bytes;
            used += pages(bytes.size());
        }
        // The room rounded down to whole pages (what a tmpfs can give),
        // above a filler page that keeps the size from being 0 (which a
        // tmpfs takes for "no limit").
        const size_t free = room / PAGE, filler = 1;
        std::vector<std::string> words = tmpfsCommand(path, staged, after, (used + free + filler) * PAGE, filler);
        words.push_back(exe);
        words.insert(words.end(), args.begin(), args.end());
        run.result = runProcess("/usr/bin/unshare", words, "", dir.path(), 600000);
        run.files = filesOf(after);
    } else {
        static bool said = false;
        if (!said) {
            std::cout << "[ note ] no tmpfs in a user namespace here (unshare -rm refused, or VELMOR_FULL_DISK=rlimit): "
                         "the full disk is every file capped by RLIMIT_FSIZE\n";
            said = true;
        }
        for (const auto& [name, bytes] : before) std::ofstream(path + "/" + name, std::ios::binary) << bytes;
        // ulimit -f counts blocks of 512 bytes.
        const std::string script = "trap '' XFSZ; ulimit -f " + std::to_string(room / 512) + " || exit 97; exec \"$@\"";
        std::vector<std::string> words = {"-c", script, "sh", exe};
        words.insert(words.end(), args.begin(), args.end());
        run.result = runProcess("/bin/sh", words, "", dir.path(), 600000);
        run.files = filesOf(path);
    }
    return run;
}

}  // namespace TestSupport
