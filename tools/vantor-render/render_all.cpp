/*
 * Renders the whole level table by running this same executable once per level, with up to one
 * child process per usable core, and then writes an HTML index. render_all first fills a Job per
 * level from its summary, then a loop starts children and reaps them in whatever order they end.
 * The Job's problem string carries the outcome: empty means written, and text set at any stage
 * stops the launch, is reported by Progress and ends up in the exit code. The output folders must
 * exist before the first child starts, because logs and thumbnails go there.
 */
#include "render_all.h"

#include "base/functions.h"
#include "base/resources.h"
#include "base/variables.h"
#include "level/level_data.h"
#include "level/level_directory.h"
#include "level/tiled_map.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

extern char** environ;

namespace {

// Lives in a vector that keeps its size while children run, so the map of running processes can
// hold plain pointers to it.
struct Job {
    int index = 0;  // place in the table
    std::string level_file, base, out, thumbnail, log;
    LevelData summary;
    // Kept apart from problem because a level can be read and still fail to render; its index row
    // then shows the name and size but no picture.
    bool listed = false;  // the summary was read
    std::string problem;  // why it failed, empty when written
    bool done = false;
};

int usable_cores() {
    cpu_set_t set;
    // The affinity mask comes first so that a process restricted to a few cores does not start one
    // child for each core of the machine. The result is at least 1, without which the launch loop
    // could never start anything.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set) > 0 ? CPU_COUNT(&set) : 1;
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

std::string self_path() {
    char buf[4096];
    // readlink does not terminate the string, so one byte of the buffer is held back for the '\0'.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return "vantor-render";
    buf[n] = '\0';
    return buf;
}

// A level's file name: its place in the table and its name, without the
// characters a file name cannot hold.
std::string base_name_of(int index, const std::string& name) {
    // Index 8 gives "09" and index 9 gives "10", so names up to 99 sort in table order.
    std::string base = (index + 1 < 10 ? "0" : "") + std::to_string(index + 1);
    std::string clean;
    for (char c : printable_level_name(name)) clean += (c == '/' || c == '\\') ? '_' : c;
    while (!clean.empty() && clean.back() == ' ') clean.pop_back();
    // With an empty name the base is the number alone, which is what a level with an unreadable
    // summary gets.
    if (!clean.empty()) base += " " + clean;
    return base;
}

// A file that cannot be opened reads as an empty string, which the caller treats as a child that
// left no message.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A relative file name as a URL path.
std::string url_escaped(const std::string& s) {
    // The loop takes bytes as unsigned char so that c >> 4 stays within 0 to 15 for bytes above
    // 127; a space, 0x20, becomes "%20". The slash is left as it is so that "thumbnails/..." still
    // names a folder.
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || std::strchr("-_.~/", c))
            out += char(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// Returns the child's pid, or -1 if it could not be started. The child's normal output is dropped
// and its errors go to the log, so neither disturbs the progress display.
pid_t start(const std::vector<std::string>& args, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the spawn call; the list must end
    // with a null pointer.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The progress: a bar redrawn in place on a terminal, a line per level
// otherwise. Failures go to standard error as lines of their own.
class Progress {
public:
    explicit Progress(int total) : total_(total), terminal_(isatty(STDOUT_FILENO) != 0) {}

    void level_done(const Job& job) {
        ++done_;
        if (terminal_) {
            if (!job.problem.empty()) {
                // The bar is wiped and flushed before the failure goes to stderr, so the message
                // starts on a clean line; the bar is then drawn again below it.
                std::printf("\r\033[K");
                std::fflush(stdout);
                report_failure(job);
            }
            // Integer division rounds down: 11 of 44 levels gives 330 / 44, so 7 of 30 marks, and
            // the bar is full only at the last level.
            const int width = 30, filled = done_ * width / total_;
            std::printf("\r\033[K[%s%s] level %d of %d: %s", std::string(size_t(filled), '#').c_str(),
                        std::string(size_t(width - filled), ' ').c_str(), done_, total_, job.base.c_str());
            // The bar has no newline, so without a flush it could stay in the buffer.
            std::fflush(stdout);
        } else {
            std::printf("level %d of %d: %s: %s\n", done_, total_, job.base.c_str(),
                        job.problem.empty() ? "written" : "failed");
            std::fflush(stdout);
            if (!job.problem.empty()) report_failure(job);
        }
    }
    void finish() {
        if (terminal_) std::printf("\n");
    }

private:
    static void report_failure(const Job& job) {
        std::fprintf(stderr, "vantor-render: level %d (%s) failed: %s\n", job.index + 1, job.level_file.c_str(),
                     job.problem.c_str());
    }
    int total_, done_ = 0;
    bool terminal_;
};

// The --list row's fields of a level.
std::string list_cells(const Job& j) {
    const LevelData& l = j.summary;
    // The problem text spans the four columns that come from the summary: name, archetype, size
    // and music.
    if (!j.listed)
        return "<td colspan=\"4\">" + xml_escaped(j.problem) + "</td>";
    return "<td>" + xml_escaped(printable_level_name(l.header.level_name)) + "</td><td>" +
           std::to_string(l.header.level_archetype) + "</td><td>" + std::to_string(l.width) + " x " +
           std::to_string(l.height) + "</td><td>" + xml_escaped(l.music_file()) + "</td>";
}

bool write_index(const std::string& dir, const std::vector<Job>& jobs, bool tmx) {
    std::string html =
        "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>VANTOR levels</title>\n"
        "<style>body{font-family:sans-serif;background:#202020;color:#ddd}td{padding:4px 8px}"
        "img{image-rendering:pixelated}a{color:#9cf}</style>\n</head>\n<body>\n<table>\n"
        "<tr><th></th><th>#</th><th>Level</th><th>Name</th><th>Archetype</th><th>Size (blocks)</th><th>Music</th></tr>\n";
    // Rows follow the table, not the order in which the children ended.
    for (const Job& j : jobs) {
        const std::string file = j.base + (tmx ? ".tmx" : ".png");
        html += "<tr><td>";
        if (j.problem.empty())
            html += "<a href=\"" + url_escaped(file) + "\"><img src=\"" + url_escaped("thumbnails/" + j.base + ".png") +
                    "\" width=\"128\" height=\"112\" alt=\"" + xml_escaped(j.base) + "\"></a>";
        html += "</td><td>" + std::to_string(j.index + 1) + "</td><td>" + int2hexstr(level_id_numbers[j.index], 2) +
                "</td>" + list_cells(j) + "</tr>\n";
    }
    html += "</table>\n</body>\n</html>\n";
    const std::string path = dir + "/index.html";
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f && std::fwrite(html.data(), 1, html.size(), f) == html.size();
    // Buffered data may not reach the disk until the close, so a failed close counts as a failed
    // write.
    if (f && std::fclose(f) != 0) ok = false;
    return ok;
}

// An existing folder counts as success, so a second run can write into the same place. Only the
// last path component is created.
bool make_folder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST; }

}  // namespace

int render_all(const RenderAllOptions& options) {
    const std::string& dir = options.dir;
    if (!make_folder(dir) || !make_folder(dir + "/thumbnails")) {
        std::fprintf(stderr, "vantor-render: could not make the folder %s\n", dir.c_str());
        return 1;
    }
    std::vector<Job> jobs(NUM_LEVELS);
    for (int i = 0; i < NUM_LEVELS; ++i) {
        Job& j = jobs[size_t(i)];
        j.index = i;
        j.level_file = level_file_path(level_id_numbers[i]);
        LevelLoadError error;
        j.listed = load_level_data(j.level_file, &j.summary, &error, LevelParts::SUMMARY);
        if (!j.listed) j.problem = error.problem;
        j.base = base_name_of(i, j.problem.empty() ? j.summary.header.level_name : "");
        j.out = dir + "/" + j.base + (options.tmx ? ".tmx" : ".png");
        j.thumbnail = dir + "/thumbnails/" + j.base + ".png";
        // Each level has its own log, so messages of parallel children do not mix; it is deleted
        // once its child has been reaped.
        j.log = dir + "/thumbnails/." + j.base + ".log";
    }

    const std::string self = self_path();
    const int cores = usable_cores();
    Progress progress(NUM_LEVELS);
    std::map<pid_t, Job*> running;
    size_t next = 0;
    auto finished = [&](Job& j) {
        j.done = true;
        progress.level_done(j);
    };
    while (next < jobs.size() || !running.empty()) {
        // Tops up to the core limit. Levels that already have a problem are reported here without
        // using a slot.
        while (next < jobs.size() && int(running.size()) < cores) {
            Job& j = jobs[next++];
            if (!j.problem.empty()) {
                finished(j);
                continue;
            }
            std::vector<std::string> args = {self, j.level_file, j.out, "--thumbnail", j.thumbnail};
            if (!options.tmx) args.push_back("--whole");
            // The caller's options come last, after the fixed ones.
            args.insert(args.end(), options.extra.begin(), options.extra.end());
            const pid_t pid = start(args, j.log);
            if (pid < 0) {
                j.problem = "the renderer could not be started";
                finished(j);
                continue;
            }
            running[pid] = &j;
        }
        // If the last levels all failed before starting, there is no child to wait for; the outer
        // condition is tested again and ends the loop.
        if (running.empty()) continue;
        int status = 0;
        const pid_t pid = waitpid(-1, &status, 0);
        if (pid < 0) {
            // A signal interrupted the wait; the children are still running, so wait again.
            if (errno == EINTR) continue;
            break;
        }
        auto it = running.find(pid);
        if (it == running.end()) continue;
        Job& j = *it->second;
        // The entry goes before another child starts, since the system may reuse a reaped pid. The
        // reference j stays valid because it points into jobs, not into the map.
        running.erase(it);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            // The level's own messages name what went wrong; the last of them
            // says what was not written.
            std::string log = read_text(j.log);
            while (!log.empty() && log.back() == '\n') log.pop_back();
            // Without a message the status stands in, using the shell's convention for signals: a
            // child killed by signal 11 is reported as 139.
            j.problem = log.empty() ? "the renderer ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)) : log;
        }
        std::remove(j.log.c_str());
        finished(j);
    }
    progress.finish();

    int failed = 0;
    for (const Job& j : jobs) failed += !j.problem.empty();
    // The index is written even when levels failed, and failing to write it returns 1 even if
    // every level succeeded.
    if (!write_index(dir, jobs, options.tmx)) {
        std::fprintf(stderr, "vantor-render: could not write %s/index.html\n", dir.c_str());
        return 1;
    }
    if (failed)
        std::fprintf(stderr, "vantor-render: %d of the %d levels could not be written\n", failed, NUM_LEVELS);
    else
        std::printf("Wrote %d levels and %s/index.html\n", NUM_LEVELS, dir.c_str());
    return failed ? 1 : 0;
}
