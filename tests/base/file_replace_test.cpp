// Replacing a file through a temporary file beside it: the temporary file is
// gone after a kill in the middle, and stale ones of an earlier kill are
// cleaned up at the next replacement.
#include "base/file_replace.h"

#include "support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <set>

namespace {

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

TEST(FileReplace, KilledInTheMiddleLeavesTheFileAndNoTemporaryFile) {
    ScopedTempDir dir;
    const std::vector<unsigned char> old_contents(5000, 'o'), new_contents(0x400000, 'n');
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        write_file("game.smc", old_contents);
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Stops once the temporary file exists, until the parent kills it.
            set_file_replace_hook([&] {
                if (write(ready[1], "x", 1) != 1) _exit(3);
                for (;;) pause();
            });
            replace_file_contents(dir.path() + "/game.smc", new_contents.data(), new_contents.size());
            _exit(2);
        }
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1);
        close(ready[0]);
        EXPECT_EQ(entries(dir.path()).size(), 2u);  // the file and its temporary file
        kill(child, sig);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(entries(dir.path()), std::set<std::string>{"game.smc"});
        EXPECT_EQ(read_file("game.smc"), old_contents);
    }
}

TEST(FileReplace, ReplacesAndRemovesOnlyItsOwnStaleTemporaryFiles) {
    ScopedTempDir dir;
    write_file("game.smc", std::vector<unsigned char>(10, 'o'));
    const std::vector<std::string> stale = {"game.smc.tmp-a1B2c3", "game.smc.tmp-ZZZZZZ"};
    const std::vector<std::string> kept = {"game.smc.tmp-abc",    "game.smc.tmp-abcdefg", "game.smc.tmp-ab.def",
                                           "other.smc.tmp-a1B2c3", "xgame.smc.tmp-a1B2c3", "game.smc.bak"};
    for (const auto& n : stale) write_file(n, {1});
    for (const auto& n : kept) write_file(n, {1});
    mkdir("game.smc.tmp-Folder", 0755);  // a folder of that name is not ours to remove

    const std::vector<unsigned char> contents = {1, 2, 3};
    ASSERT_TRUE(replace_file_contents("game.smc", contents.data(), contents.size()));
    EXPECT_EQ(read_file("game.smc"), contents);
    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("game.smc");
    expected.insert("game.smc.tmp-Folder");
    EXPECT_EQ(entries(dir.path()), expected);

    // The handlers are put back once the replacement is over.
    struct sigaction now;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        ASSERT_EQ(sigaction(sig, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, SIG_DFL) << sig;
    }
}

}  // namespace
