/*
 * Serves the interface preferences from a cache shared by the whole process and checked against
 * the settings file's status. Each getter goes through current, which parses again when the stamp
 * differs or was too fresh to rely on. Each setter goes through write, which saves through a newly
 * opened file object and then drops the cache.
 */
#include "look/ThemeSetting.h"

#include "platform/SettingsFile.h"

#include <chrono>
#include <mutex>
#include <sys/stat.h>

namespace
{
    // A file changed this recently may be changed again within the file system's
    // time stamp resolution without its stamp moving, so it is not trusted yet.
    constexpr std::chrono::nanoseconds settleTime = std::chrono::seconds (2);

    struct Stamp
    {
        juce::String path;
        bool exists = false;
        long long size = 0;
        std::chrono::nanoseconds modified {}; // since the Unix epoch

        bool operator== (const Stamp&) const = default;
    };

    // One status call: this runs at every paint and tick.
    Stamp stampOf (const juce::File& file)
    {
        Stamp s;
        s.path = file.getFullPathName();
        struct stat st {};
        // A missing file, a failed call and anything but a regular file all give the same stamp,
        // with exists false and size 0.
        if (::stat (s.path.toRawUTF8(), &st) != 0 || ! S_ISREG (st.st_mode))
            return s;
       #if JUCE_MAC
        const auto& t = st.st_mtimespec;
       #else
        const auto& t = st.st_mtim;
       #endif
        s.exists = true;
        s.size = static_cast<long long> (st.st_size);
        s.modified = std::chrono::seconds (t.tv_sec) + std::chrono::nanoseconds (t.tv_nsec);
        return s;
    }

    bool isSettled (const Stamp& stamp)
    {
        const auto now = std::chrono::duration_cast<std::chrono::nanoseconds> (
            std::chrono::system_clock::now().time_since_epoch());
        // A missing file counts as settled, as its appearance changes the stamp anyway. A time
        // stamp in the future gives a negative age and stays unsettled.
        return ! stamp.exists || now - stamp.modified >= settleTime;
    }

    struct Values
    {
        bool dark = false;
        bool tips = true;
        double scale = 1.0;
        juce::String lastFolder;
    };

    struct Cache
    {
        std::mutex lock;
        bool valid = false;
        bool settled = false;
        Stamp stamp;
        Values values;
    };

    Cache& cache()
    {
        static Cache c;
        return c;
    }

    Values parse()
    {
        Values v;
        const auto f = ThemeSetting::file();
        v.dark = f->getBoolValue ("dark", false);
        v.tips = f->getBoolValue ("tips", true);
        v.scale = f->getDoubleValue ("scale", 1.0);
        v.lastFolder = f->getValue ("lastFolder", {});
        return v;
    }

    Values current()
    {
        auto& c = cache();
        // Held while parse runs, so parse must not call the getters: they would lock the same
        // mutex again.
        const std::lock_guard<std::mutex> guard (c.lock);

        // Stamp first, then read: a change between the two leaves a stamp older than
        // the file, which the next call reads again.
        const auto stamp = stampOf (SettingsFile::location());
        // Half a second after a save the stamp may match, but it is unsettled, so each call parses
        // again until one finds the file at least 2 seconds old.
        if (c.valid && c.settled && stamp == c.stamp)
            return c.values;

        c.values = stamp.exists ? parse() : Values {};
        c.stamp = stamp;
        c.settled = isSettled (stamp);
        c.valid = true;
        return c.values;
    }

    void forget()
    {
        auto& c = cache();
        const std::lock_guard<std::mutex> guard (c.lock);
        c.valid = false;
    }

    void write (const char* key, const juce::var& value)
    {
        {
            auto f = ThemeSetting::file();
            f->setValue (key, value);
            f->saveIfNeeded();
        }
        // Comes after the save and after the file object is gone, so the next read finds the new
        // value. Dropping the cache earlier would let a read in between store the old one.
        forget();
    }
}

std::unique_ptr<juce::PropertiesFile> ThemeSetting::file()
{
    return SettingsFile::open();
}

void ThemeSetting::setDark (bool dark)
{
    write ("dark", dark);
}

void ThemeSetting::setShowTips (bool show)
{
    write ("tips", show);
}

void ThemeSetting::setScale (double scale)
{
    write ("scale", scale);
}

bool ThemeSetting::dark()
{
    return current().dark;
}

bool ThemeSetting::showTips()
{
    return current().tips;
}

double ThemeSetting::scale()
{
    return current().scale;
}

juce::String ThemeSetting::lastFolder()
{
    return current().lastFolder;
}

const Theme& ThemeSetting::theme()
{
    return dark() ? Theme::dark() : Theme::light();
}
