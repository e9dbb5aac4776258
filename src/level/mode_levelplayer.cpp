// The level player: loads the current level, runs its paced tick and frame
// loop, and moves through the level table with Page Up and Page Down.
#include "level/mode_levelplayer.h"

#include "base/resources.h"
#include "base/variables.h"
#include "frame/controls.h"
#include "frame/frame_clock.h"
#include "frame/housekeeping.h"
#include "level/capture.h"
#include "level/classes.h"
#include "level/level_directory.h"
#include "level/level_loader.h"
#include "level/level_player_seam.h"
#include "level/physics_known.h"
#include "music/music.h"
#include "platform/window.h"

#include <allegro.h>

#include <utility>

std::atomic<bool> PHYSICS_OVERLAY_SHOWN{true};

LevelPlayerSeam& level_player_seam() {
    static LevelPlayerSeam seam;
    return seam;
}

namespace {

// A level file that cannot be used ends the mode as the Stop command does.
void give_up_level_mode() {
    ENGINE_STATE = ENGINE_MODE_START_SCREEN;
    STATEOVER = true;
    LEVELMODEOVER = true;
    EnableMenuItem(hMenu2, ID_ENGINE_START, MF_ENABLED);
    EnableMenuItem(hMenu2, ID_ENGINE_STOP, MF_GRAYED);
}

// Page Up and Page Down: a press moves one level; a key held down repeats
// after 0.4 s (24 ticks) at four levels a second (every 15 ticks). The ticks
// are counted across the level loads that the key causes.
class PageKeyRepeat {
public:
    // One tick with the key down or up; true when the key moves a level.
    bool tick(bool down) {
        if (!down) {
            held_ = 0;
            return false;
        }
        ++held_;
        return held_ == 1 || (held_ >= 25 && (held_ - 25) % 15 == 0);
    }
    void reset() { held_ = 0; }

private:
    int held_ = 0;
};

PageKeyRepeat g_page_up, g_page_down;

// Screenshots and clips of the level mode being played.
LevelCapture* g_capture = nullptr;
std::string g_caption;
bool g_title_recording = false;

// The window title names the level; a red dot follows it while a clip is
// recorded.
void show_title() {
    g_title_recording = g_capture && g_capture->recording();
    SetWindowText(MAIN_WINDOW_HANDLE, std::string(PROGRAM_TITLE) + " - " + g_caption +
                                          (g_title_recording ? " \xF0\x9F\x94\xB4" : ""));
}

// Where the mode's notes go while it runs.
NoticeSink* g_notices = nullptr;

void tell(const Notices& notes) {
    for (const Notice& n : notes) g_notices->notify(n);
}

// One logic tick of the level (the mode loop skips it while paused).
void level_tick(CCamera* camera, int playing, SAMPLE* frame_missed, bool hasreached60fps) {
    // A tick handled while another already waits was processed late.
    if (gametime > 1 && hasreached60fps) {
        ++level_player_seam().frames_missed;
        if (frame_missed) play_sample(frame_missed, 255, 127, 1000, 0);
    }
    camera->Calculate();
    // The tile images that could not be read are reported once all are.
    if (camera->Layer_MG0 && camera->Layer_MG0->tileset && camera->Layer_MG0->tileset->report_when_loaded())
        tell(take_notices(&camera->Layer_MG0->tileset->notes));
    // F12 keeps the next picture, Shift+F12 starts or stops a clip.
    g_capture->tick();
    if (controls().pressed(Action::screenshot)) g_capture->take_picture();
    if (controls().pressed(Action::record_clip)) g_capture->toggle_clip();
    if (g_capture->recording() != g_title_recording) show_title();
    tell(g_capture->take_notices());
    // P does what View > Physics Overlay does, menu mark and setting included.
    if (controls().pressed(Action::physics_overlay))
        PostMessage(MAIN_WINDOW_HANDLE, WM_COMMAND, WPARAM(ID_VIEW_PHYSICS), 0);
    // Every tick counts for the repeat, also at the ends of the table.
    const bool up = g_page_up.tick(controls().down(Action::next_level));
    const bool down = g_page_down.tick(controls().down(Action::previous_level));
    int current = current_level_index();
    bool moved = false;
    if (up && current <= NUM_LEVELS - 2) {
        set_current_level(++current);
        moved = true;
    }
    if (down && current > 0) {
        set_current_level(--current);
        moved = true;
    }
    // A level chosen from the menu, or a Page key, ends this one; the next
    // load takes it. Both keys at once load this one again.
    if (moved || current != playing) STATEOVER = true;
}

// How long the level's name shows when it is entered: two seconds.
constexpr int BANNER_TICKS = 120;

// Plays one level until STATEOVER.
void play_level(CCamera* camera, int playing, const LevelHeader& header) {
    // The level is named at the top of the picture and in the window title.
    const std::string caption = level_caption(level_id_numbers[playing], header.level_name);
    // A level without known physics shows no overlay, and says why.
    camera->ShowBanner(camera->level.physics_known ? caption : caption + "\n" + PHYSICS_NOT_KNOWN_TEXT, BANNER_TICKS);
    // Play Mode needs the level's physics: where it is not known the menu
    // item is greyed and the banner says why.
    EnableMenuItem(hMenu2, ID_ENGINE_PLAYMODE, camera->level.physics_known ? MF_ENABLED : MF_GRAYED);
    if (PLAY_MODE) camera->enter_play_mode();
    g_capture->set_level(level_id_numbers[playing], header.level_name);
    camera->before_banner = [](BITMAP* picture) { g_capture->frame(picture); };
    g_caption = caption;
    show_title();
    // What went wrong with the music is shown once the level is on the
    // screen: a box must not hold back its first frame.
    Notices music_problems = play_music(header.music_type, header.music_track);
    bool drawn = false;
    STATEOVER = false;
    bool hasreached60fps = false;
    SAMPLE* frame_missed = load_wav(FRAME_MISSED_SOUND_FILE);
    set_add_blender(255, 255, 255, 255);
    if (mouse_driver) position_mouse(0, 0);

    level_player_seam().camera = camera;
    ++level_player_seam().levels_started;
    ModeLoopHooks hooks;
    hooks.pass = [&] {
        if (auto hook = level_player_seam().loop_hook) hook();
        if (drawn && !music_problems.empty()) tell(std::exchange(music_problems, Notices()));
    };
    hooks.paused = [] { return ENGINE_MPAUSE.load(); };
    hooks.tick = [&] { level_tick(camera, playing, frame_missed, hasreached60fps); };
    // A Stop or a close that came while the level was loading has set
    // LEVELMODEOVER already; it ends the level as well, or it would be lost.
    hooks.stop = [] { return LEVELMODEOVER.load(); };
    hooks.draw = [&] {
        // A frame follows every batch of ticks: the frame rate of the batch
        // just consumed decides whether late ticks are reported from now on.
        if (fps == 60) hasreached60fps = true;
        camera->layers = PHYSICS_OVERLAY_SHOWN ? LAYER_ALL : LAYER_ALL & ~LAYER_PHYSICS;
        camera->Draw(active_page);
        drawn = true;
    };
    // The new level is shown at once, not a tick later.
    update_gfx = true;
    run_mode_loop(hooks);
    level_player_seam().camera = nullptr;
    // A clip ends with its level.
    g_capture->stop_clip();
    camera->before_banner = nullptr;

    if (frame_missed) destroy_sample(frame_missed);
    stop_music();
}

}  // namespace

void LEVEL_PLAY_SUBFUNCTION(NoticeSink& notices) {
    g_notices = &notices;
    // Clips still being written are finished when the mode ends.
    LevelCapture capture;
    g_capture = &capture;
    LEVELMODEOVER = false;
    end_menu_pause();
    g_page_up.reset();
    g_page_down.reset();
    while (!LEVELMODEOVER) {
        const int playing = current_level_index();
        LevelHeader header;
        // The level shows while the rest of its tile images are read.
        Notices notes;
        CCamera* camera = load_level(current_level_file(), &header, &notes, TileLoading::IN_BACKGROUND);
        tell(notes);
        if (!camera) {
            give_up_level_mode();
            break;
        }
        play_level(camera, playing, header);
        delete camera;
    }
    SetWindowText(MAIN_WINDOW_HANDLE, PROGRAM_TITLE);
    EnableMenuItem(hMenu2, ID_ENGINE_PLAYMODE, MF_ENABLED);
    tell(capture.take_notices());
    g_capture = nullptr;
    end_menu_pause();
}
