// Preparing the ROM image: the size rules, the
// header removal and its safe rewrite.
#include "import/import.h"
#include "import/import_status.h"
#include "rom/rom_identity.h"

#include "base/functions.h"
#include "engine/message_boxes.h"
#include "base/variables.h"
#include "import_test_util.h"
#include "support/test_support.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One entry per screen the hook receives, each the full list of lines shown. SetUp empties it, and
// a test that opens several images empties it again for each, so a count of 1 means one screen for
// that image.
std::vector<std::vector<std::string>> g_screens;
void record_screen(const std::vector<std::string>& lines) { g_screens.push_back(lines); }

// An image whose byte i is (i * 7 + i / 256) & 0xFF, so shifts show. When it
// is long enough, the image after the first `header` bytes carries the
// internal header of the image VANTOR reads, or the fields given.
std::vector<unsigned char> patterned(size_t n, size_t header = 0,
                                     const RomIdentity& fields = rom_supported_identity()) {
    std::vector<unsigned char> v(n);
    // The i / 256 term makes a shift by whole pages visible. Byte 0 is 0, and byte 0x200 is (512 *
    // 7 + 2) & 0xFF = 2. With i * 7 alone, both would be 0 and a header left in place would look
    // like one removed.
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + i / 256);
    // A shorter vector keeps the bare pattern, since the range copied below would run past its
    // end.
    if (n >= header + 0x400000) {
        // The internal header is written into a copy that starts at the image's own byte 0. After
        // a 0x200 header each position in v lies 0x200 later, so writing into v directly would put
        // the fields in the wrong place.
        std::vector<unsigned char> image(v.begin() + static_cast<long>(header),
                                         v.begin() + static_cast<long>(header + 0x400000));
        write_rom_internal_header(image, fields);
        std::copy(image.begin(), image.end(), v.begin() + static_cast<long>(header));
    }
    return v;
}

// Starts from the supported identity and changes three fields only, so a test case differs from
// the accepted image in nothing but what it names.
RomIdentity titled(const char* title, uint8_t region = 1, uint8_t version = 0) {
    RomIdentity f = rom_supported_identity();
    f.title = title;
    f.region = region;
    f.version = version;
    return f;
}

class OpenRom : public ::testing::Test {
protected:
    void SetUp() override {
        start_allegro_for_tests();
        ws = install_headless();
        g_screens.clear();
        set_import_progress_hook(record_screen);
        path = dir.path() + "/game.smc";
    }
    void TearDown() override {
        set_import_progress_hook(nullptr);
        close_rom_stream();
    }
    void choose(const std::vector<unsigned char>& bytes) { write_file(path, bytes); }
    // Opens the image at `path`: the questions and then the notes shown as
    // the engine shows them.
    bool open_rom() {
        Notices notes;
        close_rom_stream();
        const bool opened = Open_DKC_ROM_File(path, message_box_sink(), &notes, &fixture_rom_stream());
        show_notices(notes);
        return opened;
    }
    size_t entries_in_folder() {
        size_t n = 0;
        if (DIR* d = opendir(dir.path().c_str())) {
            while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
            closedir(d);
        }
        return n;
    }

    ScopedTempDir dir;
    HeadlessWindowSystem* ws = nullptr;
    std::string path;
};

// The questions go to the sink the caller hands over, and the refusal comes
// back as a note: nothing below the engine shows a box, and nothing is left
// open.
TEST_F(OpenRom, TheQuestionIsAskedOfTheCallersSinkAndTheRefusalReturned) {
    struct Recorder : NoticeSink {
        Notices asked;
        int notify(const Notice& n) override {
            asked.push_back(n);
            return IDNO;
        }
    } questions;
    const auto original = patterned(0x400200, 0x200);
    choose(original);
    Notices notes;
    FILE* opened = reinterpret_cast<FILE*>(1);
    EXPECT_FALSE(Open_DKC_ROM_File(path, questions, &notes, &opened));
    EXPECT_EQ(opened, nullptr);
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0].caption, "Important Notice");
    EXPECT_EQ(questions.asked[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].caption, "File Header Error");
    EXPECT_EQ(notes[0].style, unsigned(MB_OK | MB_ICONINFORMATION));
    EXPECT_TRUE(notes[0].owned);
    EXPECT_TRUE(ws->boxes().empty());
    EXPECT_EQ(read_file(path), original);
}

