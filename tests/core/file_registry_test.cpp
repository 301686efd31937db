// The file-backed store: where and how values land on disk, values of the
// earlier layout, what it does with a broken or hostile tree, a store removed
// while in use, and concurrent writers in several threads and processes.
#include "core/file_registry.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/stored_defaults.h"
#include "core/value_store.h"
#include "testhost/isolated_store.h"

namespace fs = std::filesystem;

namespace {

using testhost::kApplicationPath;
using testhost::kMakerPath;
using Stored = testhost::IsolatedStore::Stored;

std::optional<std::vector<unsigned char>> FileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

// Every entry below `root`, as paths relative to it.
std::set<std::string> Tree(const fs::path& root) {
    std::set<std::string> entries;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
        entries.insert(fs::relative(entry.path(), root).string());
    }
    return entries;
}

// Waits for the child; kills it and answers nullopt when it has not ended
// within the deadline (a hang).
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds deadline) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 || std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

class FileStore : public ::testing::Test {
protected:
    fs::path AppDir() const { return isolated.Dir(); }
    // Makes (or opens) the application key for writing, as the stored
    // defaults do.
    static LONG CreateApplicationKey(HKEY& key) {
        return RegCreateKeyExA(HKEY_CURRENT_USER, kApplicationPath, 0, nullptr, 0, KEY_WRITE,
                               nullptr, &key, nullptr);
    }

    testhost::IsolatedStore isolated;

    const CFString seconds_{"Seconds"};
};

TEST_F(FileStore, AKeysValuesLiveInItsOneStoreFile) {
    WriteDefault(&seconds_, 1.0f);
    const CFString samples("Samples");
    WriteDefault(&samples, 2048.0f);
    WriteDefault(&seconds_, 0.5f);
    // Nothing else: no file per value, no temporary, no extra level.
    EXPECT_EQ(Tree(isolated.Root()),
              (std::set<std::string>{"Vantorel", "Vantorel/com.vantorel.Tardimark",
                                     "Vantorel/com.vantorel.Tardimark/.values"}));
    const auto bytes = FileBytes(AppDir() / ".values");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "VtValues");
    EXPECT_EQ(ReadDefault(&seconds_), 0.5f);
    EXPECT_EQ(ReadDefault(&samples), 2048.0f);
}

// Where HKCU\Software lands for each environment; "" when nowhere.
TEST_F(FileStore, TheConfigurationDirectoryFollowsTheEnvironment) {
    struct Case {
        const char* what;
        const char* xdg;   // relative to the test root; null: unset
        const char* home;  // relative to the test root; null: unset
        const char* expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", "xdg", "home", "xdg"},
        {"XDG_CONFIG_HOME missing is made", "xdg-new", "home", "xdg-new"},
        {"XDG_CONFIG_HOME empty", "", "home", "home/.config"},
        {"XDG_CONFIG_HOME relative", "@relative", "home", "home/.config"},
        {"XDG_CONFIG_HOME unset", nullptr, "home", "home/.config"},
        {"~/.config missing is made", nullptr, "bare-home", "bare-home/.config"},
        {"HOME missing is not made", nullptr, "no-home", ""},
        {"HOME relative", nullptr, "@relative", ""},
        {"no environment", nullptr, nullptr, ""},
    };
    const fs::path base = isolated.Root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(base / "xdg" / "Vantorel");
        fs::remove_all(base / "xdg-new");
        fs::remove_all(base / "home" / ".config");
        fs::remove_all(base / "bare-home");
        fs::create_directories(base / "xdg");
        fs::create_directories(base / "home" / ".config");
        fs::create_directories(base / "bare-home");
        auto set = [&](const char* variable, const char* value) {
            if (value == nullptr) {
                unsetenv(variable);
            } else if (value[0] == '@' || value[0] == '\0') {
                setenv(variable, value[0] == '@' ? "relative/dir" : "", 1);
            } else {
                setenv(variable, (base / value).c_str(), 1);
            }
        };
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);

        const std::set<std::string> before = Tree(base);
        WriteDefault(&seconds_, 1.0f);
        if (c.expected[0] == '\0') {
            EXPECT_EQ(Tree(base), before);
            EXPECT_EQ(ReadDefault(&seconds_), 0.0f);
        } else {
            const fs::path store = base / c.expected / "Vantorel/com.vantorel.Tardimark/.values";
            EXPECT_TRUE(fs::is_regular_file(store));
            EXPECT_EQ(ReadDefault(&seconds_), 1.0f);
        }
    }
    EXPECT_FALSE(fs::exists("relative"));
}

