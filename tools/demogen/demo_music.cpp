// The demo's tunes: a small sequencer program for the sound processor that
// plays a tune's voices from a step table, with our own instruments (single
// cycles summed from harmonics, and drums synthesised as one-shot samples),
// stereo placement and the DSP's echo, saved as SPC snapshots.
#include "demo_internal.h"
#include "demo_sources.h"

#include "romimage/spc_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int CYCLE = 32;          // samples per instrument cycle
constexpr int DIRECTORY = 0x0200;  // sample directory (page aligned)
constexpr int PROGRAM = 0x0300;
constexpr int SAMPLES = 0x0800;    // samples, then the step table
constexpr int ECHO_END = 0xFF00;   // the echo buffer ends here
constexpr int TIMER_DIVISOR = 32;  // timer 0 counts at 8000 / 32 = 250 Hz
constexpr int TIMER_HZ = 8000 / TIMER_DIVISOR;
constexpr int SAMPLE_RATE = 32000;
constexpr int NATIVE_PITCH = 0x1000;  // a one-shot sample at its own rate
constexpr int MIN_LOOP_SECONDS = 60;
constexpr int MAIN_VOLUME = 0x4C;  // room for eight voices and the echo without clipping

constexpr int HOLD = -1, REST = -2, HIT = -4, BAD = -3;

struct Instrument {
    std::string name;
    int volume = 48;
    int adsr1 = 0x8F, adsr2 = 0xE0;
    std::vector<double> harmonics{1.0};
    std::string drum;  // kick, snare, hat or tom: a one-shot sample
};

struct Voice {
    std::string name;
    int instrument = 0;
    int pan = 0;  // -64 left .. 64 right
    bool echo = false;
    int line = 0;
};

struct Tune {
    std::string file, title, theme;
    std::vector<int> tracks;
    int tempo = 120;
    int echo_delay = 0, echo_feedback = 0, echo_left = 0, echo_right = 0;
    int fir[8] = {0x7F, 0, 0, 0, 0, 0, 0, 0};
    std::vector<Instrument> instruments;
    std::vector<Voice> voices;
    std::vector<std::vector<int>> notes;  // per voice, the whole song
};

int parse_note(const std::string& w) {
    if (w == ".") return HOLD;
    if (w == "-") return REST;
    if (w == "x") return HIT;
    static const int SEMITONE[7] = {9, 11, 0, 2, 4, 5, 7};  // a b c d e f g
    if (w.size() < 2 || w[0] < 'a' || w[0] > 'g') return BAD;
    int n = SEMITONE[w[0] - 'a'];
    size_t i = 1;
    if (w[i] == '#') ++n, ++i;
    else if (w[i] == 'b' && i + 1 < w.size()) --n, ++i;
    if (i + 1 != w.size() || w[i] < '0' || w[i] > '8') return BAD;
    return n + 12 * (w[i] - '0' + 1);
}

// One sample as the sound processor decodes it: the nibble scaled by the
// block's shift plus the filter's prediction from the two samples before
// (kept, as the processor keeps them, doubled).
int brr_decode(int nibble, int shift, int filter, int p1, int p2) {
    int s = (nibble * (1 << shift)) >> 1;
    const int q2 = p2 >> 1;
    if (filter == 1) {
        s += p1 >> 1;
        s += (-p1) >> 5;
    } else if (filter == 2) {
        s += p1 - q2 + (q2 >> 4) + ((p1 * -3) >> 6);
    } else if (filter == 3) {
        s += p1 - q2 + ((p1 * -13) >> 7) + ((q2 * 3) >> 4);
    }
    s = std::clamp(s, -32768, 32767);
    return static_cast<int16_t>(static_cast<uint16_t>(s * 2));
}

