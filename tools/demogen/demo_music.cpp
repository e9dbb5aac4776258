// The demo tune: a small sequencer program for the sound processor that plays
// the tune's voices from a step table, with our own single-cycle BRR
// instruments, saved as SPC snapshots.
#include "demo_internal.h"
#include "demo_sources.h"

#include "romimage/spc_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double PI = 3.14159265358979323846;
// Two BRR blocks of 16 samples make one cycle. pitch_register uses the same length, so a change
// here retunes and resizes every instrument together.
constexpr int CYCLE = 32;          // samples per instrument cycle
// The DSP takes only the high byte of this address (register 0x5D), so the low byte has to stay
// zero.
constexpr int DIRECTORY = 0x0200;  // sample directory (page aligned)
constexpr int SAMPLES = 0x0300;
constexpr int PROGRAM = 0x0800;
// The step table starts here, so the program at PROGRAM has to end at or before this address;
// make_spc checks that.
constexpr int SONG = 0x1000;
constexpr int SONG_END = 0xF000;
constexpr int TIMER_DIVISOR = 125;  // timer 0 counts at 8000 / 125 = 64 Hz

// The position in the instrument list matters: it is the sample's number in the directory and the
// source number the DSP gets. harmonics[0] is the strength of the fundamental, harmonics[1] of
// twice its frequency, and so on.
struct Instrument {
    std::string name;
    int volume = 48;
    int adsr1 = 0x8F, adsr2 = 0xE0;
    std::vector<double> harmonics{1.0};
};

// The position in the voice list is the DSP voice number and the bit in the key-on and key-off
// masks.
struct Voice {
    int instrument = 0;
    std::vector<int> notes;  // per step: MIDI note, -1 hold, -2 rest
    int line = 0;
};

// Applies to the track numbers listed in tracks; a track that no arrangement lists plays with the
// defaults given here.
struct Arrangement {
    std::vector<int> tracks;
    int transpose = 0, tempo = 120;
};

// Turns a note word into a MIDI number, so a4 gives 9 + 12 * 5 = 69. Real notes run from 11 (cb0)
// upwards, so the negative results can't collide with them: -1 hold, -2 rest, -3 not a note.
int parse_note(const std::string& w) {
    if (w == ".") return -1;
    if (w == "-") return -2;
    static const int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (w.size() < 2 || w[0] < 'a' || w[0] > 'g') return -3;
    int n = SEMITONE[w[0] - 'a'];
    size_t i = 1;
    if (w[i] == '#') ++n, ++i;
    else if (w[i] == 'b' && i + 1 < w.size()) --n, ++i;
    // Exactly one octave digit must be left. The length is compared first, so a word such as "c#"
    // is turned down before w[i] is read past its last letter.
    if (i + 1 != w.size() || w[i] < '0' || w[i] > '8') return -3;
    return n + 12 * (w[i] - '0' + 1);
}

// One cycle of the instrument as two looping BRR blocks of 16 samples,
// without prediction, so the loop joins cleanly.
std::vector<uint8_t> brr_cycle(const Instrument& in) {
    std::vector<double> s(CYCLE, 0.0);
    double peak = 0;
    for (int i = 0; i < CYCLE; ++i) {
        for (size_t h = 0; h < in.harmonics.size(); ++h)
            s[i] += in.harmonics[h] * std::sin(2 * PI * (h + 1) * i / CYCLE);
        // The loudest sample sets the scale below, so harmonics of any strength fill the 4-bit
        // range, and loudness is left to the volume setting.
        peak = std::max(peak, std::fabs(s[i]));
    }
    std::vector<uint8_t> out;
    for (int b = 0; b < CYCLE / 16; ++b) {
        // The block header holds shift 12 in the high nibble and filter 0, which means no
        // prediction. Only the last block carries the end and loop bits, so playback runs through
        // both blocks before it jumps back.
        out.push_back(static_cast<uint8_t>(12 << 4 | (b == CYCLE / 16 - 1 ? 0x03 : 0x00)));
        for (int k = 0; k < 16; k += 2) {
            auto nib = [&](int i) {
                // The peak becomes 7 or -7. An instrument whose samples are all zero is divided by
                // 1 instead of 0 and stays silent.
                const int v = static_cast<int>(std::lround(7.0 * s[i] / (peak > 0 ? peak : 1)));
                return static_cast<uint8_t>(std::clamp(v, -8, 7) & 0xF);
            };
            // The earlier sample goes into the high nibble. With its header a block is 9 bytes, so
            // an instrument takes 18.
            out.push_back(static_cast<uint8_t>(nib(16 * b + k) << 4 | nib(16 * b + k + 1)));
        }
    }
    return out;
}