// A tree that cannot hold the value: reads give 0.0, writes change nothing
// and leave no temporary. Each case breaks a fresh tree.
TEST_F(FileStore, BrokenTreesReadAsZeroAndDropWrites) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root, const fs::path& app)> breakTree;
    };
    const Case cases[] = {
        {"configuration directory missing, parent too",
         [](const fs::path& root, const fs::path&) {
             setenv("XDG_CONFIG_HOME", (root / "gone" / "config").c_str(), 1);
         }},
        {"configuration directory is a file",
         [](const fs::path& root, const fs::path&) {
             WriteFile(root / "file", {1});
             setenv("XDG_CONFIG_HOME", (root / "file").c_str(), 1);
         }},
        {"configuration directory is a dangling link",
         [](const fs::path& root, const fs::path&) {
             fs::create_symlink(root / "nowhere", root / "link");
             setenv("XDG_CONFIG_HOME", (root / "link").c_str(), 1);
         }},
        {"maker key is a file",
         [](const fs::path& root, const fs::path&) { WriteFile(root / "Vantorel", {1}); }},
        {"application key is a dangling link",
         [](const fs::path& root, const fs::path& app) {
             fs::create_directories(root / "Vantorel");
             fs::create_symlink(root / "nowhere", app);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path root = isolated.Root() / "case";
        fs::remove_all(root);
        fs::create_directories(root);
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        c.breakTree(root, root / "Vantorel" / "com.vantorel.Tardimark");
        // A read makes the first two levels, if it can; nothing else may change.
        auto tree = [&] {
            std::set<std::string> entries = Tree(isolated.Root());
            entries.erase("case/Vantorel");
            return entries;
        };
        const std::set<std::string> before = tree();

        EXPECT_EQ(ReadDefault(&seconds_), 0.0f);
        WriteDefault(&seconds_, 1.0f);
        EXPECT_EQ(ReadDefault(&seconds_), 0.0f);
        EXPECT_EQ(tree(), before);
    }
}

// Value files of the earlier layout that are not whole values: a read gives
// 0.0, and a write goes to the store and removes the entry (never writing
// through a link).
TEST_F(FileStore, DamagedEarlierValueFilesReadAsZeroAndGoAtTheNextWrite) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& value)> damage;
    };
    const Case cases[] = {
        {"empty file", [](const fs::path& value) { WriteFile(value, {}); }},
        {"type code cut short",
         [](const fs::path& value) {
             WriteFile(value, {0x04, 0, 0});
         }},
        {"dangling link",
         [](const fs::path& value) { fs::create_symlink(value.parent_path() / "nowhere", value); }},
        // Opening a FIFO for reading would wait for a writer.
        {"FIFO", [](const fs::path& value) { ASSERT_EQ(mkfifo(value.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(AppDir());
        fs::create_directories(AppDir());
        c.damage(AppDir() / "Seconds");
        EXPECT_EQ(ReadDefault(&seconds_), 0.0f);
        WriteDefault(&seconds_, 1.0f);
        EXPECT_EQ(ReadDefault(&seconds_), 1.0f);
        EXPECT_FALSE(fs::exists(fs::symlink_status(AppDir() / "Seconds")));
        EXPECT_FALSE(fs::exists(AppDir() / "nowhere"));
    }
}

// A store the user may not write (its file and its directory read-only).
TEST_F(FileStore, AReadOnlyKeyKeepsItsValue) {
    // Written by another process: this one must not hold the store open
    // for writing when it forks the one that checks.
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        WriteDefault(&seconds_, 1.0f);
        _exit(0);
    }
    ASSERT_EQ(waitpid(writer, nullptr, 0), writer);
    fs::permissions(AppDir() / ".values", fs::perms::owner_read);
    fs::permissions(AppDir(), fs::perms::owner_read | fs::perms::owner_exec);
    // Permission bits do not bind a privileged user: then the tree is handed
    // to an unprivileged one, who runs the check.
    constexpr uid_t kNobody = 65534;
    const bool privileged = access(AppDir().c_str(), W_OK) == 0;
    if (privileged) {
        for (const fs::path& path :
             {isolated.Root(), isolated.Root() / "Vantorel", AppDir(), AppDir() / ".values"}) {
            ASSERT_EQ(chown(path.c_str(), kNobody, kNobody), 0) << path;
        }
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (privileged && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 ||
                           setuid(kNobody) != 0 || access(AppDir().c_str(), W_OK) == 0)) {
            _exit(77);
        }
        WriteDefault(&seconds_, 2.0f);
        _exit(ReadDefault(&seconds_) == 1.0f ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no unprivileged user to check with";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write was not dropped, or the old value not kept";
    EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
}

// Value names are kept byte for byte inside the store; values of the
// earlier layout are found under the escaped file name, which never leaves
// the key's directory and is never hidden. Until the store holds a name's
// value, its earlier file is read; the first write moves it into the store.
TEST_F(FileStore, EarlierValueFilesAreReadUntilTheStoreHoldsTheValue) {
    struct Case {
        std::string name;
        std::string file;  // its file name in the earlier layout
    };
    const Case cases[] = {
        {"Samples", "Samples"},
        {"", "%"},
        {".", "%2E"},
        {"..", "%2E."},
        {".hidden", "%2Ehidden"},
        {".values", "%2Evalues"},
        {"a..b", "a..b"},
        {"../../../escaped", "%2E.%2F..%2F..%2Fescaped"},
        {"/etc/passwd", "%2Fetc%2Fpasswd"},
        {"dir\\sub", "dir%5Csub"},
        {"100%", "100%25"},
        {"%25", "%2525"},
        {"with space", "with%20space"},
        {"\x01\x7F\xFF", "%01%7F%FF"},
    };
    fs::create_directories(AppDir());
    auto dword = [](float value) {
        std::vector<unsigned char> bytes = {0x04, 0, 0, 0, 0, 0, 0, 0};
        std::memcpy(bytes.data() + 4, &value, sizeof value);
        return bytes;
    };
    std::set<std::string> files;
    float value = 1.0f;
    for (const Case& c : cases) {
        WriteFile(AppDir() / c.file, dword(value));
        files.insert(c.file);
        value += 1.0f;
    }
    value = 1.0f;
    for (const Case& c : cases) {
        const CFString name(c.name.c_str());
        EXPECT_EQ(ReadDefault(&name), value) << c.file;
        value += 1.0f;
    }
    EXPECT_EQ(Tree(AppDir()), files) << "reading changed the key";

    // Each write lands in the store and retires the earlier file; the
    // other names still read from theirs.
    value = 100.0f;
    for (const Case& c : cases) {
        const CFString name(c.name.c_str());
        WriteDefault(&name, value);
        files.erase(c.file);
        EXPECT_EQ(ReadDefault(&name), value) << c.file;
        value += 1.0f;
    }
    EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
    EXPECT_EQ(Tree(isolated.Root()).size(), 3u);  // the two key levels and the store
    value = 100.0f;
    for (const Case& c : cases) {
        const CFString name(c.name.c_str());
        EXPECT_EQ(ReadDefault(&name), value) << c.file;
        value += 1.0f;
    }

    // A name whose escaped form is too long for a file name is refused.
    const CFString tooLong(std::string(100, '/').c_str());
    WriteDefault(&tooLong, 1.0f);
    EXPECT_EQ(ReadDefault(&tooLong), 0.0f);
}

// Values of any type and size, rewritten larger and smaller, read back
// exactly; a rewrite that fits the value's slot does not grow the store.
TEST_F(FileStore, ValuesOfAnySizeReadBackExactly) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<BYTE> data;
    };
    std::vector<BYTE> large(100000);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<BYTE>(i * 7);
    const Case cases[] = {
        {"DWORD", REG_DWORD, {1, 2, 3, 4}},
        {"empty", REG_NONE, {}},
        {"text", REG_SZ, {'a', 'b', 'c', 0}},
        {"40 bytes, the largest rewritten in one block", REG_BINARY, std::vector<BYTE>(40, 9)},
        {"41 bytes", REG_BINARY, std::vector<BYTE>(41, 8)},
        {"large", REG_BINARY, large},
        {"small again", REG_BINARY, {5}},
        {"DWORD again", REG_DWORD, {4, 3, 2, 1}},
    };
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(RegSetValueExA(key, "Value", 0, c.type, c.data.data(),
                                 static_cast<DWORD>(c.data.size())),
                  ERROR_SUCCESS);
        std::vector<BYTE> buffer(c.data.size() + 1, 0xEE);
        DWORD size = static_cast<DWORD>(buffer.size());
        DWORD type = 0;
        ASSERT_EQ(RegQueryValueExA(key, "Value", nullptr, &type, buffer.data(), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        ASSERT_EQ(size, c.data.size());
        buffer.resize(size);
        EXPECT_EQ(buffer, c.data);
    }
    const auto grown = fs::file_size(AppDir() / ".values");
    const BYTE again[4] = {9, 9, 9, 9};
    for (int i = 0; i < 100; ++i) RegSetValueExA(key, "Value", 0, REG_DWORD, again, 4);
    EXPECT_EQ(fs::file_size(AppDir() / ".values"), grown);
    RegCloseKey(key);
}

// Bytes after the last whole record (a write cut short, damage) are not a
// record: a value rewritten within its slot leaves them, and the next
// record appended takes their place, so that it follows the last whole one.
TEST_F(FileStore, ADamagedTailIsCutOffByTheNextAppend) {
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    const BYTE one[4] = {1, 0, 0, 0};
    const BYTE two[4] = {2, 0, 0, 0};
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    const fs::path store = AppDir() / ".values";
    const auto whole = fs::file_size(store);
    {
        std::ofstream out(store, std::ios::binary | std::ios::app);
        out << std::string(100, '\xAB');
    }
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(fs::file_size(store), whole + 100) << "a rewrite in place cut the tail";
    ASSERT_EQ(RegSetValueExA(key, "Added", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    EXPECT_EQ(fs::file_size(store), whole + 128) << "the record is not after the last whole one";
    EXPECT_EQ(isolated.Query("Value").data, (std::vector<BYTE>{2, 0, 0, 0}));
    EXPECT_EQ(isolated.Query("Added").data, (std::vector<BYTE>{1, 0, 0, 0}));
    RegCloseKey(key);
}

// Another process grows a value this one has rewritten in place: the new,
// larger record hides the old slot, so this process's next write must go
// where readers look.
TEST_F(FileStore, AValueGrownByAnotherProcessIsStillRewrittenWhereReadersLook) {
    const BYTE four[4] = {1, 2, 3, 4};
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    for (int i = 0; i < 3; ++i) RegSetValueExA(key, "Value", 0, REG_DWORD, four, 4);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // A fresh process's view: its own handle, its own write.
        const std::vector<BYTE> large(100, 7);
        HKEY other = nullptr;
        CreateApplicationKey(other);
        _exit(RegSetValueExA(other, "Value", 0, REG_BINARY, large.data(), 100) == ERROR_SUCCESS
                  ? 0
                  : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const BYTE again[4] = {5, 6, 7, 8};
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, again, 4), ERROR_SUCCESS);
    const Stored stored = isolated.Query("Value");
    ASSERT_EQ(stored.status, ERROR_SUCCESS);
    EXPECT_EQ(stored.type, REG_DWORD);
    EXPECT_EQ(stored.data, (std::vector<BYTE>{5, 6, 7, 8}));
    RegCloseKey(key);
}

// Another program rewrites the store in place (a backup copied over it):
// same file, same size, the same records in another order. A value this
// process had cached must then go where readers look for it, never into
// the slot that now belongs to another name.
TEST_F(FileStore, AStoreRewrittenInPlaceWithRecordsReorderedKeepsEveryValue) {
    const auto dword = testhost::IsolatedStore::DwordBytes;
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    const auto set = [&](const char* name, std::uint32_t v) {
        const std::vector<BYTE> data = dword(v);
        return RegSetValueExA(key, name, 0, REG_DWORD, data.data(), 4);
    };
    // The backup: the same names written in another order, elsewhere.
    const fs::path live = isolated.Root();
    const fs::path elsewhere = isolated.Root() / "backup-home";
    fs::create_directories(elsewhere);
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1), 0);
    ASSERT_TRUE(isolated.Plant("Seconds", REG_DWORD, dword(20)));
    ASSERT_TRUE(isolated.Plant("Samples", REG_DWORD, dword(10)));
    ASSERT_TRUE(isolated.Plant("SamplesOrSeconds", REG_DWORD, dword(30)));
    const auto backup = FileBytes(elsewhere / "Vantorel" / "com.vantorel.Tardimark" / ".values");
    ASSERT_EQ(setenv("XDG_CONFIG_HOME", live.c_str(), 1), 0);
    ASSERT_TRUE(backup);

    ASSERT_EQ(set("Samples", 1), ERROR_SUCCESS);
    ASSERT_EQ(set("Seconds", 2), ERROR_SUCCESS);
    ASSERT_EQ(set("SamplesOrSeconds", 3), ERROR_SUCCESS);
    ASSERT_EQ(set("Samples", 4), ERROR_SUCCESS);  // now cached, rewritten in place
    ASSERT_EQ(fs::file_size(AppDir() / ".values"), backup->size());
    WriteFile(AppDir() / ".values", *backup);  // truncated and written: the same file

    ASSERT_EQ(set("Samples", 4096), ERROR_SUCCESS);
    EXPECT_EQ(isolated.Query("Seconds").data, dword(20));
    EXPECT_EQ(isolated.Query("SamplesOrSeconds").data, dword(30));
    EXPECT_EQ(isolated.Query("Samples").data, dword(4096));
    // And cached again from here on.
    ASSERT_EQ(set("Samples", 8192), ERROR_SUCCESS);
    EXPECT_EQ(isolated.Query("Samples").data, dword(8192));
    EXPECT_EQ(isolated.Query("Seconds").data, dword(20));
    EXPECT_EQ(fs::file_size(AppDir() / ".values"), backup->size());
    RegCloseKey(key);
}

// A store of another version of the format, whatever its header's size or
// where its check lies, planted or changed in place under a slot this
// process has cached: reads find nothing in it, writes are refused, and
// the file is neither written, cut nor replaced.
TEST_F(FileStore, AStoreOfAnotherVersionIsLeftAlone) {
    // A header: the magic, the version, the header size, zeros; with the
    // check at byte 56 when `checkAt56`, as version 1 places it.
    const auto header = [](std::uint32_t version, std::uint32_t size, bool checkAt56) {
        std::vector<unsigned char> bytes(size, 0);
        std::memcpy(bytes.data(), "VtValues", 8);
        for (unsigned i = 0; i < 4; ++i) {
            bytes[8 + i] = static_cast<unsigned char>(version >> (8 * i));
            bytes[12 + i] = static_cast<unsigned char>(size >> (8 * i));
        }
        if (checkAt56) {
            const std::uint64_t check = valuestore::Checksum(0, bytes.data(), 56);
            for (unsigned i = 0; i < 8; ++i)
                bytes[56 + i] = static_cast<unsigned char>(check >> (8 * i));
        }
        return bytes;
    };
    struct Case {
        const char* what;
        std::function<void(HKEY key, const fs::path& store)> plant;
    };
    const BYTE one[4] = {1, 0, 0, 0};
    const Case cases[] = {
        {"the same header size, checked as ours",
         [&](HKEY, const fs::path& store) { WriteFile(store, header(2, 64, true)); }},
        {"a larger header, its check elsewhere",
         [&](HKEY, const fs::path& store) { WriteFile(store, header(2, 128, false)); }},
        {"a header shorter than ours",
         [&](HKEY, const fs::path& store) { WriteFile(store, header(2, 32, false)); }},
        {"the version changed in place under a cached slot",
         [&](HKEY key, const fs::path& store) {
             for (int i = 0; i < 2; ++i) RegSetValueExA(key, "Value", 0, REG_DWORD, one, 4);
             auto bytes = FileBytes(store).value();
             const auto changed = header(2, 64, true);
             std::copy(changed.begin(), changed.end(), bytes.begin());
             const int fd = open(store.c_str(), O_WRONLY | O_CLOEXEC);
             ASSERT_GE(fd, 0);
             ASSERT_EQ(pwrite(fd, bytes.data(), 64, 0), 64);
             close(fd);
         }},
    };
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    const fs::path store = AppDir() / ".values";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(store, ignored);
        c.plant(key, store);
        const auto before = FileBytes(store);
        struct stat planted;
        ASSERT_EQ(stat(store.c_str(), &planted), 0);

        EXPECT_EQ(isolated.Query("Value").status, ERROR_FILE_NOT_FOUND);
        const BYTE two[4] = {2, 0, 0, 0};
        EXPECT_NE(RegSetValueExA(key, "Value", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
        EXPECT_NE(RegSetValueExA(key, "Other", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
        EXPECT_EQ(FileBytes(store), before);
        struct stat after;
        ASSERT_EQ(stat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, planted.st_ino) << "replaced";
        EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
    }
    RegCloseKey(key);
}

// The descriptor of the cached store, closed behind the store's back by a
// host that closes what it does not own, and its number reused for another
// file of the same size and even the same bytes (a worst case for any check
// of the contents): that file is neither written nor closed.
TEST_F(FileStore, ACachedDescriptorReusedForAnotherFileIsLeftAlone) {
    const BYTE one[4] = {1, 0, 0, 0};
    const BYTE two[4] = {2, 0, 0, 0};
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    const fs::path store = AppDir() / ".values";
    int cached = -1;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == store) {
            cached = std::stoi(entry.path().filename().string());
        }
    }
    ASSERT_GE(cached, 0) << "the store is not kept open";

    const fs::path other = isolated.Root() / "recording";
    fs::copy_file(store, other);
    const auto before = FileBytes(other);
    const int reused = open(other.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(reused, 0);
    ASSERT_EQ(dup2(reused, cached), cached);  // closes the store's descriptor
    close(reused);

    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Value", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(FileBytes(other), before);
    EXPECT_EQ(isolated.Query("Value").data, (std::vector<BYTE>{2, 0, 0, 0}));
    struct stat held, expected;
    ASSERT_EQ(stat(other.c_str(), &expected), 0);
    ASSERT_EQ(fstat(cached, &held), 0) << "the host's descriptor was closed";
    EXPECT_EQ(held.st_ino, expected.st_ino);
    close(cached);
    RegCloseKey(key);
}

// Another process holds the store's lock (stopped inside its locked
// section): the first write that needs the lock gives up after its bounded
// wait, and for about a second after that such writes are dropped without
// trying; rewrites in place need no lock and go on. Once the lock is free
// and the second has passed, writes land again.
TEST_F(FileStore, AHeldLockDropsWritesForASecondAfterTheFirstFailure) {
    const BYTE one[4] = {1, 0, 0, 0};
    const BYTE two[4] = {2, 0, 0, 0};
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "Cached", 0, REG_DWORD, one, 4), ERROR_SUCCESS);
    // Another open of the file: its lock excludes this process's like
    // another process's would.
    const int holder = open((AppDir() / ".values").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);

    EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_DWORD, one, 4), ERROR_CANTWRITE);
    EXPECT_EQ(RegSetValueExA(key, "Cached", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(isolated.Query("Cached").data, (std::vector<BYTE>{2, 0, 0, 0}));
    ASSERT_EQ(flock(holder, LOCK_UN), 0);
    // Free now, but within the second after the failure: not tried.
    EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_DWORD, two, 4), ERROR_CANTWRITE);
    EXPECT_EQ(isolated.Query("New").status, ERROR_FILE_NOT_FOUND);

    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(RegSetValueExA(key, "New", 0, REG_DWORD, two, 4), ERROR_SUCCESS);
    EXPECT_EQ(isolated.Query("New").data, (std::vector<BYTE>{2, 0, 0, 0}));
    close(holder);
    RegCloseKey(key);
}