// BRR blocks of 16 samples: for each block the filter and shift, and for
// each sample the nibble, that come closest to the wanted sound as the
// processor will decode it. The first block predicts nothing, so a loop (or
// the start) joins cleanly. The last block ends the sample and, for `loop`,
// jumps back to its start.
std::vector<uint8_t> brr_encode(const std::vector<double>& s, bool loop) {
    std::vector<uint8_t> out;
    const size_t blocks = (s.size() + 15) / 16;
    int p1 = 0, p2 = 0;
    for (size_t b = 0; b < blocks; ++b) {
        double best_error = -1;
        int best_shift = 0, best_filter = 0, best_p1 = 0, best_p2 = 0;
        uint8_t best[16] = {};
        for (int filter = 0; filter < (b == 0 ? 1 : 4); ++filter)
            for (int shift = 0; shift <= 12; ++shift) {
                int q1 = p1, q2 = p2;
                double error = 0;
                uint8_t nibbles[16];
                for (size_t k = 0; k < 16; ++k) {
                    const double want = 16 * b + k < s.size() ? 2 * s[16 * b + k] : 0.0;
                    int pick = 0, got = 0;
                    double e = -1;
                    for (int n = -8; n <= 7; ++n) {
                        const int d = brr_decode(n, shift, filter, q1, q2);
                        if (e < 0 || std::fabs(d - want) < e) e = std::fabs(d - want), pick = n, got = d;
                    }
                    nibbles[k] = static_cast<uint8_t>(pick & 0xF);
                    error += e * e;
                    q2 = q1;
                    q1 = got;
                }
                if (best_error < 0 || error < best_error) {
                    best_error = error;
                    best_shift = shift, best_filter = filter, best_p1 = q1, best_p2 = q2;
                    std::memcpy(best, nibbles, sizeof best);
                }
            }
        p1 = best_p1, p2 = best_p2;
        const int flags = b + 1 == blocks ? (loop ? 0x03 : 0x01) : 0x00;
        out.push_back(static_cast<uint8_t>(best_shift << 4 | best_filter << 2 | flags));
        for (size_t k = 0; k < 16; k += 2) out.push_back(static_cast<uint8_t>(best[k] << 4 | best[k + 1]));
    }
    return out;
}

constexpr double PEAK = 15000.0;  // what filter 0 at shift 12 still holds, with room

std::vector<double> normalised(std::vector<double> s) {
    double peak = 0;
    for (double v : s) peak = std::max(peak, std::fabs(v));
    for (double& v : s) v = peak > 0 ? v * PEAK / peak : 0.0;
    return s;
}

// One cycle of a tone summed from its harmonics.
std::vector<double> tone_cycle(const Instrument& in) {
    std::vector<double> s(CYCLE, 0.0);
    for (int i = 0; i < CYCLE; ++i)
        for (size_t h = 0; h < in.harmonics.size(); ++h) s[i] += in.harmonics[h] * std::sin(2 * PI * (h + 1) * i / CYCLE);
    return normalised(s);
}

// A drum, synthesised: a falling sine for the kick and the tom, noise over a
// short tone for the snare, bright noise for the hat. The noise comes from a
// fixed generator, so every build makes the same file.
std::vector<double> drum_sample(const std::string& kind) {
    uint32_t seed = 0x2545F491u;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<double>(seed >> 8) / static_cast<double>(1u << 23) - 1.0;
    };
    const double length = kind == "kick" ? 0.30 : kind == "tom" ? 0.34 : kind == "snare" ? 0.22 : 0.07;
    std::vector<double> s(static_cast<size_t>(length * SAMPLE_RATE));
    double phase = 0, last = 0, low = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / SAMPLE_RATE;
        const double fade = std::min(1.0, (length - t) / 0.01);  // no click at the end
        if (kind == "kick" || kind == "tom") {
            const double from = kind == "kick" ? 140.0 : 210.0, to = kind == "kick" ? 44.0 : 120.0;
            const double f = to + (from - to) * std::exp(-t / (kind == "kick" ? 0.035 : 0.06));
            phase += 2 * PI * f / SAMPLE_RATE;
            const double body = std::sin(phase) * std::exp(-t / (kind == "kick" ? 0.11 : 0.13));
            const double click = kind == "kick" ? 0.35 * noise() * std::exp(-t / 0.003) : 0.0;
            s[i] = (body + click) * fade;
        } else if (kind == "snare") {
            const double n = noise();
            low += 0.35 * (n - low);  // soften the noise a little
            phase += 2 * PI * 185.0 / SAMPLE_RATE;
            s[i] = (0.55 * std::sin(phase) * std::exp(-t / 0.045) + low * std::exp(-t / 0.075)) * fade;
        } else {
            const double n = noise();
            s[i] = (n - 2 * last + low) * std::exp(-t / 0.02) * fade;  // differenced twice: only the highs
            low = last;
            last = n;
        }
    }
    return normalised(s);
}