TEST_F(OpenRom, ExactSizeIsUsedUnchangedWithoutAQuestion) {
    const auto image = patterned(0x400000);
    choose(image);
    EXPECT_TRUE(open_rom());
    EXPECT_NE(fixture_rom_stream(), nullptr);
    EXPECT_TRUE(ws->boxes().empty());
    ASSERT_EQ(g_screens.size(), 1u);
    EXPECT_EQ(g_screens[0], std::vector<std::string>{"Processing ROM, please wait..."});
    EXPECT_EQ(read_file(path), image);
}

TEST_F(OpenRom, HeaderedImages) {
    const struct {
        size_t size;
        int answer;
        bool result;
        const char* second_box;  // after the question, or nullptr
    } cases[] = {
        {0x400200, IDYES, true, nullptr},
        {0x400200, IDNO, false, "File Header Error"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.size) + (k.answer == IDYES ? " yes" : " no"));
        close_rom_stream();
        ws->clear_boxes();
        const auto original = patterned(k.size, 0x200);
        choose(original);
        ws->queue_answer(k.answer);
        EXPECT_EQ(open_rom(), k.result);
        const auto boxes = ws->boxes();
        ASSERT_GE(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Important Notice");
        EXPECT_EQ(boxes[0].style, unsigned(MB_YESNO | MB_ICONWARNING));
        EXPECT_EQ(boxes[0].text,
                  "In order to operate this tool, VANTOR must remove the ROM's 0x200 copier header.\nNOTE: The file is "
                  "replaced only by a complete copy of the image without its header; if an error occurs, the file "
                  "stays as it is.\n\nDo you want to proceed?");
        if (k.second_box) {
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].caption, k.second_box);
            EXPECT_EQ(boxes[1].text, "Sorry, but you cannot operate this tool with a ROM image that contains a header.");
            EXPECT_EQ(read_file(path), original);
        } else {
            EXPECT_EQ(boxes.size(), 1u);
            const auto now = read_file(path);
            ASSERT_EQ(now.size(), 0x400000u);
            EXPECT_EQ(now[0], original[0x200]);
            EXPECT_TRUE(std::equal(now.begin(), now.end(), original.begin() + 0x200));
            ASSERT_NE(fixture_rom_stream(), nullptr);
            EXPECT_EQ(fseek(fixture_rom_stream(), 0, SEEK_END), 0);
            EXPECT_EQ(ftell(fixture_rom_stream()), 0x400000);
        }
        EXPECT_EQ(entries_in_folder(), 1u);  // no temporary file left behind
    }
}

TEST_F(OpenRom, SizesOtherThanTheImageWithOrWithoutOneHeaderAreNeverRewritten) {
    // Longer files carry the supported image behind 0x200 bytes, as a
    // headered image would: only the size tells them apart.
    for (size_t size : {size_t(0), size_t(1000), size_t(0x3FFFFF), size_t(0x400001), size_t(0x4001FF),
                        size_t(0x400201), size_t(0x400300), size_t(0x800000)}) {
        SCOPED_TRACE(size);
        close_rom_stream();
        ws->clear_boxes();
        const auto original = patterned(size, 0x200);
        choose(original);
        EXPECT_FALSE(open_rom());
        const auto boxes = ws->boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, "Unusable ROM Image");
        EXPECT_EQ(boxes[0].icon(), unsigned(MB_ICONERROR));
        EXPECT_NE(boxes[0].text.find("it is " + std::to_string(size) + " bytes long"), std::string::npos);
        EXPECT_EQ(read_file(path), original);
    }
}

TEST_F(OpenRom, AHugeFileIsRefusedUnread) {
    // 5 GiB, sparse: refused from its size alone, without reading it.
    const off_t size = off_t(5) << 30;
    {
        std::vector<unsigned char> start = patterned(0x400200, 0x200);
        write_file(path, start);
        ASSERT_EQ(truncate(path.c_str(), size), 0);
    }
    EXPECT_FALSE(open_rom());
    const auto boxes = ws->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, "Unusable ROM Image");
    EXPECT_NE(boxes[0].text.find("it is 5368709120 bytes long"), std::string::npos) << boxes[0].text;
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, size);
}

