// A broken store through the product: whatever state the user's
// configuration is in, an instance is created whole, starts from what can be
// read (0.0 where nothing can), keeps the parameter changes it is given, and
// leaves the store no worse. Each case runs its host session in a child
// process, so that a crash or a hang fails the case instead of the run, and
// the environment of the test process stays as it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/value_store.h"
#include "testhost/isolated_store.h"
#include "tests/reliability/reliability.h"

namespace reliability {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

void MakeReadOnly(const fs::path& root) {
    for (const auto& entry : fs::recursive_directory_iterator(root))
        fs::permissions(entry.path(),
                        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
    fs::permissions(root, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

class StoreFaults : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(lib.loaded()) << lib.error(); }

    // The session every case runs: creation, a block, three parameter
    // changes, close, and a second instance that shows what was kept.
    // Samples is checked as the normalised value the host reads back.
    std::string Session(float samplesFirst, float samplesSecond) {
        std::ostringstream failures;
        AEffect* e = lib.main()(testhost::RecordingHost::callback());
        if (!e) return "creation answered null";
        StereoBuffer in(64), out(64);
        if (!PassesThrough(e, in, out, 1)) failures << "first instance does not pass audio; ";
        const float read[3] = {e->getParameter(e, param::kSamples),
                               e->getParameter(e, param::kSeconds),
                               e->getParameter(e, param::kSamplesOrSeconds)};
        if (read[0] != samplesFirst || read[1] != 0.0f || read[2] != 0.0f)
            failures << "first instance read " << read[0] << ", " << read[1] << ", " << read[2]
                     << "; ";
        if (Delay(e) != static_cast<VstInt32>(samplesFirst * 4096.0f))
            failures << "first delay " << Delay(e) << "; ";
        e->setParameter(e, param::kSamples, 0.5f);
        e->setParameter(e, param::kSeconds, 0.25f);
        e->setParameter(e, param::kSamplesOrSeconds, 0.0f);
        if (e->getParameter(e, param::kSamples) != 0.5f ||
            e->getParameter(e, param::kSeconds) != 0.25f)
            failures << "the instance lost its parameter changes; ";
        if (!PassesThrough(e, in, out, 2) || Delay(e) != 2048)
            failures << "after the changes: delay " << Delay(e) << "; ";
        if (Dispatch(e, effClose) != 1) failures << "close did not answer 1; ";

        AEffect* second = lib.main()(testhost::RecordingHost::callback());
        if (!second) return failures.str() + "second creation answered null";
        if (second->getParameter(second, param::kSamples) != samplesSecond)
            failures << "second instance read " << second->getParameter(second, param::kSamples)
                     << "; ";
        Dispatch(second, effClose);
        return failures.str();
    }

    testhost::IsolatedStore store;  // cases leave read-only directories: it removes them too
    const fs::path root = store.Root();
    testhost::PluginLibrary lib = testhost::OpenTardimark();
    testhost::RecordingHost host;
};

// Each case breaks a fresh configuration directory `config`, in the child,
// after XDG_CONFIG_HOME is set to it and before the session runs.
TEST_F(StoreFaults, CreationAndParameterChangesSurviveABrokenStore) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& config)> breakStore;
        float samplesFirst;   // normalised Samples the first instance reads
        float samplesSecond;  // ... and the second, after the first wrote 0.5
        bool unprivileged;    // permission bits must bind
    };
    const auto app = [](const fs::path& config) {
        return config / "Vantorel" / "com.vantorel.Tardimark";
    };
    const auto seedSamples = [&](const fs::path& config, std::vector<unsigned char> bytes) {
        fs::create_directories(app(config));
        WriteBytes(app(config) / "Samples", bytes);
    };
    const auto storeFile = [&](const fs::path& config) { return app(config) / ".values"; };
    // A store holding Samples = 1024.0, written by the store's own code.
    const auto seedStore = [&](const fs::path&) { this->store.Seed("Samples", 1024.0f); };
    const auto appendBytes = [](const fs::path& path, const std::vector<unsigned char>& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    };
    // 1024.0 as a stored DWORD in the earlier layout: type code 4, then the
    // float's bytes.
    const std::vector<unsigned char> k1024 = {4, 0, 0, 0, 0x00, 0x00, 0x80, 0x44};
    const Case cases[] = {
        {"configuration directory cannot be made: its parent is missing",
         [](const fs::path& config) {
             setenv("XDG_CONFIG_HOME", (config / "missing" / "config").c_str(), 1);
         },
         0.0f, 0.0f, false},
        {"configuration directory read-only", [](const fs::path& config) { MakeReadOnly(config); },
         0.0f, 0.0f, true},
        {"whole store read-only: the values are read, the write is dropped",
         [&](const fs::path& config) {
             seedSamples(config, k1024);
             MakeReadOnly(config);
         },
         0.25f, 0.25f, true},
        {"no HOME and no XDG_CONFIG_HOME",
         [](const fs::path&) {
             unsetenv("XDG_CONFIG_HOME");
             unsetenv("HOME");
         },
         0.0f, 0.0f, false},
        {"HOME relative and no XDG_CONFIG_HOME",
         [](const fs::path&) {
             unsetenv("XDG_CONFIG_HOME");
             setenv("HOME", "relative/home", 1);
         },
         0.0f, 0.0f, false},
        {"application key is a file",
         [&](const fs::path& config) {
             fs::create_directories(config / "Vantorel");
             WriteBytes(app(config), k1024);
         },
         0.0f, 0.0f, false},
        // A directory under a value's name in the earlier layout is no
        // longer in the way: the value goes to the store.
        {"value's earlier file is a directory",
         [&](const fs::path& config) { fs::create_directories(app(config) / "Samples" / "x"); },
         0.0f, 0.5f, false},
        {"value is a dangling link",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             fs::create_symlink(config / "nowhere", app(config) / "Samples");
         },
         0.0f, 0.5f, false},
        {"value is a link to itself",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             fs::create_symlink(app(config) / "Samples", app(config) / "Samples");
         },
         0.0f, 0.5f, false},
        {"value is a FIFO, which must not hang the read",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             if (mkfifo((app(config) / "Samples").c_str(), 0600) != 0) std::abort();
         },
         0.0f, 0.5f, false},
        {"earlier value file truncated inside its data",
         [&](const fs::path& config) {
             seedSamples(config, {4, 0, 0, 0, 0x00, 0x80});
         },
         0.0f, 0.5f, false},
        {"earlier value file truncated inside its type code",
         [&](const fs::path& config) {
             seedSamples(config, {4, 0});
         },
         0.0f, 0.5f, false},
        {"earlier value file oversized: a whole value followed by a megabyte",
         [&](const fs::path& config) {
             std::vector<unsigned char> bytes = k1024;
             bytes.resize(bytes.size() + (1 << 20), 0xAB);
             seedSamples(config, bytes);
         },
         0.0f, 0.5f, false},

        // The store file itself, damaged. Where it still names its format,
        // a write repairs it; where it is something else, writes are dropped.
        {"store truncated inside its header",
         [&](const fs::path& config) {
             seedStore(config);
             fs::resize_file(storeFile(config), 20);
         },
         0.0f, 0.5f, false},
        {"store truncated inside a record",
         [&](const fs::path& config) {
             seedStore(config);
             fs::resize_file(storeFile(config), 150);
         },
         0.0f, 0.5f, false},
        {"store grown: garbage after its records",
         [&](const fs::path& config) {
             seedStore(config);
             appendBytes(storeFile(config), std::vector<unsigned char>(1 << 20, 0xAB));
         },
         0.25f, 0.5f, false},
        {"store overwritten with garbage",
         [&](const fs::path& config) {
             seedStore(config);
             WriteBytes(storeFile(config), std::vector<unsigned char>(4096, 0xAB));
         },
         0.0f, 0.5f, false},
        {"store of another format version: left alone",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             std::vector<unsigned char> header(64, 0);
             std::memcpy(header.data(), "VtValues", 8);
             header[8] = 2;
             header[12] = 64;
             const std::uint64_t check = valuestore::Checksum(0, header.data(), 56);
             for (unsigned i = 0; i < 8; ++i)
                 header[56 + i] = static_cast<unsigned char>(check >> (8 * i));
             WriteBytes(storeFile(config), header);
         },
         0.0f, 0.0f, false},
        {"store is a directory",
         [&](const fs::path& config) { fs::create_directories(storeFile(config) / "x"); }, 0.0f,
         0.0f, false},
        {"store is a FIFO",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             if (mkfifo(storeFile(config).c_str(), 0600) != 0) std::abort();
         },
         0.0f, 0.0f, false},
        {"store is a dangling link",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             fs::create_symlink(config / "nowhere", storeFile(config));
         },
         0.0f, 0.0f, false},
        {"store is a link to itself",
         [&](const fs::path& config) {
             fs::create_directories(app(config));
             fs::create_symlink(storeFile(config), storeFile(config));
         },
         0.0f, 0.0f, false},
        {"store unreadable",
         [&](const fs::path& config) {
             seedStore(config);
             fs::permissions(storeFile(config), fs::perms::none);
         },
         0.0f, 0.0f, true},
        // As on a full disk: a write that would grow the file is refused,
        // and the host is not sent SIGXFSZ.
        {"file size limit reached",
         [&](const fs::path&) {
             const rlimit limit{100, 100};
             if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
         },
         0.0f, 0.0f, false},
        {"file size limit below a value's place in the store",
         [&](const fs::path& config) {
             seedStore(config);
             const rlimit limit{100, 100};
             if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::abort();
         },
         0.25f, 0.25f, false},
    };
    // An unprivileged child must reach the case directories.
    fs::permissions(root,
                    fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                        fs::perms::others_exec,
                    fs::perm_options::add);
    std::string skipped;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path config = root / ("case" + std::to_string(index++));
        fs::create_directories(config);
        const ChildResult result =
            RunInChild([&] { return Session(c.samplesFirst, c.samplesSecond); }, c.unprivileged,
                       [&] {
                           setenv("XDG_CONFIG_HOME", config.c_str(), 1);
                           c.breakStore(config);
                       });
        if (result.skipped) skipped += std::string(c.what) + "; ";
        EXPECT_EQ(result.failures, "");
    }
    EXPECT_FALSE(fs::exists("relative")) << "a relative HOME reached the working directory";
    if (!skipped.empty()) GTEST_SKIP() << "no unprivileged user to run as: " << skipped;
}

}  // namespace
}  // namespace reliability
