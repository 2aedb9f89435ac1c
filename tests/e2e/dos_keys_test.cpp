// FUNDPOKE.COM answered from DOSBox's own keyboard: DOSBox runs in a window on Xvfb and xdotool
// types into it. One DOSBox start serves every case; before each, the batch file writes a marker
// that tells the test the case has begun.
#include "e2e/dos_batch.h"
#include "support/background.h"
#include "support/city_builder.h"
#include "support/sample_figures.h"
#include "support/temp_dir.h"
#include "support/xvfb.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

struct KeyCase {
    const char* name;
    std::vector<std::string> early; // typed while a short wait runs before the program
    std::vector<std::string> keys;  // xdotool key names, typed once the program waits
    int status;
    bool patches;
    bool breaks = false;  // the break key: DOS shows ^C
    bool renamed = false; // before the keys, the host renames the city to a backup, copies it back
};

const std::vector<KeyCase> kCases = {
    {"yes", {}, {"y"}, 0, true},
    {"upper-case no", {}, {"shift+n"}, 1, false},
    {"an ignored key, then yes", {}, {"x", "y"}, 0, true},
    {"an extended key, then yes", {}, {"F1", "shift+y"}, 0, true},
    // An extended key's scan code is no answer, whatever letter it equals.
    {"Shift+F6 (00h 59h, a Y), then no", {}, {"shift+F6", "n"}, 1, false},
    {"Alt+2 (00h 79h, a y), then no", {}, {"alt+2", "n"}, 1, false},
    {"Alt+F7 (00h 6Eh, an n), then yes", {}, {"alt+F7", "y"}, 0, true},
    // Its scan code equals Ctrl-C's character, but it is no break.
    {"Ctrl+2 (00h 03h), then no", {}, {"ctrl+2", "n"}, 1, false},
    {"Ctrl-C", {}, {"ctrl+c"}, 1, false, true},
    {"a key typed before the warning", {"y"}, {"n"}, 1, false},
    {"renamed on the host while waiting: the copy at the name is patched",
     {},
     {"y"},
     0,
     true,
     false,
     true},
};

// A .COM that waits about two seconds by the BIOS clock: int 1Ah until 36 ticks have passed.
const Bytes kWaitCom = {0xB4, 0x00, 0xCD, 0x1A, 0x89, 0xD3, 0x83, 0xC3, 0x24,
                        0xB4, 0x00, 0xCD, 0x1A, 0x39, 0xDA, 0x72, 0xF8, 0xC3};

