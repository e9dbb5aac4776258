/*
 * Saves still pictures and animated clips of the composed level picture under names built from the
 * level and the local time. LevelCapture copies frame pixels and holds each clip frame back until
 * the next one fixes its display time, then queues it for a ClipWriter, whose own thread quantizes
 * and encodes it. Stopped writers wait in a list that tick() polls, so encoding does not hold up
 * play. The queue and the end and done flags are shared between the two threads under one mutex.
 * Clip timing is counted in tick() calls, and failures gather as notices until the caller takes
 * them.
 */
#include "level/capture.h"

#include "base/pngfile.h"

#include <allegro.h>
#include <gif_lib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <thread>
#include <utility>

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// The value of XDG_PICTURES_DIR in a user-dirs.dirs text, $HOME expanded;
// empty when it names none.
std::string pictures_dir_of(const std::string& path, const std::string& home) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        // The 17 is the length of "XDG_PICTURES_DIR=". A line whose first visible character is '#'
        // fails the comparison, so commented-out entries are skipped.
        if (first == std::string::npos || line.compare(first, 17, "XDG_PICTURES_DIR=") != 0) continue;
        std::string v = line.substr(first + 17);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ' || v.back() == '\t')) v.pop_back();
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
        // Only a leading $HOME is expanded: with home "/home/u", "$HOME/Pics" becomes
        // "/home/u/Pics".
        if (v.compare(0, 5, "$HOME") == 0) v = home + v.substr(5);
        // The first matching line decides. A value that is still not an absolute path counts as
        // none, which sends pictures_folder() to its default.
        return v.empty() || v[0] != '/' ? "" : v;
    }
    return "";
}

// Makes `folder` and its parents; "" or why not.
std::string make_folders(const std::string& folder) {
    for (size_t at = 1; at <= folder.size(); ++at) {
        // Each prefix ending before a slash is made in turn, then the whole path: "/a/b" gives
        // "/a" and "/a/b". Starting at 1 keeps a leading slash from yielding an empty name.
        if (at < folder.size() && folder[at] != '/') continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return std::strerror(errno);
    }
    struct stat st;
    // mkdir also reports EEXIST when a plain file has the name, so the final path is checked to be
    // a folder.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return "it is not a folder";
    return "";
}

Notice folder_notice(const std::string& what, const std::string& folder, const std::string& why) {
    Notice n;
    n.caption = what;
    n.text = "VANTOR cannot write into \"" + folder + "\" (" + why + "), so the " +
             (what == "Screenshot" ? "picture" : "clip") + " is not kept.";
    n.style = MB_OK | MB_ICONERROR;
    return n;
}

}  // namespace