TEST_F(OpenRom, ReadOnlyImagesAndReadOnlyFolder) {
    // Only removing a header writes: a read-only image without one is read
    // as it is, one with a header is refused with the reason.
    const struct {
        size_t header;
        bool result;
    } cases[] = {{0, true}, {0x200, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.header);
        close_rom_stream();
        ws->clear_boxes();
        const auto original = patterned(0x400000 + k.header, k.header);
        choose(original);
        open_up_tree(dir.path());
        chmod(path.c_str(), 0444);
        const int child = run_unprivileged([&] {
            if (open_rom() != k.result) return 1;
            const auto b = ws->boxes();
            if (k.result) {
                if (!b.empty() || !fixture_rom_stream()) return 2;
                unsigned char first = 0;
                return fseek(fixture_rom_stream(), 0, SEEK_SET) == 0 && fread(&first, 1, 1, fixture_rom_stream()) == 1 && first == original[0] ? 0 : 3;
            }
            if (b.size() != 1 || b[0].caption != "File Header Error" || b[0].icon() != MB_ICONERROR) return 4;
            return b[0].text.find("the file is read-only, so the header cannot be removed") != std::string::npos ? 0
                                                                                                                : 5;
        });
        EXPECT_EQ(child, 0);
        EXPECT_EQ(read_file(path), original);
        chmod(path.c_str(), 0644);
    }

    // A headered image in a folder where no new file can be made: the
    // rewrite fails before anything is replaced.
    const auto original = patterned(0x400200, 0x200);
    choose(original);
    open_up_tree(dir.path());
    chmod(dir.path().c_str(), 0555);
    const int folder = run_unprivileged([&] {
        if (open_rom()) return 1;
        const auto b = ws->boxes();
        if (b.size() != 2 || b[1].caption != "Error Re-writing File" || b[1].icon() != MB_ICONERROR) return 2;
        return 0;
    });
    chmod(dir.path().c_str(), 0755);
    EXPECT_EQ(folder, 0);
    EXPECT_EQ(read_file(path), original);
    EXPECT_EQ(entries_in_folder(), 1u);
}

// An image that is not the one VANTOR reads is imported only when the user
// says so; refusing it changes nothing, also when it had a header that was
// to be removed. The demo is imported without a question.
TEST_F(OpenRom, UnknownImagesAreImportedOnlyWhenTheUserSaysSo) {
    const struct {
        const char* name;
        size_t header;
        RomIdentity fields;
        std::vector<int> answers;  // to the header question, then to the unknown-image question
        bool result;
    } cases[] = {
        {"other title, yes", 0, titled("SOME OTHER GAME"), {IDYES}, true},
        {"other title, no", 0, titled("SOME OTHER GAME"), {IDNO}, false},
        {"version 1.1 with header, yes then no", 0x200, titled("DONKEY KONG COUNTRY", 1, 1), {IDYES, IDNO}, false},
        {"region 2 with header, yes then yes", 0x200, titled("DONKEY KONG COUNTRY", 2), {IDYES, IDYES}, true},
        {"the demo", 0, rom_demo_identity(), {}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        close_rom_stream();
        ws->clear_boxes();
        g_screens.clear();
        const auto original = patterned(0x400000 + k.header, k.header, k.fields);
        choose(original);
        for (int a : k.answers) ws->queue_answer(a);
        EXPECT_EQ(open_rom(), k.result);
        const auto boxes = ws->boxes();
        const bool demo = k.answers.empty();
        ASSERT_EQ(boxes.size(), demo ? 0u : k.answers.size());
        if (!demo) {
            const RecordedBox& q = boxes.back();
            EXPECT_EQ(q.caption, "Unknown ROM Image");
            EXPECT_EQ(q.style, unsigned(MB_YESNO | MB_ICONWARNING));
            EXPECT_EQ(q.text.rfind("This ROM image calls itself \"" + std::string(k.fields.title) + "\", region ", 0), 0u)
                << q.text;
            EXPECT_NE(q.text.find("VANTOR reads the North American version 1.0 image of the game, so with another "
                                  "image the levels will come out wrong."),
                      std::string::npos);
            EXPECT_EQ(q.text.substr(q.text.size() - 16), "\n\nImport anyway?");
        }
        const auto now = read_file(path);
        if (k.result) {
            EXPECT_EQ(now.size(), 0x400000u);
            EXPECT_TRUE(std::equal(now.begin(), now.end(), original.begin() + static_cast<long>(k.header)));
            EXPECT_EQ(g_screens.size(), 1u);
        } else {
            EXPECT_EQ(now, original);
            EXPECT_TRUE(g_screens.empty());
        }
        EXPECT_EQ(entries_in_folder(), 1u);
    }
}

}  // namespace
