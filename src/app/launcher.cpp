// The "velmor" command: starts the fastest of the installed programs that
// this processor runs (velmor-bmi2, then velmor-popcnt, then velmor-x64),
// found beside the launcher itself, with the same arguments, input and
// output. It links nothing of the engine.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// PEXT, the reason for the bmi2 program, is microcoded and slow on AMD
// processors before Zen 3 (family 19h): there the popcnt program is faster.
// The bmi2 program also uses AVX2 (the network's vector code).
bool fastPext() {
    if (!__builtin_cpu_supports("bmi2") || !__builtin_cpu_supports("avx2")) return false;
    if (!__builtin_cpu_is("amd")) return true;
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    __asm__("cpuid" : "=a"(eax), "=b"(ebx), "=c"(ecx), "=d"(edx) : "a"(1), "c"(0));
    const unsigned family = ((eax >> 8) & 0xf) + ((eax >> 20) & 0xff);
    return family >= 0x19;
}

// The folder of this executable, with a trailing slash.
std::string ownFolder(const char* argv0) {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    std::string self = n > 0 ? std::string(path, size_t(n)) : std::string(argv0);
    const size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string("./") : self.substr(0, slash + 1);
}

}  // namespace

int main(int, char* argv[]) {
    __builtin_cpu_init();
    std::vector<const char*> candidates;
    if (fastPext()) candidates.push_back("velmor-bmi2");
    if (__builtin_cpu_supports("popcnt")) candidates.push_back("velmor-popcnt");
    candidates.push_back("velmor-x64");

    const std::string folder = ownFolder(argv[0]);
    for (const char* name : candidates) {
        const std::string program = folder + name;
        if (access(program.c_str(), X_OK) != 0) continue;
        argv[0] = const_cast<char*>(program.c_str());
        execv(program.c_str(), argv);
        std::fprintf(stderr, "velmor: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
        return 127;
    }
    std::fprintf(stderr, "velmor: no Velmor program for this processor in %s\n", folder.c_str());
    return 127;
}