std::string pictures_folder() {
    const std::string home = env("HOME");
    std::string config = env("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored just like an unset one.
    if (config.empty() || config[0] != '/') config = home.empty() ? "" : home + "/.config";
    if (!config.empty()) {
        const std::string named = pictures_dir_of(config + "/user-dirs.dirs", home);
        if (!named.empty()) return named;
    }
    return home.empty() ? "" : home + "/Pictures";
}

std::string capture_file_name(int level_number, const std::string& level_name, std::time_t when,
                              const std::string& extension) {
    std::tm t{};
    localtime_r(&when, &t);
    char number[8], stamp[32];
    // The mask keeps the number within two hex digits, so level 0x16 gives "16".
    std::snprintf(number, sizeof number, "%02X", unsigned(level_number) & 0xFF);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H-%M-%S", &t);
    std::string name = level_name;
    for (char& c : name)
        if (c == '/') c = '-';
    std::string out = std::string("VANTOR ") + number;
    if (!name.empty()) out += " " + name;
    return out + " " + stamp + "." + extension;
}

// --- the clip's file, written on a thread of its own ---------------------

class ClipWriter {
public:
    // The thread starts in the constructor's body, when the mutex, queue and flags that run() uses
    // are already built.
    ClipWriter(const std::string& path) : path_(path) { thread_ = std::thread([this] { run(); }); }
    ~ClipWriter() { finish(); }
    ClipWriter(const ClipWriter&) = delete;
    ClipWriter& operator=(const ClipWriter&) = delete;

    // One frame shown for `centiseconds`.
    void add(std::vector<uint32_t> pixels, int centiseconds) {
        std::lock_guard<std::mutex> lock(mu_);
        frames_.push_back({std::move(pixels), centiseconds});
        cv_.notify_one();
    }
    // No more frames: the file is finished in the background.
    void end() {
        std::lock_guard<std::mutex> lock(mu_);
        ending_ = true;
        cv_.notify_one();
    }
    bool done() {
        std::lock_guard<std::mutex> lock(mu_);
        return done_;
    }
    // Waits for the file; its error ("" when it was written).
    std::string finish() {
        // Can be called again: a joined thread is no longer joinable, and the stored error is
        // returned once more. After the join nothing else writes error_, so it is read without the
        // lock.
        end();
        if (thread_.joinable()) thread_.join();
        return error_;
    }
    const std::string& path() const { return path_; }

private:
    struct Frame {
        std::vector<uint32_t> pixels;
        int centiseconds;
    };

    void run() {
        int err = 0;
        GifFileType* gif = EGifOpenFileName(path_.c_str(), false, &err);
        bool ok = gif != nullptr;
        if (ok) {
            // The extension blocks for looping and frame delays belong to GIF89a, and the version
            // has to be set before the screen descriptor writes the header.
            EGifSetGifVersion(gif, true);
            ok = EGifPutScreenDesc(gif, CAPTURE_W, CAPTURE_H, 8, 0, nullptr) == GIF_OK;
            // Played in a loop.
            static const unsigned char netscape[] = "NETSCAPE2.0";
            static const unsigned char loop[] = {1, 0, 0};
            ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                 EGifPutExtensionBlock(gif, 11, netscape) == GIF_OK && EGifPutExtensionBlock(gif, 3, loop) == GIF_OK &&
                 EGifPutExtensionTrailer(gif) == GIF_OK;
        }
        std::vector<GifByteType> r(CAPTURE_W * CAPTURE_H), g(r.size()), b(r.size()), out(r.size());
        for (;;) {
            Frame f;
            {
                std::unique_lock<std::mutex> lock(mu_);
                cv_.wait(lock, [&] { return ending_ || !frames_.empty(); });
                // An empty queue after the wait means that end() was called, so frames queued
                // before it are still written first.
                if (frames_.empty()) break;
                f = std::move(frames_.front());
                frames_.pop_front();
            }
            // After a failure the queue is still drained, so that a running clip does not pile up
            // frames in memory.
            if (!ok) continue;
            for (size_t i = 0; i < r.size(); ++i) {
                // Pixels hold red, green and blue from bit 16 down, and the cast drops the higher
                // bits: 0x00E8C010 gives E8, C0 and 10.
                r[i] = GifByteType(f.pixels[i] >> 16);
                g[i] = GifByteType(f.pixels[i] >> 8);
                b[i] = GifByteType(f.pixels[i]);
            }
            int colours = 256;
            GifColorType map[256] = {};
            // Each frame gets a palette of its own. Quantizing may use fewer colours, but the map
            // is still passed on with 256 entries, since giflib accepts only powers of two; unused
            // entries stay black.
            ok = GifQuantizeBuffer(CAPTURE_W, CAPTURE_H, &colours, r.data(), g.data(), b.data(), out.data(), map) ==
                 GIF_OK;
            GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, f.centiseconds, NO_TRANSPARENT_COLOR};
            GifByteType ext[4];
            const size_t n = EGifGCBToExtension(&gcb, ext);
            ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(n), ext) == GIF_OK;
            ColorMapObject* cmap = ok ? GifMakeMapObject(256, map) : nullptr;
            ok = cmap && EGifPutImageDesc(gif, 0, 0, CAPTURE_W, CAPTURE_H, false, cmap) == GIF_OK;
            for (int y = 0; ok && y < CAPTURE_H; ++y) ok = EGifPutLine(gif, out.data() + y * CAPTURE_W, CAPTURE_W) == GIF_OK;
            if (cmap) GifFreeMapObject(cmap);
        }
        if (gif && EGifCloseFile(gif, &err) != GIF_OK) ok = false;
        std::lock_guard<std::mutex> lock(mu_);
        if (!ok) {
            // Only opening and closing fill err. A write that fails in between leaves no text
            // there, and the fixed message is used instead.
            error_ = GifErrorString(err) ? GifErrorString(err) : "the file could not be written";
            std::remove(path_.c_str());
        }
        // Set last, under the same lock as error_, so a caller that sees done() finds the result
        // settled and waits in finish() only for the thread to exit.
        done_ = true;
    }

    std::string path_;
    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Frame> frames_;
    bool ending_ = false, done_ = false;
    std::string error_;
    std::thread thread_;
};

// --- the level player's side ------------------------------------------------

LevelCapture::LevelCapture() = default;

LevelCapture::~LevelCapture() {
    // Moves a running clip into finishing_ first, so that the loop below waits for its file too.
    stop_clip();
    for (auto& w : finishing_) w->finish();
}

void LevelCapture::set_level(int level_number, const std::string& level_name) {
    level_number_ = level_number;
    level_name_ = level_name;
}

