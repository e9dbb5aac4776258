#include "engine/InitAllegro.h"

#include "base/configuration.h"
#include "base/file_checks.h"
#include "base/folder_lock.h"

#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/install_paths.h"
#include "base/pngfile.h"
#include "base/resources.h"
#include "base/variables.h"
#include "engine/main.h"
#include "frame/controls.h"
#include "frame/gamepad.h"
#include "frame/frame_clock.h"
#include "frame/housekeeping.h"
#include "music/music.h"
#include "platform/allegro_linux.h"
#include "platform/window.h"

#include <allegro.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

void post_command(int id) { PostMessage(MAIN_WINDOW_HANDLE, WM_COMMAND, WPARAM(id), FROM_STORED_SETTING); }

// Sound with automatic driver choice. Without a MIDI device, or without any
// sound device, the engine runs on with fewer drivers (silent at worst).
bool install_sound_drivers() {
    detect_digi_driver(DIGI_AUTODETECT);
    detect_midi_driver(MIDI_AUTODETECT);
    if (install_sound(DIGI_AUTODETECT, MIDI_AUTODETECT, nullptr) == 0) return true;
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) == 0) return true;
    return install_sound(DIGI_NONE, MIDI_NONE, nullptr) == 0;
}

// The driver families whose stored settings could not be used, with the
// section of the configuration that holds those settings and what became of
// the family.
struct DriverFallback {
    const char* family;
    const char* section;
    const char* outcome;
};

// Installs a driver family (under the configuration's lock) with the stored
// settings; when that fails, once more with no settings at all, through
// `fallback`, so that a value the library cannot use does not stop the
// start. The family is noted when the fallback was needed and worked.
template <typename Install, typename Fallback>
bool install_drivers(Install install, Fallback fallback, const DriverFallback& family,
                     std::vector<DriverFallback>* fallbacks) {
    bool ok = false, fell_back = false;
    with_configuration_locked([&] {
        ok = install();
        if (!ok) with_no_stored_settings([&] { ok = fell_back = fallback(); });
    });
    if (fell_back) fallbacks->push_back(family);
    return ok;
}

// One box for every family that needed its fallback, naming the file and
// the sections to look at; also on stderr, for a start from a terminal.
void report_driver_fallbacks(const std::vector<DriverFallback>& fallbacks) {
    if (fallbacks.empty()) return;
    std::string text = std::string("VANTOR could not install these drivers with the settings in \"") +
                       CONFIGURATION_FILE + "\":\n";
    for (const DriverFallback& f : fallbacks)
        text += std::string("    ") + f.family + " (section [" + f.section + "]): " + f.outcome + "\n";
    text += fallbacks.size() == 1 ? "Correct or remove that section to use the stored settings again."
                                  : "Correct or remove those sections to use the stored settings again.";
    std::fprintf(stderr, "vantor: %s\n", text.c_str());
    show_message_box(text, "Configuration", MB_OK | MB_ICONWARNING);
}

// The library's font grabber and image loaders trust the file: a truncated
// image, or a grid without glyphs, is refused before it gets there.
FONT* load_font_file(const char* path) {
    FONT* f = load_checked_font(path);
    if (!f) abort_on_error(std::string("Error loading \"") + path + "\"");
    return f;
}

}  // namespace

bool refresh_rate_is_abnormal(int hz) { return hz != 30 && hz != 60; }

bool refresh_notice_due(int hz) {
    if (!refresh_rate_is_abnormal(hz) || config_get_int(REFRESH_NOTICE_KEY, -1) == hz) return false;
    config_set_int(REFRESH_NOTICE_KEY, hz);
    return true;
}

std::vector<std::string> missing_installed_files() {
    std::vector<std::string> missing;
    for (const auto* list : {&installed_data_files(), &installed_plugin_files()})
        for (const std::string& f : *list)
            if (!exists(f.c_str())) missing.push_back(f);
    return missing;
}