// The DSP plays 32000 samples a second at pitch 4096, and one cycle is 32 samples. For note 69
// that gives 440 * 4096 * 32 / 32000 = 1802. The register has 14 bits, so notes from 108 upwards
// all end at the top value 0x3FFF.
int pitch_register(int note) {
    const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    return std::clamp(static_cast<int>(std::lround(f * 4096.0 * CYCLE / 32000.0)), 1, 0x3FFF);
}

// The sound processor's program: set up the DSP, then for each step write
// key-off, the voices' pitches and key-on from the step table, and wait on
// timer 0; at the table's end start again.
std::vector<uint8_t> sequencer(const std::vector<Instrument>& ins, const std::vector<Voice>& voices,
                               int step_ticks, int song_end) {
    std::vector<uint8_t> c;
    auto op = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) c.push_back(static_cast<uint8_t>(b));
    };
    // Each DSP write is two moves: the register number to $F2, then the value to $F3.
    auto dsp = [&](int reg, int value) { op({0x8F, reg, 0xF2, 0x8F, value & 0xFF, 0xF3}); };  // MOV dp,#imm
    dsp(0x6C, 0x20);  // FLG: no reset, not muted, echo writes off
    dsp(0x0C, 0x7F);
    dsp(0x1C, 0x7F);
    // Echo volume, echo, noise and pitch modulation are all set to zero, so no voice depends on
    // what the registers held before.
    dsp(0x2C, 0x00);
    dsp(0x3C, 0x00);
    dsp(0x4D, 0x00);
    dsp(0x3D, 0x00);
    dsp(0x2D, 0x00);
    dsp(0x5D, DIRECTORY >> 8);
    for (size_t v = 0; v < voices.size(); ++v) {
        const Instrument& in = ins[static_cast<size_t>(voices[v].instrument)];
        // The high nibble of a DSP register number selects the voice, the low nibble the setting.
        const int base = static_cast<int>(v) << 4;
        dsp(base + 0, in.volume);
        dsp(base + 1, in.volume);
        dsp(base + 4, voices[v].instrument);
        // Bit 7 makes the DSP follow the ADSR envelope instead of the gain register, so it is set
        // whatever the tune gives.
        dsp(base + 5, in.adsr1 | 0x80);
        dsp(base + 6, in.adsr2);
    }
    op({0x8F, TIMER_DIVISOR, 0xFA});  // timer 0 divisor
    op({0x8F, 0x01, 0xF1});           // timer 0 on, IPL ROM off
    // Jump targets are worked out from the bytes emitted so far, so code added above moves them
    // along. With two voices 120 bytes come before this point, which makes it 0x0878. Starting
    // again from here resets the pointer but skips the DSP setup.
    const int song_start = PROGRAM + static_cast<int>(c.size());
    op({0x8F, SONG & 0xFF, 0x00, 0x8F, SONG >> 8, 0x01});  // pointer at $00/$01
    const int step = PROGRAM + static_cast<int>(c.size());
    op({0x8D, 0x00});                                        // MOV Y,#0
    op({0x8F, 0x5C, 0xF2, 0xF7, 0x00, 0xC4, 0xF3, 0xFC});    // KOFF = [ptr+Y]; INC Y
    // Registers 2 and 3 of a voice are the low and high pitch byte. Y moves on after each byte, so
    // this order has to match the rows make_spc writes.
    for (size_t v = 0; v < voices.size(); ++v)
        for (int half = 0; half < 2; ++half)
            op({0x8F, static_cast<int>(v) << 4 | (2 + half), 0xF2, 0xF7, 0x00, 0xC4, 0xF3, 0xFC});
    // The DSP doesn't clear the key-off register by itself, and a set bit keeps its voice in
    // release, so the mask is taken back before key-on.
    op({0x8F, 0x5C, 0xF2, 0x8F, 0x00, 0xF3});                // KOFF = 0
    op({0x8F, 0x4C, 0xF2, 0xF7, 0x00, 0xC4, 0xF3});          // KON = [ptr+Y]
    const int step_bytes = 2 + 2 * static_cast<int>(voices.size());
    // A 16-bit add in two halves: the carry of the low byte reaches the high byte through ADC #0.
    op({0x60, 0xE4, 0x00, 0x88, step_bytes, 0xC4, 0x00, 0xE4, 0x01, 0x88, 0x00, 0xC4, 0x01});  // ptr += step
    op({0xCD, step_ticks});                                  // MOV X,#ticks
    // Reading $FD returns the timer counts since the last read and clears them, so each non-zero
    // read uses up one tick. X must not start at 0, as DEC X would then run through 256 ticks.
    op({0xE4, 0xFD, 0xF0, 0xFC, 0x1D, 0xD0, 0xF9});          // wait: counter, BEQ, DEC X, BNE
    // The branch distances count bytes: 9 skips the second compare and the first jump, 3 skips
    // only that jump. They have to change if either of these instructions does. The pointer meets
    // song_end exactly because the table is made of whole rows.
    op({0xE4, 0x00, 0x68, song_end & 0xFF, 0xD0, 0x09});     // end of the table?
    op({0xE4, 0x01, 0x68, song_end >> 8, 0xD0, 0x03});
    op({0x5F, song_start & 0xFF, song_start >> 8});          // JMP song start
    op({0x5F, step & 0xFF, step >> 8});                      // JMP next step
    return c;
}

