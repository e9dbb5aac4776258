// Command-line manners of the engine and the renderer: --help and --version
// on standard output with status 0, wrong use with the usage on standard
// error and status 2. None of it needs a display.
#include "base/version.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// The status stays -1 unless the program exits normally, and no case expects that value.
struct ProgramRun {
    int status = -1;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs one program through the shell with DISPLAY unset and empty input, so it can neither open a
// window there nor wait for typing. `args` is not quoted, so the shell splits it: "--demo extra"
// becomes two arguments and "" none. VANTOR_BUILD_DIR has to be set.
ProgramRun run(const std::string& program, const std::string& args) {
    // The process id keeps test processes running side by side from sharing output files.
    const std::string tmp = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/vantor-cli-" +
                            std::to_string(::getpid());
    const std::string cmd = "env -u DISPLAY '" + std::string(std::getenv("VANTOR_BUILD_DIR")) + "/bin/" + program +
                            "' " + args + " >'" + tmp + ".out' 2>'" + tmp + ".err' </dev/null";
    ProgramRun r;
    const int rc = std::system(cmd.c_str());
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(tmp + ".out");
    r.err = slurp(tmp + ".err");
    // The next call in this process uses the same names, so the files are removed once read.
    std::remove((tmp + ".out").c_str());
    std::remove((tmp + ".err").c_str());
    return r;
}

TEST(CommandLine, HelpVersionAndWrongUse) {
    const struct {
        const char* program;
        const char* args;
        int status;
        bool usage_out, usage_err;
        const char* out;  // expected on standard output, "" for no check
    } cases[] = {
        {"vantor", "--help", 0, true, false, ""},
        {"vantor", "-h", 0, true, false, ""},
        {"vantor", "--version", 0, false, false, "vantor (VANTOR) " VANTOR_VERSION "\n"},
        {"vantor", "--bogus", 2, false, true, ""},
        {"vantor", "level.CDL", 2, false, true, ""},
        {"vantor", "--demo extra", 2, false, true, ""},
        {"vantor-render", "--help", 0, true, false, ""},
        {"vantor-render", "--version", 0, false, false, "vantor-render (VANTOR) " VANTOR_VERSION "\n"},
        {"vantor-render", "", 2, false, true, ""},
        {"vantor-render", "--bogus", 2, false, true, ""},
        {"vantor-render", "--list extra", 2, false, true, ""},
        {"vantor-render", "--list --whole", 2, false, true, ""},
        {"vantor-render", "a.CDL", 2, false, true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.args);
        const ProgramRun r = run(c.program, c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        const std::string usage = std::string("usage: ") + c.program;
        // Searching back from position 0 matches only at the very start, so help must open with
        // the usage. On standard error it may follow other text, such as a message about the wrong
        // argument.
        EXPECT_EQ(r.out.rfind(usage, 0) == 0, c.usage_out) << r.out;
        EXPECT_EQ(r.err.find(usage) != std::string::npos, c.usage_err) << r.err;
        if (*c.out) {
            EXPECT_EQ(r.out, c.out);
        }
        // The streams exclude each other: success leaves standard error empty, and wrong use
        // leaves standard output empty, so a pipe never receives the usage as data.
        if (c.status == 0) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_EQ(r.out, "");
        }
    }
}

}  // namespace
