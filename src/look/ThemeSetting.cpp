#include "look/ThemeSetting.h"

#include "platform/SettingsFile.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace
{
    namespace fs = std::filesystem;

    // A file changed this recently may be changed again within the file system's
    // time stamp resolution without its stamp moving, so it is not trusted yet.
    constexpr auto settleTime = std::chrono::seconds (2);

    struct Stamp
    {
        juce::String path;
        bool exists = false;
        std::uintmax_t size = 0;
        fs::file_time_type modified {};

        bool operator== (const Stamp&) const = default;
    };

    Stamp stampOf (const juce::File& file)
    {
        Stamp s;
        s.path = file.getFullPathName();
        const fs::path p (file.getFullPathName().toStdString());
        std::error_code ec;
        if (! fs::is_regular_file (p, ec))
            return s;
        s.size = fs::file_size (p, ec);
        if (ec)
            return s;
        s.modified = fs::last_write_time (p, ec);
        if (ec)
            return s;
        s.exists = true;
        return s;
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
        const std::lock_guard<std::mutex> guard (c.lock);

        // Stamp first, then read: a change between the two leaves a stamp older than
        // the file, which the next call reads again.
        const auto stamp = stampOf (SettingsFile::location());
        if (c.valid && c.settled && stamp == c.stamp)
            return c.values;

        c.values = stamp.exists ? parse() : Values {};
        c.stamp = stamp;
        c.settled = ! stamp.exists || fs::file_time_type::clock::now() - stamp.modified >= settleTime;
        c.valid = true;
        return c.values;
    }

    void forget()
    {
        auto& c = cache();
        const std::lock_guard<std::mutex> guard (c.lock);
        c.valid = false;
    }

    void write (const char* key, bool value)
    {
        {
            auto f = ThemeSetting::file();
            f->setValue (key, value);
            f->saveIfNeeded();
        }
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