std::string missing_files_message(const std::string& folder, const std::vector<std::string>& missing) {
    bool data = false;
    std::string list;
    for (const std::string& f : missing) {
        list += "    " + f + "\n";
        data = data || f.rfind("PlugIns/", 0) != 0;
    }
    return "VANTOR looked for its data files and plug-ins in the folder\n    " + folder +
           "\nand did not find:\n" + list + "\n" +
           (data ? "Start VANTOR in the folder that holds them (in a build: build/run), or start the installed "
                   "vantor, which provides them in a folder of your own."
                 : "The levels can be shown, but no music will play. The plug-ins belong in PlugIns/ of this "
                   "folder (in a build: build/run).");
}

namespace {

// Started in a folder without its installed files, the engine says so in one
// box instead of one failure after the other; without its data files it
// cannot run, without its plug-ins it runs silently. True when the music
// host is worth starting.
bool check_installed_files() {
    const std::vector<std::string> missing = missing_installed_files();
    if (missing.empty()) return true;
    char buf[PATH_MAX];
    const std::string folder = getcwd(buf, sizeof buf) ? buf : ".";
    show_message_box(missing_files_message(folder, missing), "Missing data files", MB_OK | MB_ICONERROR);
    for (const std::string& f : missing)
        if (f.rfind("PlugIns/", 0) != 0) std::exit(1);
    return false;
}

}  // namespace

void apply_stored_settings() {
    if (config_get_int("fpscount", 0) != 0) post_command(ID_VIEW_FPS);
    if (config_get_int("miscvars", 0) != 0) post_command(ID_VIEW_MISC);
    // The physics overlay is on unless it was turned off.
    if (config_get_int("physoverlay", 1) == 0) post_command(ID_VIEW_PHYSICS);
    if (config_get_int("runimmediate", 0) != 0) post_command(ID_ENGINE_AUTORUN);
    if (config_get_int("playmode", 0) != 0) post_command(ID_ENGINE_PLAYMODE);
    // A value that stands for no command counts as the default (x1, Normal)
    // and is stored as such by the default's command.
    const int display = command_for_stored(DISPLAY_MODE_SETTINGS, config_get_int("dispscale", 0),
                                           DISPLAY_MODE_UNSET, DISPLAY_MODE_DEFAULT);
    if (display) post_command(display);
    const int priority = command_for_stored(PRIORITY_SETTINGS, config_get_int("apppriority", 0),
                                            PRIORITY_UNSET, PRIORITY_DEFAULT);
    if (priority) post_command(priority);
}