// Fills the snapshot's RAM with the sample directory, the samples, the step table and the program.
// It needs at least one voice, and all voices must have the same number of steps.
std::vector<uint8_t> make_spc(const std::vector<Instrument>& ins, const std::vector<Voice>& voices,
                              const Arrangement& arr, const std::string& title) {
    SpcTag tag;
    tag.song = title;
    tag.game = "VANTOR Demo";
    tag.dumper = "VANTOR";
    tag.comment = "Composed for the VANTOR demo";
    // The program repeats the tune without end, so the playing time and fade come from the tag.
    tag.seconds = 600;
    tag.fade_ms = 10000;
    tag.artist = "VANTOR";
    std::vector<uint8_t> f = make_spc_file(PROGRAM, tag);
    // Points into f, so f must not change size while ram is in use.
    uint8_t* ram = &f[SPC_RAM_AT];

    int at = SAMPLES;
    for (size_t i = 0; i < ins.size(); ++i) {
        const auto brr = brr_cycle(ins[i]);
        // Start and loop address are the same, so the whole sample repeats. The second instrument
        // begins at 0x0312, and its entry reads 12 03 12 03.
        ram[DIRECTORY + 4 * i + 0] = ram[DIRECTORY + 4 * i + 2] = static_cast<uint8_t>(at);
        ram[DIRECTORY + 4 * i + 1] = ram[DIRECTORY + 4 * i + 3] = static_cast<uint8_t>(at >> 8);
        std::memcpy(ram + at, brr.data(), brr.size());
        at += static_cast<int>(brr.size());
    }

    // Step table: key-off mask, each voice's pitch, key-on mask.
    const size_t steps = voices[0].notes.size();
    // The last note of each voice. Hold and rest steps write its pitch again, so a note that rings
    // on or fades out keeps its pitch.
    std::vector<int> sounding(voices.size(), -1);
    std::vector<uint8_t> table;
    for (size_t s = 0; s < steps; ++s) {
        uint8_t koff = 0, kon = 0;
        std::vector<int> pitch(voices.size());
        for (size_t v = 0; v < voices.size(); ++v) {
            const int n = voices[v].notes[s];
            if (n >= 0) {
                sounding[v] = n + arr.transpose;
                kon = static_cast<uint8_t>(kon | 1 << v);
            } else if (n == -2) {
                koff = static_cast<uint8_t>(koff | 1 << v);
            }
            pitch[v] = sounding[v] >= 0 ? pitch_register(sounding[v]) : 0;
        }
        // With a4 in the first voice and a rest in a second voice that has not played yet, the row
        // is 02 0A 07 00 00 01.
        table.push_back(koff);
        for (int p : pitch) {
            table.push_back(static_cast<uint8_t>(p));
            table.push_back(static_cast<uint8_t>(p >> 8));
        }
        table.push_back(kon);
    }
    const int song_end = SONG + static_cast<int>(table.size());
    if (song_end > SONG_END) throw DemoSourceError("the tune is too long for the sound memory");
    std::memcpy(ram + SONG, table.data(), table.size());

    // An eighth note at the arrangement's tempo, in 64 Hz timer counts.
    const int ticks = std::clamp(static_cast<int>(std::lround(64.0 * 30.0 / arr.tempo)), 1, 255);
    // The program compares its pointer with the table's end, so it can only be built once the
    // table's size is known.
    const auto program = sequencer(ins, voices, ticks, song_end);
    if (PROGRAM + program.size() > SONG) throw DemoSourceError("the sequencer program is too long");
    std::memcpy(ram + PROGRAM, program.data(), program.size());
    ram[0xF0] = 0x0A;
    ram[0xF1] = 0x00;
    f[SPC_DSP_AT + 0x6C] = 0x20;
    return f;
}

}  // namespace

