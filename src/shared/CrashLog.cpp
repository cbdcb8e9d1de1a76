#include "CrashLog.h"

#include "SafeFiles.h"

#include "core/SharedHeader.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace CrashLog
{
namespace
{
    constexpr int maxFrames = 128;
    constexpr size_t maxPathBytes = 4096;
    constexpr int maxModules = 512;
    constexpr size_t maxModulePathBytes = 1024;

    /** The first line of a log in its raw form. */
    constexpr const char* rawMarker = "zembla-crash-log 1";

    constexpr std::array<int, 6> crashSignals { SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS };

    // Prepared by install(), only read by the writer.
    char folderPath[maxPathBytes] = {};
    char logPath[maxPathBytes] = {};
    char temporaryPath[maxPathBytes] = {};
    std::atomic<bool> prepared { false };

    // One crash is written at a time; a second crashing thread leaves it alone.
    std::atomic_flag writing = ATOMIC_FLAG_INIT;

    /** A loaded module: its load bias, the address range of its segments and its
        path. */
    struct Module
    {
        juce::pointer_sized_uint bias = 0, start = 0, end = 0;
        char path[maxModulePathBytes] = {};
    };

    /** Two tables, so that install() fills one while a crash may read the other. */
    struct ModuleTable
    {
        Module modules[maxModules];
        int count = 0;
    };

    ModuleTable moduleTables[2];
    std::atomic<int> currentTable { -1 };

    // The handlers that were in place before ours, per signal; written by
    // install() (never while a crash is being handled), read by the handler.
    struct sigaction previousActions[crashSignals.size()];
    std::mutex installLock;

    /** The text of the log, built in static storage: the writer must not
        allocate. */
    class LogText
    {
    public:
        void clear() noexcept { length = 0; }
        bool isEmpty() const noexcept { return length == 0; }
        const char* data() const noexcept { return text; }
        size_t size() const noexcept { return length; }

        void append (const char* s) noexcept
        {
            while (*s != 0 && length < sizeof (text))
                text[length++] = *s++;
        }

        void appendNumber (juce::uint64 value, unsigned base) noexcept
        {
            char digits[24];
            int numDigits = 0;

            do
            {
                digits[numDigits++] = "0123456789abcdef"[value % base];
                value /= base;
            } while (value != 0);

            while (numDigits > 0 && length < sizeof (text))
                text[length++] = digits[--numDigits];
        }

    private:
        char text[maxFrames * 64 + maxFrames * (maxModulePathBytes + 48) + 64];
        size_t length = 0;
    };

    LogText logText;

    bool copyPath (char* destination, const juce::String& path, size_t capacity)
    {
        const auto* utf8 = path.toRawUTF8();
        const auto length = std::strlen (utf8);

        if (length + 1 > capacity)
            return false;

        std::memcpy (destination, utf8, length + 1);
        return true;
    }

    int collectModule (dl_phdr_info* info, size_t, void* data)
    {
        auto& table = *static_cast<ModuleTable*> (data);

        if (table.count >= maxModules)
            return 1;

        auto& module = table.modules[table.count];
        module = Module();
        module.bias = (juce::pointer_sized_uint) info->dlpi_addr;
        module.start = ~(juce::pointer_sized_uint) 0;

        for (int i = 0; i < info->dlpi_phnum; ++i)
        {
            const auto& segment = info->dlpi_phdr[i];

            if (segment.p_type != PT_LOAD)
                continue;

            const auto from = module.bias + (juce::pointer_sized_uint) segment.p_vaddr;
            module.start = juce::jmin (module.start, from);
            module.end = juce::jmax (module.end, from + (juce::pointer_sized_uint) segment.p_memsz);
        }

        if (module.end <= module.start)
            return 0;

        // The main program is listed without a name.
        juce::String path (info->dlpi_name != nullptr ? info->dlpi_name : "");

        if (path.isEmpty())
            path = juce::File ("/proc/self/exe").getLinkedTarget().getFullPathName();

        if (! copyPath (module.path, path, maxModulePathBytes))
            return 0;

        ++table.count;
        return 0;
    }

    void collectModules()
    {
        const auto next = currentTable.load() == 0 ? 1 : 0;
        moduleTables[next].count = 0;
        dl_iterate_phdr (collectModule, &moduleTables[next]);
        currentTable = next;
    }

    const Module* moduleOf (const ModuleTable& table, juce::pointer_sized_uint address) noexcept
    {
        for (int i = 0; i < table.count; ++i)
            if (address >= table.modules[i].start && address < table.modules[i].end)
                return &table.modules[i];

        return nullptr;
    }

    void handleSignal (int signal, siginfo_t*, void*)
    {
        writeCrashLog();

        // Hand the crash on to whoever handled it before: the host's handler, or
        // the system's default action. Raised now, it arrives as soon as this
        // handler returns (the signal is blocked while it runs); a fault caused by
        // an instruction would also simply happen again.
        for (size_t i = 0; i < crashSignals.size(); ++i)
        {
            if (crashSignals[i] != signal)
                continue;

            auto previous = previousActions[i];

            // An ignored fault would come back for ever.
            if (previous.sa_handler == SIG_IGN && (previous.sa_flags & SA_SIGINFO) == 0)
                previous.sa_handler = SIG_DFL;

            ::sigaction (signal, &previous, nullptr);
        }

        ::raise (signal);
    }

    bool isOurs (const struct sigaction& action)
    {
        return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == handleSignal;
    }

    /** The module, symbol and offset of an address in a module of this process,
        when the module is loaded here too. */
    juce::String resolveFrame (const ModuleTable& here, const juce::String& modulePath, juce::pointer_sized_uint offset)
    {
        const auto name = juce::File (modulePath).getFileName();

        for (int i = 0; i < here.count; ++i)
        {
            if (modulePath != here.modules[i].path)
                continue;

            const auto address = here.modules[i].bias + offset;
            Dl_info info {};

            if (address >= here.modules[i].start && address < here.modules[i].end
                && ::dladdr ((void*) address, &info) != 0 && info.dli_sname != nullptr)
                return name + ": " + info.dli_sname + " + 0x"
                       + juce::String::toHexString ((juce::int64) (address - (juce::pointer_sized_uint) info.dli_saddr));
        }

        return name + " + 0x" + juce::String::toHexString ((juce::int64) offset);
    }
} // namespace

juce::File getFile()
{
    return userDataFolder.getChildFile ("crashLog");
}

void install()
{
    const std::lock_guard<std::mutex> guard (installLock);

    if (! prepared)
    {
        const auto file = getFile();

        if (copyPath (folderPath, file.getParentDirectory().getFullPathName(), maxPathBytes)
            && copyPath (logPath, file.getFullPathName(), maxPathBytes)
            && copyPath (temporaryPath, file.getFullPathName() + ".partial", maxPathBytes))
            prepared = true;

        // The first back-trace loads the unwinder, which allocates: do that
        // now rather than inside a crash.
        void* frames[1];
        ::backtrace (frames, 1);
    }

    collectModules();

    // The writer can only make the last folder of the path itself.
    getFile().getParentDirectory().createDirectory();

    for (size_t i = 0; i < crashSignals.size(); ++i)
    {
        struct sigaction current
        {
        };
        ::sigaction (crashSignals[i], nullptr, &current);

        if (isOurs (current))
            continue;

        struct sigaction ours
        {
        };
        ours.sa_sigaction = handleSignal;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset (&ours.sa_mask);

        if (::sigaction (crashSignals[i], &ours, &previousActions[i]) != 0)
            previousActions[i] = current;
    }
}

void writeCrashLog()
{
    const auto tableIndex = currentTable.load();

    if (! prepared || tableIndex < 0 || writing.test_and_set())
        return;

    const auto& table = moduleTables[tableIndex];

    void* frames[maxFrames];
    const auto numFrames = ::backtrace (frames, maxFrames);

    bool used[maxModules] = {};
    int numWritten = 0;

    logText.clear();
    logText.append (rawMarker);
    logText.append ("\n");

    for (int i = 0; i < numFrames; ++i)
    {
        const auto address = (juce::pointer_sized_uint) frames[i];
        const auto* module = moduleOf (table, address);

        if (module == nullptr)
            continue;

        used[module - table.modules] = true;
        logText.append ("f ");
        logText.appendNumber ((juce::uint64) i, 10);
        logText.append (" ");
        logText.appendNumber ((juce::uint64) address, 16);
        logText.append ("\n");
        ++numWritten;
    }

    for (int m = 0; m < table.count; ++m)
    {
        if (! used[m])
            continue;

        logText.append ("m ");
        logText.appendNumber ((juce::uint64) table.modules[m].bias, 16);
        logText.append (" ");
        logText.appendNumber ((juce::uint64) table.modules[m].start, 16);
        logText.append (" ");
        logText.appendNumber ((juce::uint64) table.modules[m].end, 16);
        logText.append (" ");
        logText.append (table.modules[m].path);
        logText.append ("\n");
    }

    if (numWritten > 0)
    {
        ::mkdir (folderPath, 0700);
        const auto fd = ::open (temporaryPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);

        if (fd >= 0)
        {
            auto ok = SafeFiles::writeAll (fd, logText.data(), logText.size());
            ok = ::fsync (fd) == 0 && ok;
            ok = ::close (fd) == 0 && ok;

            if (ok)
                ::rename (temporaryPath, logPath);
            else
                ::unlink (temporaryPath);
        }
    }

    writing.clear();
}

juce::String resolve (const juce::String& rawLog)
{
    const auto lines = juce::StringArray::fromLines (rawLog);

    if (lines[0] != rawMarker)
        return rawLog;

    struct RawModule
    {
        juce::uint64 bias, start, end;
        juce::String path;
    };

    juce::Array<RawModule> modules;

    for (const auto& line : lines)
    {
        if (! line.startsWith ("m "))
            continue;

        const auto fields = juce::StringArray::fromTokens (line.substring (2), " ", {});

        if (fields.size() < 4)
            continue;

        modules.add ({ (juce::uint64) fields[0].getHexValue64(), (juce::uint64) fields[1].getHexValue64(), (juce::uint64) fields[2].getHexValue64(), line.substring (2).fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false).fromFirstOccurrenceOf (" ", false, false) });
    }

    // The modules of this process, where the same files may be loaded.
    auto here = std::make_unique<ModuleTable>();
    dl_iterate_phdr (collectModule, here.get());

    juce::StringArray resolved;

    for (const auto& line : lines)
    {
        if (! line.startsWith ("f "))
            continue;

        const auto fields = juce::StringArray::fromTokens (line.substring (2), " ", {});
        const auto address = (juce::uint64) fields[1].getHexValue64();

        for (const auto& module : modules)
        {
            if (address >= module.start && address < module.end)
            {
                resolved.add (fields[0] + ": " + resolveFrame (*here, module.path, (juce::pointer_sized_uint) (address - module.bias)));
                break;
            }
        }
    }

    return resolved.joinIntoString ("\r\n");
}

juce::String readLog()
{
    const auto file = getFile();

    if (! file.existsAsFile())
        return {};

    return resolve (file.loadFileAsString());
}
} // namespace CrashLog
