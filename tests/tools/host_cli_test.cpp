// tardimark-host run as a user runs it: a separate process with a command
// line, judged by its exit status, what it prints and the files it writes.
// The plug-ins are the interface layer's test effect and the raw modules
// of this folder (probe_effect.cpp, broken_module.cpp, and for VST3
// probe_vst3.cpp, broken_vst3.cpp).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testhost/plugin_loader.h"
#include "testhost/tardimark.h"
#include "tools/vsthost/vst3_bundle.h"

// The process's own environment, walked by Run to build the host's environment.
extern char** environ;

namespace vsthost_test {
namespace {

namespace fs = std::filesystem;

// One finished run of the host: what the child left behind once it exited, filled in by
// HostCli::Run.
struct HostRun {
    // 128 + signal follows the shell's convention; -1 means posix_spawn itself failed and err
    // holds the reason.
    int status;  // exit status; 128 + signal when killed
    std::string out, err;
};

// Reads the whole file byte for byte; a file that cannot be opened yields an empty string, so a
// missing output reads as "nothing printed".
std::string ReadText(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

::testing::AssertionResult Contains(const std::string& text, const std::string& piece) {
    // An AssertionResult rather than a bool, so a failed EXPECT_TRUE prints the missing piece
    // together with the whole text it was looked for in.
    if (text.find(piece) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << piece << "\" not found in:\n" << text;
}

// Paths are resolved beside the test executable, so the tests depend only on the build layout, not
// on the working directory.
std::string TestEffect() { return testhost::BesideExecutable("testplugins/TestEffect.so"); }
// Raw modules are named by their built file name without the suffix, e.g. "NoEntry" becomes
// testplugins/vsthost/NoEntry.so.
std::string RawModule(const std::string& name) {
    return testhost::BesideExecutable("testplugins/vsthost/" + name + ".so");
}
// Namespace-scope strings computed once at start-up and shared by every test below.
const std::string kProbe = RawModule("ProbeEffect");
// The VST3 probe's bundle, and its binary for this platform inside it.
const std::string kProbe3 = testhost::BesideExecutable("testplugins/vsthost/Probe3.vst3");
// For example, the binary sits at <bundle>/Contents/<kArchitectureFolder>/Probe3<kBinarySuffix>,
// the same path the host is expected to resolve when it is given only the bundle.
const std::string kProbe3Binary =
    kProbe3 + "/Contents/" + vst3host::kArchitectureFolder + "/Probe3" + vst3host::kBinarySuffix;
// Like RawModule but for VST3 bundles, which are folders named with a .vst3 suffix.
std::string Vst3Module(const std::string& name) {
    return testhost::BesideExecutable("testplugins/vsthost/" + name + ".vst3");
}

// Each test case gets a scratch folder of its own, removed afterwards.
class HostCli : public ::testing::Test {
protected:
    // The pid in the folder name keeps two processes running the same test case apart; the test
    // name keeps cases within one process apart.
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::path(::testing::TempDir()) /
               ("vsthost_" + std::string(info->name()) + "_" + std::to_string(getpid()));
        // create_directories also succeeds when the folder is left over from an earlier run with
        // the same pid.
        fs::create_directories(dir_);
    }
    // The error_code overload makes a failed removal silent instead of throwing out of TearDown.
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Every file a test names, including the host's captured stdout and stderr, lives under this
    // case's folder.
    std::string Scratch(const std::string& name) const { return (dir_ / name).string(); }

    // extraEnv: NAME=value entries that replace or add to this process's
    // environment for the host.
    HostRun Run(const std::vector<std::string>& args,
                const std::vector<std::string>& extraEnv = {}) const {
        // argv[0] is the host's own path, followed by the test's arguments unchanged; words keeps
        // the storage that argv points into, so it must outlive the spawn.
        const std::string host = testhost::BesideExecutable("tardimark-host");
        std::vector<std::string> words{host};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // data() on a non-const string yields a writable char*, as posix_spawn's argv type
        // requires.
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // The extra entries come first; each inherited entry is then appended only if no extra
        // entry sets the same variable.
        std::vector<std::string> envWords(extraEnv);
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // The name keeps its '=' so that a prefix test cannot confuse variables: "HOME=" does
            // not match "HOMEDIR=/x", while "XDG_CONFIG_HOME=" matches exactly that variable.
            const auto name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            // rfind(name, 0) == 0 is a starts-with test on each extra entry.
            for (const auto& x : extraEnv) replaced = replaced || x.rfind(name, 0) == 0;
            if (!replaced) envWords.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& w : envWords) envp.push_back(w.data());
        envp.push_back(nullptr);

        // Output goes to files rather than pipes, so the child can never block on a full pipe
        // while this process sits in waitpid; both are read only after the child has exited.
        const std::string outPath = Scratch("stdout.txt"), errPath = Scratch("stderr.txt");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // stdin comes from /dev/null, so a host that tried to read input would see end of file
        // instead of waiting.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        // O_TRUNC matters because every run in a test case writes to the same two files; without
        // it a shorter output would keep the tail of the previous one.
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        pid_t pid = 0;
        // posix_spawn returns the error number itself rather than setting errno, which is why rc
        // goes to strerror.
        const int rc = posix_spawn(&pid, host.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        // No child exists on this path, so there is nothing to wait for.
        if (rc != 0) return {-1, "", std::string("cannot start the host: ") + std::strerror(rc)};
        int wstatus = 0;
        // waitpid is retried only when a signal interrupts it; any other failure leaves wstatus at
        // 0, which reads as exit status 0.
        while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        // A child killed by a signal reports 128 + signal number, e.g. 139 for SIGSEGV (11),
        // keeping crashes distinct from the host's own exit statuses.
        const int status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        return {status, ReadText(outPath), ReadText(errPath)};
    }

    fs::path dir_;
};

// The test effect has 1 input and 2 outputs, so only 1 output has an input to compare with. 48000
// frames in blocks of 512 make 93 full blocks and one of 384, hence 94.
TEST_F(HostCli, ListsTheTestEffectAndPassesItsSignalThrough) {
    const HostRun r = Run({"--plugin", TestEffect()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const char* line : {
             "(entry VSTPluginMain)",
             "unique ID:       'NoEf' (0x4E6F4566)",
             "VST version:     2400",
             "channels:        1 in, 2 out",
             "flags:           0x00000010 (canReplacing)",
             "programs:        4",
             "parameters:      2",
             "processing:      48000 frames at 48000 Hz in 94 blocks of at most 512, out of place",
             "bit-exact:       yes (1 of 2 outputs compared with their inputs)",
             "latency:         0 samples (0.000 ms at 48000 Hz)",
         })
        EXPECT_TRUE(Contains(r.out, line));

    // The plug-in as the one argument is the same run.
    const HostRun positional = Run({TestEffect()});
    // With no --plugin option, the first bare argument is taken as the plug-in, and the whole
    // listing must be byte-identical to the run above.
    EXPECT_EQ(positional.status, 0);
    EXPECT_EQ(positional.out, r.out);
}

TEST_F(HostCli, ListingShowsWhatTheProbeAnswersAfterTheSettings) {
    // "3=0" addresses parameter 3 by index and "Samples=0.5" by name; both values are normalised.
    const HostRun r = Run({kProbe, "--program", "2", "--param", "Samples=0.5", "--param", "3=0"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The '*' marks the program in use, here 2 after --program 2. Names are cut to 15 characters
    // ("Samples Or Seco"), and Samples at 0.5 shows 0.5 × 4096 = 2048.
    for (const char* line : {
             "effect name:     Probe\n",
             "vendor:          Test Vendor\n",
             "product:         Probe Effect\n",
             "vendor version:  131073 (0x20001)\n",
             "category:        1 (effect)\n",
             "unique ID:       'PrbE' (0x50726245)\n",
             "channels:        2 in, 2 out\n",
             "programs:        4\n",
             "parameters:      5\n",
             "      1  Probe 1\n",
             "  *   2  Probe 2\n",
             "      0  Samples           2048                          0.500000\n",
             "      1  Seconds           0.000             s           0.000000\n",
             "      2  Samples Or Seco   Samples                       0.000000\n",
             "bit-exact:       yes (2 of 2 outputs compared with their inputs)\n",
         })
        EXPECT_TRUE(Contains(r.out, line));
}

// The probe declares what its parameters ask for, read after processing,
// or the number of blocks it was handed.
TEST_F(HostCli, ReportsTheLatencyDeclaredAfterProcessing) {
    // latency is the text expected after "latency:" in the host's report.
    struct Case {
        std::vector<std::string> args;
        const char* latency;
    };
    // Worked values: 0.5 × 4096 = 2048 samples, and 2048 / 48000 s = 42.667 ms. Seconds 0.5 at
    // 44100 Hz gives 22050. With Count Blocks the latency is the block count: 48000 / 100 = 480,
    // 96000 frames / 4096 rounds up to 24, and a single block of 48000 gives 1, printed in the
    // singular.
    const Case cases[] = {
        {{}, "0 samples (0.000 ms at 48000 Hz)"},
        {{"--param", "Samples=0.5"}, "2048 samples (42.667 ms at 48000 Hz)"},
        {{"--param", "0=1"}, "4096 samples (85.333 ms at 48000 Hz)"},
        {{"--rate", "44100", "--param", "Samples Or Seco=1", "--param", "Seconds=0.5"},
         "22050 samples (500.000 ms at 44100 Hz)"},
        {{"--param", "Count Blocks=1"}, "94 samples (1.958 ms at 48000 Hz)"},  // blocks of 512
        {{"--param", "Count Blocks=1", "--block", "100"}, "480 samples (10.000 ms at 48000 Hz)"},
        {{"--param", "4=1", "--rate", "96000", "--block", "4096"},
         "24 samples (0.250 ms at 96000 Hz)"},
        {{"--param", "4=1", "--block", "48000"}, "1 sample (0.021 ms at 48000 Hz)"},
    };
    // Each case is a separate host process, so no setting carries over from one case to the next.
    for (const auto& c : cases) {
        std::vector<std::string> args{"--plugin", kProbe};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun r = Run(args);
        // The trace labels any failure with the case's expected latency, since all the cases share
        // one loop.
        SCOPED_TRACE(c.latency);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, std::string("latency:         ") + c.latency + "\n"));
        // Changing the declared latency must not change the audio, which passes through unchanged
        // in every case.
        EXPECT_TRUE(Contains(r.out, "bit-exact:       yes"));
    }
}

// A value the plug-in shows as text: converted by the probe itself where it
// can ("N ms" for Seconds), else found by the host among the values' texts.
// A number from 0 to 1 after '=' stays normalised; ":=" makes it a text.
TEST_F(HostCli, TakesAValueAsTheTextThePlugInShows) {
    // line is a piece of the report; Contains matches it anywhere in stdout.
    struct Case {
        std::vector<std::string> args;
        const char* line;
    };
    // 1229 and 1229.0 lie outside 0..1, so they are texts; "Samples=1" is normalised and gives
    // 4096, while "Samples:=1" is the text 1. The trailing space in "1 sample " keeps it from
    // matching "1 samples". Seconds as text 0.5 gives 0.5 × 48000 = 24000, "250 ms" gives 12000,
    // and normalised 1 gives 48000.
    const Case cases[] = {
        {{"--param", "Samples=1229"}, "latency:         1229 samples"},
        {{"--param", "Samples=1229.0"}, "latency:         1229 samples"},
        {{"--param", "Samples:=1"}, "latency:         1 sample "},
        {{"--param", "Samples=1"}, "latency:         4096 samples"},
        {{"--param", "Samples:=0"}, "latency:         0 samples"},
        // A name longer than the 15 characters the format shows, a list
        // entry in another letter case, and a number compared as a number.
        {{"--param", "Samples Or Seconds=seconds", "--param", "Seconds:=0.5"},
         "latency:         24000 samples"},
        {{"--param", "2=Seconds", "--param", "Seconds:=250 ms"}, "latency:         12000 samples"},
        {{"--param", "Samples Or Seco=Seconds", "--param", "Seconds=1"},
         "latency:         48000 samples"},
    };
    // The plug-in is passed positionally here, unlike the latency test above, so both forms of the
    // command line are exercised.
    for (const auto& c : cases) {
        std::vector<std::string> args{kProbe};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun r = Run(args);
        // c.args[1] is the first value given, which tells the cases apart in a failure.
        SCOPED_TRACE(c.args[1]);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(Contains(r.out, c.line));
    }
}

// Output = input + 0.0 is equal as numbers but turns -0.0 into +0.0: only
// a bit-for-bit comparison catches it.
TEST_F(HostCli, AnOutputThatIsOnlyEqualFailsTheCheck) {
    // In the default signal, channel 0 frame 1 is -0.0 (bits 0x80000000); adding 0.0 gives +0.0
    // (0x00000000), and that difference sets exit status 1.
    const HostRun r = Run({kProbe, "--param", "Add Zero=1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.out, "bit-exact:       NO\n"));
    EXPECT_TRUE(Contains(r.err,
                         "output differs from input: channel 0, frame 1: input 0x80000000, "
                         "output 0x00000000"));

    // --quiet empties stdout only: the reason for the failure still goes to stderr.
    const HostRun quiet = Run({kProbe, "--quiet", "--param", "Add Zero=1"});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_TRUE(Contains(quiet.err, "output differs from input"));

    // "-q" is the short form; a passing quiet run prints nothing at all and exits 0.
    const HostRun quietPass = Run({kProbe, "-q"});
    EXPECT_EQ(quietPass.status, 0);
    EXPECT_EQ(quietPass.out, "");
    EXPECT_EQ(quietPass.err, "");
}

// This module exports only "main", so the host has to find the plug-in through its second
// entry-point name.
TEST_F(HostCli, FallsBackToTheEntryNamedMain) {
    const HostRun r = Run({RawModule("ProbeMainOnly")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Contains(r.out, "(entry main)"));
    EXPECT_TRUE(Contains(r.out, "bit-exact:       yes (2 of 2"));
}

// Checks only the fixed pieces of the usage text: both --param forms and the note on remembered
// settings.
TEST_F(HostCli, HelpTellsThatSettingsAreRemembered) {
    const HostRun r = Run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(Contains(r.out, "Usage: tardimark-host"));
    EXPECT_TRUE(Contains(r.out, "--param KEY=VALUE"));
    EXPECT_TRUE(Contains(r.out, "--param KEY:=TEXT"));
    EXPECT_TRUE(Contains(r.out, "remembers its last settings per user"));
}

// Exit status 3 covers a plug-in that cannot be loaded or opened; status 2 covers arguments the
// host or the plug-in rejects.
TEST_F(HostCli, RefusesWhatItCannotDoWithAClearMessage) {
    // A text file with a .so name gets past the existence check but fails to load, which the "not
    // a plug-in" case needs.
    const std::string text = Scratch("notes.so");
    std::ofstream(text) << "not a shared library\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string message;
    };
    // The probe has parameters 0..4 and programs 0..3, so index 5 and program 4 are each one past
    // the end. Values outside 0..1, such as 1.5 and -0.1, become texts the parameter must show.
    // "samples" fails because names are compared case-sensitively. The scratch folder stands in
    // for a folder that holds no binary.
    const Case cases[] = {
        // The plug-in binary.
        {{"--plugin", Scratch("missing.so")}, 3, "no such file: "},
        {{text}, 3, "not a plug-in: " + text + " cannot be loaded"},
        {{RawModule("NoEntry")}, 3, "exports neither VSTPluginMain nor main"},
        {{RawModule("NullEntry")}, 3, "the entry point VSTPluginMain answered null"},
        {{RawModule("BadMagic")}, 3, "bad magic 0x58787878 in the effect record"},
        // Parameters and programs the plug-in does not have.
        {{kProbe, "--param", "Nope=0.5"}, 2, "no parameter named \"Nope\""},
        {{kProbe, "--param", "samples=0.5"}, 2, "no parameter named \"samples\""},
        {{kProbe, "--param", "5=0.5"}, 2, "no parameter 5 (the plug-in has 5 parameters)"},
        {{kProbe, "--program", "4"}, 2, "no program 4 (the plug-in has 4 programs)"},
        // Values and numbers: outside 0..1 or not a number, a value is a
        // text the parameter must show.
        {{kProbe, "--param", "Samples=1.5"},
         2,
         "parameter \"Samples\" never shows \"1.5\": it shows 1 and 2, nothing in between"},
        {{kProbe, "--param", "Samples=-0.1"}, 2, "never shows \"-0.1\": it shows 0 to 4096"},
        {{kProbe, "--param", "Samples=half"},
         2,
         "never shows \"half\": it shows numbers, 0 to 4096"},
        {{kProbe, "--param", "Samples Or Seco=Minutes"},
         2,
         "never shows \"Minutes\": it shows \"Samples\", \"Seconds\""},
        {{kProbe, "--param", "Seconds:=250ms"}, 2, "never shows \"250ms\""},
        {{kProbe, "--param", "Samples"}, 2, "--param wants KEY=VALUE or KEY:=TEXT"},
        {{kProbe, "--param", "=0.5"}, 2, "--param wants KEY=VALUE or KEY:=TEXT"},
        {{kProbe, "--param", "Samples:="}, 2, "--param wants KEY=VALUE or KEY:=TEXT"},
        {{kProbe, "--program", "-1"}, 2, "--program must be a whole number"},
        {{kProbe, "--rate", "0"}, 2, "--rate 0 is out of range"},
        {{kProbe, "--rate", "-48000"}, 2, "--rate -48000 is out of range"},
        {{kProbe, "--rate", "48k"}, 2, "--rate is not a number"},
        {{kProbe, "--block", "0"}, 2, "--block 0 is out of range"},
        {{kProbe, "--block", "12x"}, 2, "--block must be a whole number"},
        {{kProbe, "--block", "99999999999999999999"}, 2, "out of range"},
        // VST3 modules, bundles and settings.
        {{Vst3Module("Vst3NoFactory")}, 3, "exports no GetPluginFactory"},
        {{Vst3Module("Vst3NoExit")}, 3, "exports no ModuleExit"},
        {{Vst3Module("Vst3EntryFalse")}, 3, "ModuleEntry of "},
        {{Vst3Module("Vst3NullFactory")}, 3, "GetPluginFactory of "},
        {{dir_.string()},
         3,
         "not a VST3 bundle for this platform: " + dir_.string() + " holds no "},
        {{kProbe3, "--param", "Mode=1"},
         2,
         "no parameter named \"Mode\" (names are case-sensitive; the plug-in shows "
         "\"Samples\", \"Seconds\", \"Samples Or Seconds\", \"Add Zero\", \"Quiet Latency\")"},
        {{kProbe3, "--param", "5=1"}, 2, "no parameter 5 (the plug-in has 5 parameters)"},
        {{kProbe3, "--param", "Samples Or Seconds=Minutes"},
         2,
         "never shows \"Minutes\": it shows \"Samples\", \"Seconds\""},
        {{kProbe3, "--param", "Samples=4097"}, 2, "never shows \"4097\": it shows \"0\", \"1\""},
        {{kProbe3, "--program", "1"}, 2, "--program is for VST 2.4 plug-ins"},
        // The command line itself.
        {{kProbe, "--bogus"}, 2, "unknown option --bogus"},
        {{kProbe, "--block"}, 2, "--block wants a value"},
        {{kProbe, kProbe}, 2, "the plug-in is given twice"},
        {{kProbe, "--in", Scratch("a.wav")}, 2, "--in and --out go together"},
        {{kProbe, "--in", Scratch("missing.wav"), "--out", Scratch("b.wav")},
         3,
         "cannot open audio file"},
    };
    // Every refusal must print only to stderr, begin with the host's name and carry the expected
    // message.
    for (const auto& c : cases) {
        const HostRun r = Run(c.args);
        SCOPED_TRACE(c.message);
        EXPECT_EQ(r.status, c.status);
        // rfind(prefix, 0) == 0 checks that stderr starts with "tardimark-host: ", not merely
        // contains it.
        EXPECT_EQ(r.err.rfind("tardimark-host: ", 0), 0u) << r.err;
        EXPECT_TRUE(Contains(r.err, c.message));
        // A refused run prints nothing to stdout, not even part of the listing.
        EXPECT_EQ(r.out, "");
    }
}

// --- VST3 ----------------------------------------------------------------

TEST_F(HostCli, ListsAVst3BundleAndPassesItsSignalThrough) {
    // Given the bundle folder, the host picks the platform's binary inside it and reports both
    // paths on the first line.
    const HostRun r = Run({kProbe3});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (const std::string& line : {
             "plug-in:         " + kProbe3 + " (VST3, binary " + kProbe3Binary +
                 ", entry ModuleEntry)\n",
             std::string("factory vendor:  Test Vendor\n"),
             std::string("class name:      Probe3\n"),
             std::string("category:        Audio Module Class\n"),
             std::string("class ID:        50726F62653356543354657374436C73\n"),
             std::string("subcategories:   Fx\n"),
             std::string("version:         2.0.1\n"),
             std::string("controller:      the component itself (one object)\n"),
             std::string("channels:        2 in, 2 out\n"),
             std::string("audio buses:     in \"In\" 2; out \"Out\" 2\n"),
             std::string("parameters:      5\n"),
             std::string("      2           2  Samples Or Seconds    Samples                 "
                         "0.000000        1  automate list\n"),
             std::string("processing:      48000 frames at 48000 Hz in 94 blocks of at most 512, "
                         "out of place\n"),
             std::string("bit-exact:       yes (2 of 2 outputs compared with their inputs)\n"),
             std::string("latency:         0 samples (0.000 ms at 48000 Hz)\n"),
         })
        EXPECT_TRUE(Contains(r.out, line));

    // The binary inside the bundle is the same plug-in.
    const HostRun binary = Run({kProbe3Binary});
    EXPECT_EQ(binary.status, 0) << binary.err;
    // Every line after the first must match; the first differs because it names the path the host
    // was given.
    EXPECT_EQ(binary.out.substr(binary.out.find('\n')), r.out.substr(r.out.find('\n')));
}

// The settings reach the processor as changes in the first block; the
// probe announces a new latency from inside that block, and the host reads
// it again after the block.
TEST_F(HostCli, FollowsTheVst3LatencyAsItIsAnnounced) {
    // status defaults to 0, so only the case that fails the check gives it.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> lines;
        int status = 0;
    };
    // Samples 1229 normalises to 1229 / 4096 = 0.300049; 1229 / 48000 s = 25.604 ms. Seconds 0.1
    // at 44100 Hz gives 4410. With Quiet Latency on, the probe changes its latency without a
    // restart, so the host's figure stays 0 and the report flags the mismatch.
    const Case cases[] = {
        {{},
         {"latency:         0 samples (0.000 ms at 48000 Hz)\n",
          "host's latency:  0 samples (0 at activation, read 0 times more after a restart)\n",
          "restarts:        0 (0 with kLatencyChanged, 0 from inside process)\n"}},
        {{"--param", "Samples=1229"},
         {"      0           0  Samples               1229          smp       0.300049     4096",
          "latency:         1229 samples (25.604 ms at 48000 Hz)\n",
          "host's latency:  1229 samples (0 at activation, read 1 time more after a restart)\n",
          "restarts:        1 (1 with kLatencyChanged, 1 from inside process)\n"}},
        {{"--rate", "44100", "--param", "Samples Or Seconds=Seconds", "--param", "Seconds=0.1"},
         {"latency:         4410 samples (100.000 ms at 44100 Hz)\n",
          "host's latency:  4410 samples"}},
        // The probe's own conversion of a text its display never shows.
        {{"--param", "2=1", "--param", "Seconds:=250 ms", "--in-place"},
         {"processing:      48000 frames at 48000 Hz in 94 blocks of at most 512, in place\n",
          "bit-exact:       yes (2 of 2", "latency:         12000 samples"}},
        {{"--param", "Quiet Latency=On", "--param", "Samples=0.5"},
         {"latency:         2048 samples (42.667 ms at 48000 Hz)\n",
          "host's latency:  0 samples (0 at activation, read 0 times more after a restart)\n",
          "the host's latency is NOT the plug-in's: a change was not announced\n"}},
        {{"--param", "Add Zero=On", "--in-place"}, {"bit-exact:       NO\n"}, 1},
    };
    // Each case's arguments follow the bundle path, so the bundle is always the plug-in.
    for (const auto& c : cases) {
        std::vector<std::string> args{kProbe3};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun r = Run(args);
        // The first expected line identifies the case when it fails.
        SCOPED_TRACE(c.lines.front());
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const auto& line : c.lines) EXPECT_TRUE(Contains(r.out, line));
    }
}

// --- Audio files -------------------------------------------------------

struct Audio {
    // The header libsndfile filled in when the file was opened; frames and channels give the
    // length of samples.
    SF_INFO info{};
    // Frame i, channel ch is at index i × channels + ch.
    std::vector<float> samples;  // interleaved
};

// Writes frames × channels samples as WAV, either 16-bit PCM or 32-bit float. The ASSERTs only
// return from this function, so the caller continues even when writing failed.
void WriteWav(const std::string& path, int channels, int rate, bool pcm16, int frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | (pcm16 ? SF_FORMAT_PCM_16 : SF_FORMAT_FLOAT);
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto n = static_cast<std::size_t>(frames * channels);
    if (pcm16) {
        // Full scale both ways and the smallest steps first.
        const short special[] = {0, -32768, 32767, 1, -1};
        std::vector<short> s(n);
        // The modulo and the shift by 32768 keep every value within -32768..32767, so the cast to
        // short cannot overflow.
        for (std::size_t i = 0; i < n; ++i)
            s[i] = i < std::size(special)
                       ? special[i]
                       : static_cast<short>(static_cast<int>(i * 7919 % 65536) - 32768);
        ASSERT_EQ(sf_writef_short(f, s.data(), frames), frames);
    } else {
        // Signed zeros and subnormals first: values only a bit-for-bit copy keeps.
        const float special[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.0f, -1.0f, 1e-39f};
        std::vector<float> s(n);
        for (std::size_t i = 0; i < n; ++i)
            s[i] = i < std::size(special) ? special[i]
                                          : 0.9f * std::sin(0.013f * static_cast<float>(i));
        ASSERT_EQ(sf_writef_float(f, s.data(), frames), frames);
    }
    sf_close(f);
}

// Both files are read back as float through libsndfile, so a 16-bit input is compared after the
// same conversion. On a failed open the info stays zeroed and samples empty, which the
// channel-count ASSERT below reports.
Audio ReadWav(const std::string& path) {
    Audio a;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &a.info);
    if (!f) return a;
    a.samples.resize(static_cast<std::size_t>(a.info.frames * a.info.channels));
    sf_readf_float(f, a.samples.data(), a.info.frames);
    sf_close(f);
    return a;
}

// Feeds a WAV file through the host and checks the written file sample by sample against the input
// channels each output channel should copy.
TEST_F(HostCli, AudioFileRoundTripKeepsEverySample) {
    struct Case {
        const char* name;
        std::string plugin;
        int channels;
        bool pcm16;
        int rate;
        int frames;
        std::vector<std::string> args;
        int status;
        // sourceOf's length is the number of output channels expected in the written file.
        std::vector<int> sourceOf;  // input file channel of each output channel; -1: silence
        bool plusZero;              // expected output = input + 0.0
        const char* line;
    };
    // 1000 frames in blocks of 64 need 16 blocks (15 full and one of 40). A mono file feeds both
    // probe inputs, so both outputs copy channel 0. The test effect has one input, so its second
    // output is silence. Seconds 0.5 at --rate 96000 is 48000 samples, while the file keeps 44100.
    // 500 frames / 128 rounds up to 4 blocks.
    const Case cases[] = {
        {"stereo float through a stereo effect",
         kProbe,
         2,
         false,
         44100,
         1000,
         {"--block", "64"},
         0,
         {0, 1},
         false,
         "processing:      1000 frames at 44100 Hz in 16 blocks of at most 64"},
        {"mono 16-bit feeds both inputs",
         kProbe,
         1,
         true,
         48000,
         777,
         {},
         0,
         {0, 0},
         false,
         "bit-exact:       yes (2 of 2"},
        {"stereo into one input: the second file channel is dropped",
         TestEffect(),
         2,
         false,
         22050,
         600,
         {},
         0,
         {0, -1},
         false,
         "file channel 1 dropped: the plug-in has 1 input\n"},
        {"--rate reaches the plug-in, the file keeps its rate",
         kProbe,
         2,
         false,
         44100,
         300,
         {"--rate", "96000", "--param", "Samples Or Seco=1", "--param", "Seconds=0.5"},
         0,
         {0, 1},
         false,
         "latency:         48000 samples (500.000 ms at 96000 Hz)"},
        {"a VST3 bundle, in place",
         kProbe3,
         2,
         false,
         48000,
         500,
         {"--in-place", "--block", "128"},
         0,
         {0, 1},
         false,
         "processing:      500 frames at 48000 Hz in 4 blocks of at most 128, in place"},
        {"a changed output fails the check and is still written",
         kProbe,
         2,
         false,
         44100,
         300,
         {"--param", "Add Zero=1"},
         1,
         {0, 1},
         true,
         "bit-exact:       NO"},
    };
    // Every case reuses in.wav and out.wav in the test case's scratch folder.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = Scratch("in.wav"), out = Scratch("out.wav");
        // Removing the old output keeps a host that writes nothing from being judged on the
        // previous case's file.
        fs::remove(out);
        WriteWav(in, c.channels, c.rate, c.pcm16, c.frames);
        std::vector<std::string> args{c.plugin, "--in", in, "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const HostRun r = Run(args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(Contains(r.out, c.line));

        const Audio source = ReadWav(in);
        const Audio result = ReadWav(out);
        // ASSERT rather than EXPECT: with the wrong channel count, the indexing below would read
        // out of range.
        ASSERT_EQ(result.info.channels, static_cast<int>(c.sourceOf.size()));
        // The file keeps its own rate even when --rate gives the plug-in another.
        EXPECT_EQ(result.info.samplerate, c.rate);
        // The output is float WAV whatever the input format.
        EXPECT_EQ(result.info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
        // Also ASSERT, since the loop indexes both sample vectors by c.frames.
        ASSERT_EQ(result.info.frames, c.frames);
        int mismatches = 0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(c.frames); ++i) {
            for (std::size_t ch = 0; ch < c.sourceOf.size(); ++ch) {
                const int src = c.sourceOf[ch];
                // A silent output channel is expected to hold +0.0, bit for bit.
                float want = src < 0 ? 0.0f
                                     : source.samples[i * static_cast<std::size_t>(c.channels) +
                                                      static_cast<std::size_t>(src)];
                // For the Add Zero case this turns an input -0.0 into +0.0, the one change that
                // probe makes.
                if (c.plusZero) want += 0.0f;
                const float got = result.samples[i * c.sourceOf.size() + ch];
                // memcmp compares the bits, so -0.0 against +0.0 is a mismatch although == would
                // call them equal. Only the first three mismatches are reported, but all of them
                // are counted.
                if (std::memcmp(&want, &got, sizeof(float)) != 0 && ++mismatches <= 3)
                    ADD_FAILURE() << "frame " << i << " channel " << ch << ": " << got
                                  << " instead of " << want;
            }
        }
        // Catches any mismatches left unreported after the first three.
        EXPECT_EQ(mismatches, 0);
    }
}

// --- The product, loaded from beside the host by default ----------------

#if VT_TEST_PRODUCT
// The product keeps its remembered settings under the user's configuration
// folder; each run here gets an empty one of its own.
TEST_F(HostCli, RunsTheProductByDefaultAndItRemembersTheSettings) {
    // XDG_CONFIG_HOME points the product at a config folder under this case's scratch folder, so
    // the run starts with no remembered settings and leaves the user's own untouched.
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + Scratch("config")};
    // With no plug-in argument, the host loads the product from beside itself.
    const HostRun fresh = Run({}, env);
    EXPECT_EQ(fresh.status, 0) << fresh.err;
    for (const char* line : {
             "effect name:     Tardimark\n",
             "vendor:          Vantorel\n",
             "unique ID:       'Vtdm' (0x5674646D)\n",
             "channels:        2 in, 2 out\n",
             "bit-exact:       yes (2 of 2 outputs compared with their inputs)\n",
             "latency:         0 samples (0.000 ms at 48000 Hz)\n",
         })
        EXPECT_TRUE(Contains(fresh.out, line));

    // 0.5 × 4096 = 2048 samples, 42.667 ms at 48000 Hz.
    const HostRun set = Run({"--param", "Samples=0.5"}, env);
    EXPECT_EQ(set.status, 0) << set.err;
    EXPECT_TRUE(Contains(set.out, "latency:         2048 samples (42.667 ms at 48000 Hz)\n"));
    // A new instance starts from the value set last.
    const HostRun again = Run({}, env);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(Contains(again.out, "latency:         2048 samples (42.667 ms at 48000 Hz)\n"));

    // Tardimark converts no text itself: the host finds the values that
    // show these texts, and what it sets last is remembered.
    const HostRun texts = Run({"--param", "Samples=1229", "--param", "Samples Or Seconds=Seconds",
                               "--param", "Seconds:=0.1"},
                              env);
    EXPECT_EQ(texts.status, 0) << texts.err;
    EXPECT_TRUE(Contains(texts.out, "      0  Samples           1229  "));
    EXPECT_TRUE(Contains(texts.out, "      1  Seconds           0.100  "));
    EXPECT_TRUE(Contains(texts.out, "latency:         4800 samples (100.000 ms at 48000 Hz)\n"));
    // Switching back to Samples mode brings back the 1229 remembered from the previous run, giving
    // 1229 samples.
    const HostRun remembered = Run({"--param", "Samples Or Seconds=Samples"}, env);
    EXPECT_TRUE(Contains(remembered.out, "latency:         1229 samples"));
}

// The product's VST3 bundle: the same effect, the latency announced to the
// host, and the remembered values shared with the 2.4 build both ways.
TEST_F(HostCli, RunsTheProductsVst3BundleBesideThe24Build) {
    // Both builds get the same config folder, so they read and write the same remembered settings.
    const std::vector<std::string> env{"XDG_CONFIG_HOME=" + Scratch("config")};
    const std::string bundle = testhost::BesideExecutable("Tardimark.vst3");
    // The VST3 listing also reports the latency the host was told through restarts, which must
    // agree with the effect's own.
    const HostRun r = Run({bundle, "--param", "Samples=1229"}, env);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* line : {
             "class name:      Tardimark\n",
             "vendor:          Vantorel\n",
             "version:         1.0.3\n",
             "channels:        2 in, 2 out\n",
             "bit-exact:       yes (2 of 2 outputs compared with their inputs)\n",
             "latency:         1229 samples (25.604 ms at 48000 Hz)\n",
             "host's latency:  1229 samples (0 at activation, read 1 time more after a restart)\n",
         })
        EXPECT_TRUE(Contains(r.out, line));