// A host that lowers its file size limit after the store was written: a
// rewrite of the value that would reach past the limit is refused, with no
// SIGXFSZ (which would kill the host) and no partial write (which would
// tear the slot), and the value written before stays whole. Each case runs
// in a child, which the limit binds.
TEST_F(FileStore, AFileSizeLimitLoweredAfterTheFirstWriteDropsTheWrite) {
    struct Case {
        const char* what;
        std::uint64_t intoSlot;  // the limit, in bytes from the slot's start
    };
    const Case cases[] = {
        {"inside the slot: the write would be cut short", 12},
        {"at the slot: the write would raise SIGXFSZ", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::error_code ignored;
        fs::remove(AppDir() / ".values", ignored);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            HKEY key = nullptr;
            const BYTE one[4] = {1, 0, 0, 0};
            const BYTE two[4] = {2, 0, 0, 0};
            if (CreateApplicationKey(key) != ERROR_SUCCESS) _exit(2);
            // Appended, then rewritten in place: cached.
            for (int i = 0; i < 2; ++i) {
                if (RegSetValueExA(key, "Value", 0, REG_DWORD, one, 4) != ERROR_SUCCESS) _exit(3);
            }
            // The one record's slot is the store's last 64-byte block.
            const std::uint64_t slot = fs::file_size(AppDir() / ".values") - 64;
            const rlimit limit{static_cast<rlim_t>(slot + c.intoSlot), RLIM_INFINITY};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(4);
            _exit(RegSetValueExA(key, "Value", 0, REG_DWORD, two, 4) == ERROR_SUCCESS ? 5 : 0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(isolated.Query("Value").data, (std::vector<BYTE>{1, 0, 0, 0}));
    }
}

// A user who deletes, moves or replaces the settings while a host runs: the
// next write goes to the store at the key's path (made anew where needed),
// reads find it there, and a file moved away or kept by another link is
// not written any more.
TEST_F(FileStore, AStoreDeletedMovedOrReplacedWhileInUseIsNoticedAtTheNextWrite) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root, const fs::path& app)> remove;
        const char* kept;  // where the old store lives on, relative to the root; null: nowhere
    };
    const Case cases[] = {
        {"the maker key's directory removed",
         [](const fs::path& root, const fs::path&) { fs::remove_all(root / "Vantorel"); }, nullptr},
        {"the store file removed",
         [](const fs::path&, const fs::path& app) { fs::remove(app / ".values"); }, nullptr},
        {"the store replaced by another one",
         [](const fs::path&, const fs::path& app) {
             fs::copy_file(app / ".values", app / "copy");
             fs::rename(app / "copy", app / ".values");
         },
         nullptr},
        {"the maker key's directory moved",
         [](const fs::path& root, const fs::path&) {
             fs::rename(root / "Vantorel", root / "moved");
         },
         "moved/com.vantorel.Tardimark/.values"},
        {"the store file moved",
         [](const fs::path& root, const fs::path& app) {
             fs::rename(app / ".values", root / "moved.values");
         },
         "moved.values"},
        {"the store replaced by another one while a second link keeps the old",
         [](const fs::path& root, const fs::path& app) {
             fs::create_hard_link(app / ".values", root / "linked.values");
             fs::copy_file(app / ".values", app / "copy");
             fs::rename(app / "copy", app / ".values");
         },
         "linked.values"},
    };
    float value = 1.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteDefault(&seconds_, value);  // cached from here on
        WriteDefault(&seconds_, value + 0.5f);
        c.remove(isolated.Root(), AppDir());
        const auto kept = c.kept ? FileBytes(isolated.Root() / c.kept) : std::nullopt;
        WriteDefault(&seconds_, value + 0.25f);
        EXPECT_EQ(ReadDefault(&seconds_), value + 0.25f);
        EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
        if (c.kept) {
            ASSERT_TRUE(kept);
            EXPECT_EQ(FileBytes(isolated.Root() / c.kept), kept) << "the old store was written";
            fs::remove_all(isolated.Root() / fs::path(c.kept).begin()->string());
        }
        value += 1.0f;
    }
}

