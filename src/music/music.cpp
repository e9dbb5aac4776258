// A level's music: start-up of the plug-in host and the four requests the
// engine makes of it.
#include "music/music.h"

#include "base/regular_file.h"
#include "base/resources.h"
#include "base/variables.h"
#include "music/winamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <utility>

Winamp* SNESAMP = nullptr;
bool missing_music_reported = false;

namespace {

const char* const MUSIC_ERROR = "WinAMP Error";

// The files already reported in this run, each once.
std::set<std::string> g_reported_files;

const char* const RUNS_ON = "so this level plays without music.";

// The SPC files are the user's own: the first missing one is reported,
// naming it and saying where they belong; the others are not.
Notices report_missing_music(const std::string& path) {
    if (missing_music_reported) return {};
    missing_music_reported = true;
    return {error_notice("The music file \"" + path + "\" was not found, " + RUNS_ON +
                             "\nVANTOR plays the levels' music from SPC files that you supply: put them in the folder "
                             "Resources/Music where VANTOR runs, in its subfolders Special, DKC, DKC2 and DKC3, each "
                             "named by its track number in two hexadecimal digits (for example "
                             "Resources/Music/DKC/0A.SPC).\n"
                             "Further missing music files are not reported in this run.",
                         MUSIC_ERROR)};
}

// A file that is there but cannot be used is reported once per run.
Notices report_unusable_music(const std::string& path, const std::string& why) {
    if (!g_reported_files.insert(path).second) return {};
    return {error_notice("The music file \"" + path + "\" " + why + ", " + RUNS_ON +
                             "\nThis file is not reported again in this run.",
                         MUSIC_ERROR)};
}

}  // namespace

Notices play_music(int typ, int num) {
    if (!SNESAMP) return {};
    const std::string path = music_file_path(typ, num);
    // A file that does not open never reaches a ready host, whose own box
    // would come on every level entry.
    if (SNESAMP->IsReady()) {
        const int fd = open_regular_file(path, O_RDONLY);
        if (fd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return report_missing_music(path);
            if (errno == EINVAL) return report_unusable_music(path, "is not a regular file");
            return report_unusable_music(path, std::string("cannot be read (") + strerror(errno) + ")");
        }
        close(fd);
    }
    if (SNESAMP->Play(path.c_str()) == -1)
        return report_unusable_music(path, "was found but could not be played: it is damaged or not an SPC file");
    return {};
}

void stop_music() {
    if (SNESAMP) SNESAMP->Stop();
}

void pause_music() {
    if (SNESAMP) SNESAMP->Pause();
}

void unpause_music() {
    if (SNESAMP) SNESAMP->UnPause();
}

namespace {

// Holds what the host tells while it starts, so that a failed start gives
// one box; passes everything on to the run's sink afterwards.
class StartupSink : public NoticeSink {
public:
    int notify(const Notice& notice) override {
        if (holding) {
            held.push_back(notice);
            return IDOK;
        }
        return target ? target->notify(notice) : IDOK;
    }
    NoticeSink* target = nullptr;
    bool holding = false;
    Notices held;
};

}  // namespace

Notices init_music_host(NoticeSink* notices) {
    // Lives as long as the host, which keeps it for the whole run.
    static StartupSink sink;
    sink.target = notices;
    sink.holding = true;
    sink.held.clear();
    SNESAMP = new Winamp(&sink);
    // The host's own text names the library it could not use.
    std::string failure;
    auto reason = [&](const char* file) {
        return sink.held.empty() ? std::string("Can't load ") + file : sink.held.front().text;
    };
    if (!SNESAMP->LoadInputPlugin(INPUT_PLUGIN_FILE, nullptr))
        failure = reason(INPUT_PLUGIN_FILE);
    else if (!SNESAMP->LoadOutputPlugin(OUTPUT_PLUGIN_FILE, nullptr))
        failure = reason(OUTPUT_PLUGIN_FILE);
    else if (!SNESAMP->PreparePlugin("testfile.spc", MAIN_WINDOW_HANDLE))
        failure = std::string(INPUT_PLUGIN_FILE) + " does not play SPC files";
    sink.holding = false;
    if (failure.empty()) return std::exchange(sink.held, Notices());
    // The program runs on without music: every music request then does nothing.
    // A refused plug-in's own text says why and that VANTOR runs on.
    const bool refused = SNESAMP->LoadWasRefused() && !sink.held.empty();
    const Notice refusal = refused ? sink.held.front() : Notice();
    delete SNESAMP;
    SNESAMP = nullptr;
    sink.held.clear();
    if (refused) return {refusal};
    return {error_notice(failure + ".\nVANTOR runs on without music.", MUSIC_ERROR)};
}