void ALLEG_INIT() {
    platform_allegro_set_message_caption(PROGRAM_TITLE);
    if (!platform_allegro_init()) abort_on_error("Couldn't initialise Allegro!");
    platform_allegro_set_message_owner([] { return MAIN_WINDOW_HANDLE; });
    set_color_depth(32);
    set_color_conversion(COLORCONV_TOTAL | COLORCONV_KEEP_TRANS);
    request_refresh_rate(60);

    // The "screen" is the main window, which shows the pages 1:1; there is
    // no video mode to set.
    if (!MAIN_WINDOW_HANDLE) abort_on_error("Couldn't set graphics mode!");
    const bool plugins_present = check_installed_files();

    // Other VANTORs in this folder see this one run (an import there waits
    // for none and is refused instead).
    hold_working_folder();
    show_notices(open_configuration_file());
    // Help > Known Issues explains the notice.
    if (refresh_notice_due(window_system()->get_refresh_rate()))
        allegro_message("WARNING: Abnormal refresh rate.\nYou may experience speed problems while playing.");
    apply_stored_settings();
    // Wait until the window thread has carried the commands out: the
    // configuration is then no longer written while start-up reads it, and
    // AutoRun is in place before the mode loop.
    settings_applied = false;
    PostMessage(MAIN_WINDOW_HANDLE, WM_SETTINGS_APPLIED, 0, 0);
    while (!settings_applied) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The keys of [controls]; what cannot be used is named in one box.
    show_notices(load_bindings());

    // The drivers read their own sections of the configuration while menu
    // commands may write it: they are installed holding its lock, and the
    // failures are reported after it is released (a box waits for the
    // window thread).
    with_configuration_locked([&] {
        // The timer first: the sound mixer and the input drivers run on it.
        install_timer();
        platform_allegro_enable_sound();
        // Full volume per voice; takes effect only when set before the drivers.
        set_volume_per_voice(0);
    });
    // Settings the drivers cannot use (too many voices, say) stop none of
    // them: sound then stays off, input takes the default settings.
    std::vector<DriverFallback> fallbacks;
    const bool sound = install_drivers(
        install_sound_drivers,
        [] {
            // The voices read from the settings stay reserved until reset.
            reserve_voices(-1, -1);
            return install_sound(DIGI_NONE, MIDI_NONE, nullptr) == 0;
        },
        {"sound", "sound", "VANTOR runs without sound"}, &fallbacks);
    if (!sound) abort_on_error("Couldn't install sound drivers!");
    set_volume(255, 255);

    if (plugins_present) show_notices(init_music_host(&message_box_sink()));
    // The Menu-key pause of the level also pauses its music.
    set_menu_pause_hooks({pause_music, unpause_music});

    window_system()->bring_to_top(MAIN_WINDOW_HANDLE);

    const auto keyboard_installs = [] { return install_keyboard() == 0; };
    const bool keyboard = install_drivers(keyboard_installs, keyboard_installs,
                                          {"keyboard", "system", "installed with the default settings"}, &fallbacks);
    if (!keyboard) Error_Message("Could not install keyboard!", "BEWARE:");
    three_finger_flag = 0;

    int px = 0, py = 0;
    const bool have_pointer = window_system()->get_cursor_pos(&px, &py);
    window_system()->bring_to_top(MAIN_WINDOW_HANDLE);
    const auto mouse_installs = [] { return install_mouse() >= 0; };
    const bool mouse = install_drivers(mouse_installs, mouse_installs,
                                       {"mouse", "mouse", "installed with the default settings"}, &fallbacks);
    if (!mouse) abort_on_error("Couldn't install mouse!");
    if (have_pointer) window_system()->set_cursor_pos(px, py);
    window_system()->bring_to_top(MAIN_WINDOW_HANDLE);
    select_mouse_cursor(MOUSE_CURSOR_ARROW);
    with_configuration_locked([] { install_joystick(JOY_TYPE_AUTODETECT); });
    // The gamepad is read through SDL (frame/gamepad.h); without it the
    // keyboard alone plays.
    gamepad_start();
    // Joysticks are never read: "no joysticks" is no error worth keeping for
    // a later fatal message.
    allegro_error[0] = '\0';
    report_driver_fallbacks(fallbacks);

    // The drawing code relies on every font and the cursor: a missing data
    // file is reported and ends the program instead of crashing it later.
    MicroFont = load_font_file(MICRO_FONT_FILE);
    MicroCounterFontRed = load_font_file(MICRO_COUNTER_FONT_RED_FILE);
    MicroCounterFontGreen = load_font_file(MICRO_COUNTER_FONT_GREEN_FILE);
    MicroCounterFontBlue = load_font_file(MICRO_COUNTER_FONT_BLUE_FILE);
    CursorBMP = image_file_is_complete(CURSOR_IMAGE_FILE) ? pngfile_load(CURSOR_IMAGE_FILE) : nullptr;
    if (!CursorBMP) abort_on_error(std::string("Error loading \"") + CURSOR_IMAGE_FILE + "\"");

    install_frame_timer();
    InitializeScreenUpdate();
    if (!pages[0]) abort_on_error("Not enough memory for the display pages!");
    config_flush();
}
