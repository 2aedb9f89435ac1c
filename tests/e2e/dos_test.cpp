// The scenarios, run through FUNDPOKE.COM inside DOSBox: every case in one DOSBox start, each in
// its own folder, with the exit status read by IF ERRORLEVEL.
#include "e2e/dos_batch.h"
#include "e2e/scenarios.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

const char* const kDosbox = FUNDPOKE_DOSBOX;

// DOS's command line can close no handle, but a parent program can: this .COM closes one
// standard handle, then runs \FUNDPOKE.COM with its own command tail and the other handles, as
// such a parent would, and ends with the program's errorlevel.
Bytes closing_launcher(std::uint8_t handle) {
    // clang-format off
    return {
        0xBC, 0xFE, 0x0F,       // mov sp, 0FFEh: the stack inside the 4 KiB kept
        0xB8, 0x00, 0x4A,       // mov ax, 4A00h
        0xBB, 0x00, 0x01,       // mov bx, 100h: keep 4 KiB, the rest for the program
        0xCD, 0x21,             // int 21h
        0xB8, 0x00, 0x3E,       // mov ax, 3E00h: close
        0xBB, handle, 0x00,     // mov bx, handle
        0xCD, 0x21,             // int 21h
        0x8C, 0x0E, 0x40, 0x01, // mov [140h], cs: the segments in the parameter block
        0x8C, 0x0E, 0x44, 0x01, // mov [144h], cs
        0x8C, 0x0E, 0x48, 0x01, // mov [148h], cs
        0xBB, 0x3C, 0x01,       // mov bx, 13Ch: the parameter block
        0xBA, 0x4A, 0x01,       // mov dx, 14Ah: the program's name
        0xB8, 0x00, 0x4B,       // mov ax, 4B00h: run it
        0xCD, 0x21,             // int 21h
        0x8C, 0xC8,             // mov ax, cs: DOS 2 keeps no register
        0x8E, 0xD8,             // mov ds, ax
        0x8E, 0xD0,             // mov ss, ax
        0xBC, 0xFE, 0x0F,       // mov sp, 0FFEh
        0xB8, 0x00, 0x4D,       // mov ax, 4D00h: its errorlevel, in al
        0xCD, 0x21,             // int 21h
        0xB4, 0x4C,             // mov ah, 4Ch: end with it
        0xCD, 0x21,             // int 21h
        // 13Ch: the environment (the parent's), the command tail at 80h, the FCBs at 5Ch, 6Ch
        0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x5C, 0x00, 0x00, 0x00, 0x6C, 0x00, 0x00, 0x00,
        // 14Ah
        '\\', 'F', 'U', 'N', 'D', 'P', 'O', 'K', 'E', '.', 'C', 'O', 'M', 0x00,
    };
    // clang-format on
}

struct DosResult {
    std::string output;
    int status; // -1 when no status file said anything
    Bytes city;
};

struct DosRun {
    bool ran = false;
    std::map<std::string, DosResult> results; // by scenario name
};

// Runs every scenario that DOS can express in one DOSBox session.
const DosRun& dos_run() {
    static DosRun run = [] {
        DosRun r;
        TempDir mount;
        std::filesystem::copy_file(FUNDPOKE_COM, mount.path("FUNDPOKE.COM"));
        std::string batch = "@ECHO OFF\r\n";
        std::vector<std::pair<const Scenario*, std::string>> cases;
        static const std::vector<Scenario> all = scenarios(kDosOffers); // cases point into it
        for (const Scenario& s : all) {
            // Built by append: GCC 12 misreads "C" + std::string as an overlapping copy.
            std::string folder = std::string("C").append(std::to_string(cases.size()));
            std::filesystem::create_directory(mount.path(folder));
            if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
                write_file(mount.path(folder + "/" + stored_name(s)), s.city);
            } else if (s.kind == CityKind::Directory) {
                std::filesystem::create_directory(mount.path(folder + "/" + s.args[0]));
            }
            write_file(mount.path(folder + "/KEYS.TXT"), Bytes(s.keys.begin(), s.keys.end()));
            // A read-only city is on a CD-ROM drive, D:, whose files DOSBox reports read-only
            // and never writes, whoever runs the test (root may write a host file of mode
            // 0444). The program runs there, with its files on C: as everywhere else.
            bool readOnly = s.kind == CityKind::ReadOnly;
            std::string here = readOnly ? "C:" : "";
            batch += "CD \\" + folder + "\r\n";
            if (readOnly) {
                batch += "MOUNT D \"" + mount.path(folder) + "\" -t cdrom > NUL\r\nD:\r\n";
            }
            std::string input = s.inputDevice.empty()          ? here + "KEYS.TXT"
                                : s.inputDevice == kNullDevice ? "NUL"
                                                               : s.inputDevice;
            std::string line = here + "\\FUNDPOKE.COM";
            if (!s.closed.empty()) {
                write_file(mount.path(folder + "/CLOSE.COM"),
                           closing_launcher(static_cast<std::uint8_t>(s.closed.at(0))));
                line = "CLOSE.COM";
            }
            for (const std::string& word : s.args) {
                line += " " + word;
            }
            batch += run_and_record_status(line + " < " + input + " > " + here + "OUT.TXT", here);
            if (readOnly) {
                batch += "C:\r\nMOUNT -U D > NUL\r\n";
            }
            cases.push_back({&s, folder});
        }
        batch += "CD \\\r\nEXIT\r\n";
        write_file(mount.path("RUN.BAT"), Bytes(batch.begin(), batch.end()));
        std::string conf = dosbox_conf(mount.root);
        write_file(mount.path("dosbox.conf"), Bytes(conf.begin(), conf.end()));
        // DOSBox catches SIGTERM, so a hung one gets SIGKILL ten seconds after it.
        std::string command = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 10 300 " +
                              std::string(kDosbox) + " -noconsole -conf '" +
                              mount.path("dosbox.conf") + "' > '" + mount.path("dosbox.log") +
                              "' 2>&1 < /dev/null";
        if (std::system(command.c_str()) != 0) {
            mount.keep = true; // DOSBox's log and the cases' files, for a look
            return r;
        }
        r.ran = true;
        for (auto& [s, folder] : cases) {
            std::string dir = mount.path(folder) + "/";
            DosResult result;
            result.output = read_text(dir + "OUT.TXT");
            result.status = recorded_status(dir);
            if (s->kind == CityKind::File || s->kind == CityKind::ReadOnly) {
                result.city = read_file(dir + stored_name(*s));
            }
            r.results[s->name] = result;
        }
        return r;
    }();
    return run;
}

class Dos : public testing::TestWithParam<Scenario> {};

TEST_P(Dos, PrintsExitsAndWritesAsExpected) {
    const Scenario& s = GetParam();
    const DosRun& run = dos_run();
    ASSERT_TRUE(run.ran) << "DOSBox did not finish";
    const DosResult& result = run.results.at(s.name);
    EXPECT_EQ(result.output, crlf(s.output));
    EXPECT_EQ(result.status, s.status);
    if (s.kind == CityKind::File || s.kind == CityKind::ReadOnly) {
        EXPECT_EQ(result.city, expected_city(s));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Dos, testing::ValuesIn(scenarios(kDosOffers)),
                         [](const auto& info) { return test_name(info.param); });

} // namespace