int pitch_register(const Instrument& in, int note) {
    if (!in.drum.empty()) {
        if (note == HIT) return NATIVE_PITCH;
        return std::clamp(static_cast<int>(std::lround(NATIVE_PITCH * std::pow(2.0, (note - 60) / 12.0))), 1, 0x3FFF);
    }
    const double f = 440.0 * std::pow(2.0, (note - 69) / 12.0);
    return std::clamp(static_cast<int>(std::lround(f * 4096.0 * CYCLE / SAMPLE_RATE)), 1, 0x3FFF);
}

int ticks_per_step(const Tune& t) {
    // A step is an eighth note.
    return std::clamp(static_cast<int>(std::lround(TIMER_HZ * 30.0 / t.tempo)), 1, 255);
}

int echo_start(const Tune& t) { return ECHO_END - 2048 * t.echo_delay; }

// The sound processor's program: set up the DSP and the echo, then for each
// step write key-off, the voices' pitches and key-on from the step table,
// and wait on timer 0; at the table's end start again.
std::vector<uint8_t> sequencer(const Tune& t, int song, int song_end) {
    std::vector<uint8_t> c;
    auto op = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) c.push_back(static_cast<uint8_t>(b));
    };
    auto dsp = [&](int reg, int value) { op({0x8F, reg, 0xF2, 0x8F, value & 0xFF, 0xF3}); };  // MOV dp,#imm
    dsp(0x6C, 0x20);  // FLG: no reset, not muted, echo writes off while it is set up
    dsp(0x0C, MAIN_VOLUME);
    dsp(0x1C, MAIN_VOLUME);
    dsp(0x3D, 0x00);  // no noise
    dsp(0x2D, 0x00);  // no pitch modulation
    dsp(0x5D, DIRECTORY >> 8);
    int eon = 0;
    for (size_t v = 0; v < t.voices.size(); ++v) {
        const Voice& voice = t.voices[v];
        const Instrument& in = t.instruments[static_cast<size_t>(voice.instrument)];
        const int base = static_cast<int>(v) << 4;
        dsp(base + 0, std::clamp(in.volume * (64 - voice.pan) / 64, 0, 127));
        dsp(base + 1, std::clamp(in.volume * (64 + voice.pan) / 64, 0, 127));
        dsp(base + 4, voice.instrument);
        dsp(base + 5, in.adsr1 | 0x80);
        dsp(base + 6, in.adsr2);
        if (voice.echo) eon |= 1 << v;
    }
    dsp(0x6D, echo_start(t) >> 8);  // echo buffer
    dsp(0x7D, t.echo_delay);
    dsp(0x0D, t.echo_feedback);
    for (int k = 0; k < 8; ++k) dsp(k << 4 | 0x0F, t.fir[k]);
    dsp(0x4D, t.echo_delay > 0 ? eon : 0);
    dsp(0x2C, t.echo_delay > 0 ? t.echo_left : 0);
    dsp(0x3C, t.echo_delay > 0 ? t.echo_right : 0);
    dsp(0x6C, t.echo_delay > 0 ? 0x00 : 0x20);  // echo writes on
    op({0x8F, TIMER_DIVISOR, 0xFA});  // timer 0 divisor
    op({0x8F, 0x01, 0xF1});           // timer 0 on, IPL ROM off
    const int song_start = PROGRAM + static_cast<int>(c.size());
    op({0x8F, song & 0xFF, 0x00, 0x8F, song >> 8, 0x01});  // pointer at $00/$01
    const int step = PROGRAM + static_cast<int>(c.size());
    op({0x8D, 0x00});                                        // MOV Y,#0
    op({0x8F, 0x5C, 0xF2, 0xF7, 0x00, 0xC4, 0xF3, 0xFC});    // KOFF = [ptr+Y]; INC Y
    for (size_t v = 0; v < t.voices.size(); ++v)
        for (int half = 0; half < 2; ++half)
            op({0x8F, static_cast<int>(v) << 4 | (2 + half), 0xF2, 0xF7, 0x00, 0xC4, 0xF3, 0xFC});
    op({0x8F, 0x5C, 0xF2, 0x8F, 0x00, 0xF3});                // KOFF = 0
    op({0x8F, 0x4C, 0xF2, 0xF7, 0x00, 0xC4, 0xF3});          // KON = [ptr+Y]
    const int step_bytes = 2 + 2 * static_cast<int>(t.voices.size());
    op({0x60, 0xE4, 0x00, 0x88, step_bytes, 0xC4, 0x00, 0xE4, 0x01, 0x88, 0x00, 0xC4, 0x01});  // ptr += step
    op({0xCD, ticks_per_step(t)});                           // MOV X,#ticks
    op({0xE4, 0xFD, 0xF0, 0xFC, 0x1D, 0xD0, 0xF9});          // wait: counter, BEQ, DEC X, BNE
    op({0xE4, 0x00, 0x68, song_end & 0xFF, 0xD0, 0x09});     // end of the table?
    op({0xE4, 0x01, 0x68, song_end >> 8, 0xD0, 0x03});
    op({0x5F, song_start & 0xFF, song_start >> 8});          // JMP song start
    op({0x5F, step & 0xFF, step >> 8});                      // JMP next step
    return c;
}