// Waits until the condition holds; false when it does not in time.
template <typename Condition> bool wait_until(Condition holds, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

class DosKeyboard : public testing::Test {
  protected:
    std::string display;

    int xdotool(const std::string& words) {
        // Bounded: a search that waits for a window must not wait for ever.
        std::string command =
            "DISPLAY=" + display + " timeout -k 1 5 " + FUNDPOKE_XDOTOOL + " " + words;
        return std::system(command.c_str());
    }
    // Gives DOSBox's window the keyboard. The window may still be being mapped, or made anew
    // as DOSBox sets its video mode, so a failed try is tried again.
    bool focus() {
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (xdotool("search --sync --onlyvisible --class dosbox windowfocus --sync "
                        "> /dev/null 2>&1") == 0) {
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    void type(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) {
            ASSERT_EQ(xdotool("key " + key), 0);
            std::this_thread::sleep_for(200ms);
        }
    }
};

TEST_F(DosKeyboard, EachKeyAnswersAsOnARealKeyboard) {
    TempDir mount;
    std::filesystem::copy_file(FUNDPOKE_COM, mount.path("FUNDPOKE.COM"));
    write_file(mount.path("WAIT.COM"), kWaitCom);
    Bytes city = city_file(Layout::NameFirst, kRecord0);
    std::string batch = "@ECHO OFF\r\n";
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        std::string folder = std::string("K").append(std::to_string(i));
        std::filesystem::create_directory(mount.path(folder));
        write_file(mount.path(folder + "/CITY.SC2"), city);
        batch += "CD \\" + folder + "\r\nECHO go > READY.TXT\r\n" +
                 (kCases[i].early.empty() ? "" : "\\WAIT.COM\r\n") +
                 run_and_record_status("\\FUNDPOKE.COM CITY.SC2 > OUT.TXT");
    }
    batch += "EXIT\r\n";
    write_file(mount.path("RUN.BAT"), Bytes(batch.begin(), batch.end()));
    std::string conf = dosbox_conf(
        mount.root, "[sdl]\nwindowresolution=original\n[midi]\nmpu401=none\nmididevice=none\n");
    write_file(mount.path("dosbox.conf"), Bytes(conf.begin(), conf.end()));

    // -noreset: the server would start anew each time its last client leaves (the check of its
    // display, an xdotool), and a DOSBox that came in that moment could not open the display.
    Xvfb xvfb =
        start_xvfb(FUNDPOKE_XVFB, {"-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset"},
                   mount.path("xvfb.log"));
    ASSERT_TRUE(xvfb.server) << "Xvfb did not start: " << read_text(mount.path("xvfb.log"));
    display = xvfb.display;

    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    // A DOSBox without the display would draw in text instead, where no key can reach it.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    auto logs = [&] {
        return "DOSBox said: " + read_text(mount.path("dosbox.log")) +
               "; Xvfb said: " + read_text(mount.path("xvfb.log"));
    };
    // A DOSBox that could not open the display ends before its batch begins, and is started
    // again: the display is this test's own, and the next start finds it.
    std::unique_ptr<Background> dosbox;
    for (int start = 0; start < 3; ++start) {
        dosbox = std::make_unique<Background>(std::vector<std::string>{FUNDPOKE_DOSBOX,
                                                                       "-noconsole", "-conf",
                                                                       mount.path("dosbox.conf")},
                                              mount.path("dosbox.log"));
        if (wait_until(
                [&] {
                    return !read_text(mount.path("K0/READY.TXT")).empty() || !dosbox->running();
                },
                60s) &&
            dosbox->running()) {
            break;
        }
    }
    // Whatever fails below, the run's files and logs stay for a look.
    mount.keep = true;
    for (std::size_t i = 0; i < kCases.size(); ++i) {
        const KeyCase& c = kCases[i];
        SCOPED_TRACE(c.name);
        std::string folder = mount.path(std::string("K").append(std::to_string(i))) + "/";
        ASSERT_TRUE(wait_until([&] { return !read_text(folder + "READY.TXT").empty(); }, 60s))
            << "the case did not begin; " << logs();
        ASSERT_TRUE(focus()) << "DOSBox's window cannot be focused on " << display << "; "
                             << logs();
        type(c.early);
        // The program starts within milliseconds; this leaves it ample time to reach the prompt.
        std::this_thread::sleep_for(c.early.empty() ? 2s : 4s);
        if (c.renamed) {
            std::filesystem::rename(folder + "CITY.SC2", folder + "CITY.BAK");
            std::filesystem::copy_file(folder + "CITY.BAK", folder + "CITY.SC2");
        }
        type(c.keys);
        ASSERT_TRUE(wait_until([&] { return recorded_status(folder) >= 0; }, 10s))
            << "the program is still waiting";
        EXPECT_EQ(recorded_status(folder), c.status);
        EXPECT_EQ(read_file(folder + "CITY.SC2"), c.patches ? patched_record0(city) : city);
        if (c.renamed) {
            EXPECT_EQ(read_file(folder + "CITY.BAK"), city) << "the backup is never written";
        }
        std::string out = read_text(folder + "OUT.TXT");
        if (c.breaks) {
            EXPECT_TRUE(out.ends_with("(Y/N) ^C\r\n")) << out;
        } else {
            EXPECT_EQ(out.find("^C"), std::string::npos) << out;
        }
    }
    mount.keep = HasFailure();
}

} // namespace