    // Run with no plug-in is the 2.4 build; 0.25 × 4096 = 1024 samples, which the VST3 bundle must
    // then report already at activation.
    EXPECT_EQ(Run({"--param", "Samples=0.25"}, env).status, 0);
    const HostRun fromVst2 = Run({bundle, "--in-place"}, env);
    EXPECT_TRUE(Contains(fromVst2.out, "host's latency:  1024 samples (1024 at activation"));
    EXPECT_TRUE(Contains(fromVst2.out, "bit-exact:       yes (2 of 2"));
    // The other direction: values set through the bundle show up in the next 2.4 run, as 0.1 s ×
    // 48000 = 4800 samples.
    EXPECT_EQ(Run({bundle, "--param", "Samples Or Seconds=Seconds", "--param", "Seconds=0.1"}, env)
                  .status,
              0);
    EXPECT_TRUE(
        Contains(Run({}, env).out, "latency:         4800 samples (100.000 ms at 48000 Hz)\n"));
}
#else
// Without the product built, the default run must fail to find the file beside the host, with
// status 3.
TEST_F(HostCli, LooksForTheProductBesideItselfByDefault) {
    // A product left beside the host would make the default run succeed, so the test is skipped
    // rather than failed.
    if (fs::exists(testhost::BesideExecutable(testhost::kTardimarkFile)))
        GTEST_SKIP() << "a product is there";
    const HostRun r = Run({});
    EXPECT_EQ(r.status, 3);
    EXPECT_TRUE(
        Contains(r.err, "no such file: " + testhost::BesideExecutable(testhost::kTardimarkFile)));
}
#endif

}  // namespace
}  // namespace vsthost_test