std::vector<uint8_t> make_spc(const Tune& t) {
    SpcTag tag;
    tag.song = t.title;
    tag.game = "VANTOR Demo";
    tag.dumper = "VANTOR";
    tag.comment = "Composed for the VANTOR demo";
    tag.seconds = 600;
    tag.fade_ms = 10000;
    tag.artist = "VANTOR";
    std::vector<uint8_t> f = make_spc_file(PROGRAM, tag);
    uint8_t* ram = &f[SPC_RAM_AT];
    auto fail = [&t](const std::string& what) { throw DemoSourceError(t.file + ": " + what); };

    int at = SAMPLES;
    for (size_t i = 0; i < t.instruments.size(); ++i) {
        const Instrument& in = t.instruments[i];
        const bool drum = !in.drum.empty();
        const auto brr = brr_encode(drum ? drum_sample(in.drum) : tone_cycle(in), !drum);
        if (at + static_cast<int>(brr.size()) > echo_start(t)) fail("the instruments do not fit the sound memory");
        ram[DIRECTORY + 4 * i + 0] = ram[DIRECTORY + 4 * i + 2] = static_cast<uint8_t>(at);
        ram[DIRECTORY + 4 * i + 1] = ram[DIRECTORY + 4 * i + 3] = static_cast<uint8_t>(at >> 8);
        std::memcpy(ram + at, brr.data(), brr.size());
        at += static_cast<int>(brr.size());
    }

    // Step table: key-off mask, each voice's pitch, key-on mask.
    const int song = at;
    const size_t steps = t.notes[0].size();
    std::vector<int> sounding(t.voices.size(), REST);
    std::vector<uint8_t> table;
    for (size_t s = 0; s < steps; ++s) {
        uint8_t koff = 0, kon = 0;
        table.push_back(0);
        for (size_t v = 0; v < t.voices.size(); ++v) {
            const int n = t.notes[v][s];
            if (n >= 0 || n == HIT) {
                sounding[v] = n;
                kon = static_cast<uint8_t>(kon | 1 << v);
            } else if (n == REST) {
                koff = static_cast<uint8_t>(koff | 1 << v);
            }
            const Instrument& in = t.instruments[static_cast<size_t>(t.voices[v].instrument)];
            const int p = sounding[v] == REST ? 0 : pitch_register(in, sounding[v]);
            table.push_back(static_cast<uint8_t>(p));
            table.push_back(static_cast<uint8_t>(p >> 8));
        }
        table[table.size() - 1 - 2 * t.voices.size()] = koff;
        table.push_back(kon);
    }
    const int song_end = song + static_cast<int>(table.size());
    if (song_end > echo_start(t)) fail("the tune is too long for the sound memory");
    std::memcpy(ram + song, table.data(), table.size());

    const auto program = sequencer(t, song, song_end);
    if (PROGRAM + static_cast<int>(program.size()) > SAMPLES) fail("the sequencer program is too long");
    std::memcpy(ram + PROGRAM, program.data(), program.size());
    ram[0xF0] = 0x0A;
    ram[0xF1] = 0x00;
    // Until the program has set it up, the echo writes nowhere it should not.
    f[SPC_DSP_AT + 0x6C] = 0x20;
    f[SPC_DSP_AT + 0x6D] = static_cast<uint8_t>(echo_start(t) >> 8);
    f[SPC_DSP_AT + 0x7D] = static_cast<uint8_t>(t.echo_delay);
    return f;
}