// Threads of one process writing while another removes the store again
// and again: the rewrites in place and the slow path that replaces the
// open store meet (run under ThreadSanitizer in the tsan preset).
TEST_F(FileStore, ThreadsWriteWhileTheStoreIsRemoved) {
    const CFString names[] = {CFString("Samples"), CFString("Seconds"),
                              CFString("SamplesOrSeconds")};
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        writers.emplace_back([&, t] {
            for (int i = 0; !stop; ++i) WriteDefault(&names[t], static_cast<float>(i % 100));
        });
    }
    for (int round = 0; round < 200; ++round) {
        std::error_code ignored;
        fs::remove(AppDir() / ".values", ignored);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    stop = true;
    for (std::thread& writer : writers) writer.join();
    for (const CFString& name : names) {
        WriteDefault(&name, 7.0f);
        EXPECT_EQ(ReadDefault(&name), 7.0f) << name.Text();
    }
    EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
}

// Hosts fork helpers while other threads work. A child forked while a
// thread of the parent is inside a store write inherits the store's state
// as that thread left it, and that thread does not exist in the child:
// neither the child's next write (a new name, which changes what the cache
// holds) nor its exit (which closes the cached stores) may wait for it.
TEST_F(FileStore, AChildForkedWhileAnotherThreadWritesNeverHangs) {
    struct Case {
        const char* what;
        bool writes;  // a write, then _exit; else exit, which runs the closer
    };
    const Case cases[] = {{"at its next write", true}, {"at exit", false}};
    HKEY key = nullptr;
    ASSERT_EQ(CreateApplicationKey(key), ERROR_SUCCESS);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    // Rewrites in place, back to back: at almost any moment inside one.
    std::thread writer([&] {
        for (std::uint32_t i = 0; !stop; ++i, ++writes) {
            const BYTE data[4] = {static_cast<BYTE>(i), 0, 0, 0};
            RegSetValueExA(key, "Busy", 0, REG_DWORD, data, 4);
        }
    });
    while (writes < 10) std::this_thread::yield();
    // The first failure; the writer must be stopped before any check ends
    // the test.
    std::string failure;
    int children = 0;
    for (const Case& c : cases) {
        for (int i = 0; i < 20 && failure.empty(); ++i) {
            const std::string name = "New" + std::to_string(children++);
            const pid_t pid = fork();
            if (pid < 0) {
                failure = "fork failed";
                break;
            }
            if (pid == 0) {
                if (!c.writes) std::exit(0);
                const BYTE data[4] = {1, 0, 0, 0};
                _exit(RegSetValueExA(key, name.c_str(), 0, REG_DWORD, data, 4) == ERROR_SUCCESS
                          ? 0
                          : 1);
            }
            const std::optional<int> status = WaitFor(pid, std::chrono::seconds(10));
            const std::string child = std::string(c.what) + ", child " + std::to_string(i);
            if (!status) {
                failure = child + " hung";
            } else if (!WIFEXITED(*status)) {
                failure = child + " killed by signal " + std::to_string(WTERMSIG(*status));
            } else if (c.writes && WEXITSTATUS(*status) != 0) {
                failure = child + ": its write failed";
            }
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(failure, "");
    RegCloseKey(key);
}

TEST_F(FileStore, OpenNeverCreatesAndQueriesRespectTheBuffer) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kMakerPath, 0, KEY_READ, &key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_TRUE(Tree(isolated.Root()).empty());

    ASSERT_TRUE(isolated.Plant("Long", REG_BINARY, {1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kApplicationPath, 0, KEY_READ, &key), ERROR_SUCCESS);
    BYTE data[4] = {};
    DWORD size = sizeof data;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    size = 0;
    EXPECT_EQ(RegQueryValueExA(key, "Long", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(type, REG_BINARY);
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, data, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// More key paths than the process's key cache holds (every configuration
// directory the host points XDG_CONFIG_HOME at adds three): the keys past
// it are opened, read, written and closed without the cache. In a child,
// so that the filled cache does not reach the other tests.
TEST_F(FileStore, KeysPastTheCacheStillWork) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        constexpr int kDirectories = 120;
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < kDirectories; ++i) {
                const fs::path config = isolated.Root() / ("config" + std::to_string(i));
                if (setenv("XDG_CONFIG_HOME", config.c_str(), 1) != 0) _exit(2);
                const auto value = static_cast<float>(round * 1000 + i);
                WriteDefault(&seconds_, value);
                if (ReadDefault(&seconds_) != value) _exit(10 + round);
            }
        }
        // A handle past the cache stays usable until it is closed.
        HKEY key = nullptr;
        const BYTE data[4] = {7, 0, 0, 0};
        BYTE read[4] = {};
        DWORD size = sizeof read;
        if (CreateApplicationKey(key) != ERROR_SUCCESS ||
            RegSetValueExA(key, "Held", 0, REG_DWORD, data, 4) != ERROR_SUCCESS ||
            RegQueryValueExA(key, "Held", nullptr, nullptr, read, &size) != ERROR_SUCCESS ||
            read[0] != 7 || RegCloseKey(key) != ERROR_SUCCESS) {
            _exit(20);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Several processes write one value at once while this one reads it: every
// read sees no value (before the first write) or a whole written value, and
// the end state is one of them, with no temporary left.
TEST_F(FileStore, ConcurrentWritersInSeveralProcessesNeverTearAValue) {
    const float values[] = {1.0f, 2.0f, 3.0f, 4.0f, 4.0f, 4.0f};  // three writers agree
    constexpr int kWrites = 300;
    std::vector<pid_t> children;
    for (const float value : values) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kWrites; ++i) WriteDefault(&seconds_, value);
            _exit(0);
        }
        children.push_back(pid);
    }

    auto isWritten = [&](const std::vector<BYTE>& data) {
        return std::any_of(std::begin(values), std::end(values), [&](float value) {
            std::vector<BYTE> bytes(sizeof value);
            std::memcpy(bytes.data(), &value, sizeof value);
            return bytes == data;
        });
    };
    int reads = 0;
    bool seenValue = false;
    for (std::size_t running = children.size(); running > 0;) {
        const Stored stored = isolated.Query("Seconds");
        ++reads;
        if (stored.status == ERROR_SUCCESS) {
            seenValue = true;
            ASSERT_EQ(stored.type, REG_DWORD);
            ASSERT_TRUE(isWritten(stored.data)) << "torn value at read " << reads;
        } else {
            // Once there, a value is replaced, never missing.
            ASSERT_FALSE(seenValue) << "value vanished at read " << reads;
        }
        int status = 0;
        const pid_t done = waitpid(-1, &status, WNOHANG);
        if (done > 0) {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            --running;
        }
    }
    const Stored end = isolated.Query("Seconds");
    ASSERT_EQ(end.status, ERROR_SUCCESS);
    EXPECT_TRUE(isWritten(end.data));
    EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
}

// Several processes write values of their own, each new to the store, and
// one shared value at once: every name ends with a whole value, none lost
// by two appends at the same time.
TEST_F(FileStore, ProcessesAddingNamesAtOnceLoseNone) {
    constexpr int kProcesses = 4;
    constexpr int kNames = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int n = 0; n < kNames; ++n) {
                const std::string own = "p" + std::to_string(p) + "n" + std::to_string(n);
                const CFString name(own.c_str());
                WriteDefault(&name, static_cast<float>(p * 1000 + n));
                WriteDefault(&seconds_, static_cast<float>(p));
            }
            _exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int p = 0; p < kProcesses; ++p) {
        for (int n = 0; n < kNames; ++n) {
            const std::string own = "p" + std::to_string(p) + "n" + std::to_string(n);
            const CFString name(own.c_str());
            EXPECT_EQ(ReadDefault(&name), static_cast<float>(p * 1000 + n)) << own;
        }
    }
    const float shared = ReadDefault(&seconds_);
    EXPECT_TRUE(shared >= 0.0f && shared < kProcesses && shared == std::floor(shared)) << shared;
    EXPECT_EQ(Tree(AppDir()), std::set<std::string>{".values"});
}

}  // namespace
