// Pictures and clips of what the level player shows: F12 writes the picture
// of the next frame as a PNG, Shift+F12 starts and stops an animated GIF of
// the frames (every second tick's, 30 a second), both at scale 1 (256 x 224,
// without the level's banner) into the pictures folder's VANTOR folder.
#pragma once

#include "base/notice.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

struct BITMAP;

// The user's pictures folder: XDG_PICTURES_DIR of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) when that file names
// one ($HOME in it expanded), else ~/Pictures. Empty without a home folder.
std::string pictures_folder();
// "VANTOR 16 Fernway Trail 2026-12-19 14-03-22.png": the level's number and
// name and the local time; a slash in the name becomes a dash.
std::string capture_file_name(int level_number, const std::string& level_name, std::time_t when,
                              const std::string& extension);

constexpr int CAPTURE_W = 256, CAPTURE_H = 224;
// A clip stops by itself after this many ticks (60 seconds).
constexpr int CLIP_MAX_TICKS = 60 * 60;

class ClipWriter;

class LevelCapture {
public:
    LevelCapture();
    // Finishes a clip being written.
    ~LevelCapture();
    LevelCapture(const LevelCapture&) = delete;
    LevelCapture& operator=(const LevelCapture&) = delete;

    // The level being played, for the file names.
    void set_level(int level_number, const std::string& level_name);
    // F12: the next frame's picture is written.
    void take_picture() { picture_wanted_ = true; }
    // Shift+F12: starts a clip, or stops the one being recorded.
    void toggle_clip();
    // Stops the clip being recorded; its file is finished in the background.
    void stop_clip();
    bool recording() const { return clip_ != nullptr; }
    // One logic tick passed.
    void tick();
    // The frame's picture (its top 224 rows), composed without the banner.
    void frame(BITMAP* picture);
    // What went wrong since the last call (a folder that cannot be written).
    Notices take_notices();

private:
    std::string path_for(const std::string& extension, std::string* folder_error);
    void hand_on_pending(int until_tick);

    int level_number_ = 0;
    std::string level_name_;
    bool picture_wanted_ = false;
    std::unique_ptr<ClipWriter> clip_;
    std::vector<std::unique_ptr<ClipWriter>> finishing_;
    int ticks_ = 0, clip_start_tick_ = 0;
    std::vector<uint32_t> pending_;  // the clip's last frame, until the next
    int pending_tick_ = -1;
    int centiseconds_written_ = 0;
    Notices notes_;
};