Instrument read_instrument(const DemoSource& src, const SourceLine& l) {
    const auto& w = l.words;
    Instrument in;
    in.name = w[1];
    for (size_t i = 2; i < w.size(); ++i) {
        if (w[i] == "volume" && i + 1 < w.size()) in.volume = src.number(l.number, w[++i], 0, 127);
        else if (w[i] == "adsr" && i + 2 < w.size()) {
            in.adsr1 = src.number(l.number, w[++i], 0, 255);
            in.adsr2 = src.number(l.number, w[++i], 0, 255);
        } else if (w[i] == "harmonics") {
            in.harmonics.clear();
            while (i + 1 < w.size()) in.harmonics.push_back(std::atof(w[++i].c_str()));
        } else if (w[i] == "drum" && i + 1 < w.size()) {
            in.drum = w[++i];
            if (in.drum != "kick" && in.drum != "snare" && in.drum != "hat" && in.drum != "tom")
                src.fail(l.number, "\"" + in.drum + "\" is not a drum (kick, snare, hat, tom)");
        } else src.fail(l.number, "\"" + w[i] + "\" is not an instrument setting");
    }
    return in;
}

Voice read_voice(const DemoSource& src, const SourceLine& l, const Tune& t) {
    const auto& w = l.words;
    Voice v;
    v.line = l.number;
    v.name = w[1];
    v.instrument = -1;
    for (size_t i = 0; i < t.instruments.size(); ++i)
        if (t.instruments[i].name == w[2]) v.instrument = static_cast<int>(i);
    if (v.instrument < 0) src.fail(l.number, "there is no instrument " + w[2]);
    for (const Voice& o : t.voices)
        if (o.name == v.name) src.fail(l.number, "there is a voice " + v.name + " already");
    if (t.voices.size() == 8) src.fail(l.number, "the sound processor has eight voices");
    for (size_t i = 3; i < w.size(); ++i) {
        if (w[i] == "pan" && i + 1 < w.size()) v.pan = src.number(l.number, w[++i], -64, 64);
        else if (w[i] == "echo") v.echo = true;
        else src.fail(l.number, "\"" + w[i] + "\" is not a voice setting (pan N, echo)");
    }
    return v;
}