// Reads the tune once and returns one snapshot per track number, keyed by file name. Instruments
// have to come before the voices that use them; arrangements may stand anywhere.
std::map<std::string, std::vector<uint8_t>> build_demo_music(const std::string& tune_file,
                                                             const std::vector<int>& tracks) {
    DemoSource src(tune_file);
    std::vector<Instrument> ins;
    std::vector<Voice> voices;
    std::vector<Arrangement> arrangements;
    std::string title = "VANTOR Demo Tune";
    // The voice that note lines add to. Title, instrument and track lines reset it, so notes after
    // them are refused until the next voice line.
    Voice* current = nullptr;
    while (!src.done()) {
        const SourceLine& l = src.next();
        const auto& w = l.words;
        if (w[0] == "title" && w.size() == 2) {
            title = w[1];
            current = nullptr;
        } else if (w[0] == "instrument" && w.size() >= 2) {
            Instrument in;
            in.name = w[1];
            for (size_t i = 2; i < w.size(); ++i) {
                if (w[i] == "volume" && i + 1 < w.size()) in.volume = src.number(l.number, w[++i], 0, 127);
                else if (w[i] == "adsr" && i + 2 < w.size()) {
                    in.adsr1 = src.number(l.number, w[++i], 0, 255);
                    in.adsr2 = src.number(l.number, w[++i], 0, 255);
                } else if (w[i] == "harmonics") {
                    // The list replaces the default single harmonic and takes every word left on
                    // the line, so it has to be the last setting.
                    in.harmonics.clear();
                    while (i + 1 < w.size()) in.harmonics.push_back(std::atof(w[++i].c_str()));
                } else src.fail(l.number, "\"" + w[i] + "\" is not an instrument setting");
            }
            ins.push_back(in);
            current = nullptr;
        } else if (w[0] == "track" && w.size() >= 2) {
            Arrangement a;
            size_t i = 1;
            for (; i < w.size() && w[i] != "transpose" && w[i] != "tempo"; ++i)
                a.tracks.push_back(src.number(l.number, w[i], 0, 127));
            for (; i + 1 < w.size(); i += 2) {
                if (w[i] == "transpose") a.transpose = src.number(l.number, w[i + 1], -24, 24);
                else if (w[i] == "tempo") a.tempo = src.number(l.number, w[i + 1], 40, 240);
                else src.fail(l.number, "\"" + w[i] + "\" is not a track setting");
            }
            arrangements.push_back(a);
            current = nullptr;
        } else if (w[0] == "voice" && w.size() == 2) {
            Voice v;
            v.line = l.number;
            v.instrument = -1;
            // The search doesn't stop at the first match, so the last of several instruments with
            // one name is used.
            for (size_t i = 0; i < ins.size(); ++i)
                if (ins[i].name == w[1]) v.instrument = static_cast<int>(i);
            if (v.instrument < 0) src.fail(l.number, "there is no instrument " + w[1]);
            if (voices.size() == 8) src.fail(l.number, "the sound processor has eight voices");
            voices.push_back(v);
            // Taken anew after each push_back, which may move the voices in memory.
            current = &voices.back();
        } else if (current) {
            for (const std::string& n : w) {
                if (n == "|") continue;  // bar line
                const int note = parse_note(n);
                if (note == -3) src.fail(l.number, "\"" + n + "\" is not a note (c4, f#3, bb2), . or -");
                current->notes.push_back(note);
            }
        } else {
            src.fail(l.number, "\"" + w[0] + "\" is not a tune line");
        }
    }
    if (voices.size() < 2) src.fail(0, "the tune needs a melody and a bass voice");
    for (const Voice& v : voices)
        if (v.notes.size() != voices[0].notes.size()) src.fail(v.line, "every voice has as many steps as the first");
    if (voices[0].notes.size() < 16 * 8) src.fail(voices[0].line, "the tune is at least 16 bars of eight steps");
    std::map<std::string, std::vector<uint8_t>> out;
    for (int t : tracks) {
        Arrangement arr;
        // When several arrangements list the track, the last one wins.
        for (const auto& a : arrangements)
            if (std::find(a.tracks.begin(), a.tracks.end(), t) != a.tracks.end()) arr = a;
        char name[16];
        // Two upper-case hex digits, so track 13 becomes DKC/0D.SPC.
        std::snprintf(name, sizeof name, "DKC/%02X.SPC", t & 0xFF);
        out[name] = make_spc(ins, voices, arr, title);
    }
    return out;
}