std::string LevelCapture::path_for(const std::string& extension, std::string* folder_error) {
    const std::string pictures = pictures_folder();
    const std::string folder = (pictures.empty() ? std::string(".") : pictures) + "/VANTOR";
    *folder_error = make_folders(folder);
    if (!folder_error->empty()) {
        notes_.push_back(folder_notice(extension == "png" ? "Screenshot" : "Clip", folder, *folder_error));
        return "";
    }
    const std::string base = folder + "/" + capture_file_name(level_number_, level_name_, std::time(nullptr), "");
    // Two in the same second are numbered.
    std::string path = base + extension;
    // The base ends in a dot, which is cut off before the number: "... 14-03-22.gif" is followed
    // by "... 14-03-22 (2).gif".
    for (int n = 2; access(path.c_str(), F_OK) == 0; ++n) path = base.substr(0, base.size() - 1) + " (" + std::to_string(n) + ")." + extension;
    return path;
}

void LevelCapture::toggle_clip() {
    if (clip_) {
        stop_clip();
        return;
    }
    std::string why;
    const std::string path = path_for("gif", &why);
    // The reason needs no handling here, as path_for() has already added the notice.
    if (path.empty()) return;
    clip_ = std::make_unique<ClipWriter>(path);
    clip_start_tick_ = ticks_;
    // -1 means that no frame is held, so the next frame() call takes one at once.
    pending_tick_ = -1;
    centiseconds_written_ = 0;
}

void LevelCapture::stop_clip() {
    if (!clip_) return;
    // The last frame has no successor to time it, so it gets the usual two ticks. This must come
    // before end(), after which the writer may already have left its loop.
    if (pending_tick_ >= 0) hand_on_pending(pending_tick_ + 2);
    clip_->end();
    finishing_.push_back(std::move(clip_));
}

void LevelCapture::tick() {
    ++ticks_;
    if (clip_ && ticks_ - clip_start_tick_ >= CLIP_MAX_TICKS) stop_clip();
    // Clips finished meanwhile: their errors are told.
    for (size_t i = 0; i < finishing_.size();) {
        if (!finishing_[i]->done()) {
            ++i;
            continue;
        }
        const std::string error = finishing_[i]->finish();
        if (!error.empty()) notes_.push_back(folder_notice("Clip", finishing_[i]->path(), error));
        // The index stays put, because erasing moves the next writer into this place.
        finishing_.erase(finishing_.begin() + long(i));
    }
}

void LevelCapture::frame(BITMAP* picture) {
    // The row copies below read CAPTURE_W pixels from each of CAPTURE_H rows, so a smaller bitmap
    // is refused.
    if (!picture || picture->w < CAPTURE_W || picture->h < CAPTURE_H) return;
    auto pixels = [&] {
        std::vector<uint32_t> px(size_t(CAPTURE_W) * CAPTURE_H);
        for (int y = 0; y < CAPTURE_H; ++y)
            std::memcpy(&px[size_t(y) * CAPTURE_W], picture->line[y], CAPTURE_W * sizeof(uint32_t));
        return px;
    };
    if (picture_wanted_) {
        // Cleared before the attempt, so a failed picture is reported once and not tried again on
        // each frame.
        picture_wanted_ = false;
        std::string why;
        const std::string path = path_for("png", &why);
        if (!path.empty()) {
            const std::vector<uint32_t> px = pixels();
            if (!pngfile_encode(path, px.data(), CAPTURE_W, CAPTURE_H, CAPTURE_W, false))
                notes_.push_back(folder_notice("Screenshot", path, std::strerror(errno)));
        }
    }
    // Every second tick's frame. A frame is handed on when the next comes,
    // shown for the time between them in hundredths of a second (rounded so
    // that the times add up).
    if (clip_ && (pending_tick_ < 0 || ticks_ - pending_tick_ >= 2)) {
        if (pending_tick_ >= 0) hand_on_pending(ticks_);
        pending_ = pixels();
        pending_tick_ = ticks_;
    }
}

void LevelCapture::hand_on_pending(int until_tick) {
    // Rounds the time since the clip's start, not each frame's share. Frames ending at ticks 2, 4
    // and 6 give totals of 3, 7 and 10, so they are shown for 3, 4 and 3 hundredths, exactly 0.1
    // seconds together.
    const int total = ((until_tick - clip_start_tick_) * 100 + 30) / 60;
    const int shown = total - centiseconds_written_;
    centiseconds_written_ = total;
    clip_->add(std::move(pending_), shown > 0 ? shown : 1);
    pending_.clear();
}

Notices LevelCapture::take_notices() { return std::exchange(notes_, Notices()); }
