#include "CrashLog.h"

#include "SafeFiles.h"

#include "core/SharedHeader.h"

#include <atomic>
#include <cstring>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace CrashLog
{
namespace
{
constexpr int maxFrames = 128;
constexpr size_t maxPathBytes = 4096;

// Prepared once by install(), only read by the writer.
char folderPath[maxPathBytes] = {};
char logPath[maxPathBytes] = {};
char temporaryPath[maxPathBytes] = {};
std::atomic<bool> prepared { false };

// One crash is written at a time; a second crashing thread leaves it alone.
std::atomic_flag writing = ATOMIC_FLAG_INIT;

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
    char text[maxFrames * 512];
    size_t length = 0;
};

LogText logText;

const char* baseName (const char* path) noexcept
{
    const char* name = path;

    for (const char* p = path; *p != 0; ++p)
        if (*p == '/')
            name = p + 1;

    return name;
}

bool copyPath (char* destination, const juce::String& path)
{
    const auto* utf8 = path.toRawUTF8();
    const auto length = std::strlen (utf8);

    if (length + 1 > maxPathBytes)
        return false;

    std::memcpy (destination, utf8, length + 1);
    return true;
}

void handleCrash (void*)
{
    writeCrashLog();
}
} // namespace

juce::File getFile()
{
    return userDataFolder.getChildFile ("crashLog");
}

void install()
{
    static std::once_flag once;

    std::call_once (once, []
                    {
                        const auto file = getFile();

                        if (copyPath (folderPath, file.getParentDirectory().getFullPathName())
                            && copyPath (logPath, file.getFullPathName())
                            && copyPath (temporaryPath, file.getFullPathName() + ".partial"))
                            prepared = true;

                        // The first back-trace loads the unwinder, which allocates:
                        // do that now rather than inside a crash.
                        void* frames[1];
                        ::backtrace (frames, 1); });

    // The writer can only make the last folder of the path itself.
    getFile().getParentDirectory().createDirectory();
    juce::SystemStats::setApplicationCrashHandler (handleCrash);
}

void writeCrashLog()
{
    if (! prepared || writing.test_and_set())
        return;

    void* frames[maxFrames];
    const auto numFrames = ::backtrace (frames, maxFrames);

    logText.clear();

    for (int i = 0; i < numFrames; ++i)
    {
        Dl_info info {};

        if (::dladdr (frames[i], &info) == 0 || info.dli_sname == nullptr)
            continue;

        if (! logText.isEmpty())
            logText.append ("\r\n");

        logText.appendNumber ((juce::uint64) i, 10);
        logText.append (": ");

        if (info.dli_fname != nullptr && *info.dli_fname != 0)
        {
            logText.append (baseName (info.dli_fname));
            logText.append (": ");
        }

        logText.append (info.dli_sname);
        logText.append (" + 0x");
        logText.appendNumber ((juce::uint64) ((juce::pointer_sized_uint) frames[i] - (juce::pointer_sized_uint) info.dli_saddr), 16);
    }

    if (! logText.isEmpty())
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
} // namespace CrashLog