// Appends the notes of `words` from `first` on: bar lines "|" are for the
// eye, and "*N" after a bar line plays the bar just closed N times in all.
void read_notes(const DemoSource& src, int line, const std::vector<std::string>& words, size_t first,
                std::vector<int>& notes) {
    size_t bar = notes.size(), closed = notes.size();  // where the open bar and the one before it start
    for (size_t i = first; i < words.size(); ++i) {
        const std::string& n = words[i];
        if (n == "|") {
            closed = bar;
            bar = notes.size();
        } else if (n[0] == '*') {
            if (bar != notes.size() || closed == bar) src.fail(line, "\"" + n + "\" follows a bar and its bar line");
            const int times = src.number(line, n.substr(1), 1, 64);
            const std::vector<int> one(notes.begin() + static_cast<long>(closed), notes.begin() + static_cast<long>(bar));
            for (int k = 1; k < times; ++k) notes.insert(notes.end(), one.begin(), one.end());
            closed = bar = notes.size();
        } else {
            const int note = parse_note(n);
            if (note == BAD) src.fail(line, "\"" + n + "\" is not a note (c4, f#3, bb2, x for a drum hit), . or -");
            notes.push_back(note);
        }
    }
}

Tune read_tune(const std::string& path) {
    DemoSource src(path);
    Tune t;
    t.file = path;
    struct Section {
        std::string name;
        std::vector<std::vector<int>> notes;  // per voice; empty: resting
        int line = 0;
    };
    std::vector<Section> sections;
    std::vector<std::string> song;
    int song_line = 0;
    while (!src.done()) {
        const SourceLine& l = src.next();
        const auto& w = l.words;
        if (w[0] == "title" && w.size() == 2) t.title = w[1];
        else if (w[0] == "theme" && w.size() == 2) t.theme = w[1];
        else if (w[0] == "tracks" && w.size() >= 2) {
            for (size_t i = 1; i < w.size(); ++i) t.tracks.push_back(src.number(l.number, w[i], 0, 127));
        } else if (w[0] == "tempo" && w.size() == 2) t.tempo = src.number(l.number, w[1], 40, 240);
        else if (w[0] == "echo" && w.size() == 8 && w[1] == "delay" && w[3] == "feedback" && w[5] == "volume") {
            t.echo_delay = src.number(l.number, w[2], 0, 8);
            t.echo_feedback = src.number(l.number, w[4], 0, 100);
            t.echo_left = src.number(l.number, w[6], 0, 100);
            t.echo_right = src.number(l.number, w[7], 0, 100);
        } else if (w[0] == "filter" && w.size() == 9) {
            int sum = 0;
            for (int k = 0; k < 8; ++k) {
                t.fir[k] = src.number(l.number, w[k + 1], -128, 127);
                sum += std::abs(t.fir[k]);
            }
            if (sum > 127) src.fail(l.number, "the echo filter's taps add up to more than 127");
        } else if (w[0] == "instrument" && w.size() >= 2) {
            if (!t.voices.empty()) src.fail(l.number, "instruments come before the voices");
            t.instruments.push_back(read_instrument(src, l));
        } else if (w[0] == "voice" && w.size() >= 3) {
            t.voices.push_back(read_voice(src, l, t));
        } else if (w[0] == "section" && w.size() == 2) {
            for (const Section& s : sections)
                if (s.name == w[1]) src.fail(l.number, "there is a section " + w[1] + " already");
            sections.push_back({w[1], std::vector<std::vector<int>>(t.voices.size()), l.number});
        } else if (w[0] == "song" && w.size() >= 2) {
            song.assign(w.begin() + 1, w.end());
            song_line = l.number;
        } else {
            size_t v = 0;
            while (v < t.voices.size() && t.voices[v].name != w[0]) ++v;
            if (v == t.voices.size()) src.fail(l.number, "\"" + w[0] + "\" is not a tune line or a voice");
            if (sections.empty()) src.fail(l.number, "notes belong to a section");
            if (w.size() < 2 || w[1] != "|") src.fail(l.number, "a voice's notes start with a bar line");
            read_notes(src, l.number, w, 1, sections.back().notes[v]);
        }
    }
    if (t.title.empty()) src.fail(0, "the tune has no title");
    if (t.theme.empty()) src.fail(0, "the tune names no theme");
    if (t.tracks.empty()) src.fail(0, "the tune names no tracks");
    if (t.voices.empty()) src.fail(0, "the tune has no voices");
    if (song.empty()) src.fail(0, "the tune has no song line");

    // Every voice of a section is as long as its longest; a voice that has
    // no notes there rests.
    t.notes.assign(t.voices.size(), {});
    for (const std::string& name : song) {
        const auto s = std::find_if(sections.begin(), sections.end(), [&](const Section& x) { return x.name == name; });
        if (s == sections.end()) src.fail(song_line, "there is no section " + name);
        size_t length = 0;
        for (const auto& n : s->notes) length = std::max(length, n.size());
        if (length == 0) src.fail(s->line, "section " + name + " has no notes");
        for (size_t v = 0; v < t.voices.size(); ++v) {
            const auto& n = s->notes[v];
            if (n.empty()) {
                t.notes[v].push_back(REST);
                t.notes[v].insert(t.notes[v].end(), length - 1, HOLD);
            } else if (n.size() != length) {
                src.fail(s->line, "in section " + name + ", voice " + t.voices[v].name + " has " +
                                      std::to_string(n.size()) + " steps, not " + std::to_string(length));
            } else {
                t.notes[v].insert(t.notes[v].end(), n.begin(), n.end());
            }
        }
    }
    for (size_t v = 0; v < t.voices.size(); ++v) {
        const bool drum = !t.instruments[static_cast<size_t>(t.voices[v].instrument)].drum.empty();
        for (int n : t.notes[v])
            if (n == HIT && !drum) src.fail(t.voices[v].line, "voice " + t.voices[v].name + " is not a drum: x has no pitch");
    }
    const double seconds = demo_tune_loop_seconds(t.notes[0].size(), t.tempo);
    if (seconds < MIN_LOOP_SECONDS)
        src.fail(song_line, "the tune plays " + std::to_string(static_cast<int>(seconds)) +
                                " s before it repeats; it must play at least " + std::to_string(MIN_LOOP_SECONDS) + " s");
    return t;
}

}  // namespace

double demo_tune_loop_seconds(size_t steps, int tempo) {
    Tune t;
    t.tempo = tempo;
    return static_cast<double>(steps) * ticks_per_step(t) / TIMER_HZ;
}

DemoMusic build_demo_music(const std::string& music_dir, const std::vector<int>& tracks) {
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(music_dir, ec))
        if (e.path().extension() == ".txt") files.push_back(e.path().string());
    if (ec || files.empty()) throw DemoSourceError(music_dir + ": holds no tunes");
    std::sort(files.begin(), files.end());

    DemoMusic out;
    std::vector<Tune> tunes;
    for (const auto& f : files) {
        tunes.push_back(read_tune(f));
        const Tune& t = tunes.back();
        out.tunes.push_back({t.file, t.title, t.theme, t.tracks, demo_tune_loop_seconds(t.notes[0].size(), t.tempo)});
    }
    for (int track : tracks) {
        const Tune* found = nullptr;
        for (const Tune& t : tunes)
            if (std::find(t.tracks.begin(), t.tracks.end(), track) != t.tracks.end()) {
                if (found) throw DemoSourceError(t.file + ": track " + std::to_string(track) + " is played by " + found->file + " already");
                found = &t;
            }
        if (!found) throw DemoSourceError(music_dir + ": no tune plays track " + std::to_string(track));
        char name[16];
        std::snprintf(name, sizeof name, "DKC/%02X.SPC", track & 0xFF);
        out.files[name] = make_spc(*found);
    }
    return out;
}
