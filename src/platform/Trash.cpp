#include "platform/Trash.h"

#include "platform/Folders.h"

#if ! JUCE_MAC
 #include <cerrno>
 #include <cstdio>
 #include <ctime>
 #include <fcntl.h>
 #include <string>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

#if ! JUCE_MAC
namespace
{
    bool existsWithoutFollowing (const std::string& path)
    {
        struct stat st;
        return lstat (path.c_str(), &st) == 0;
    }

    bool isDirectory (const std::string& path)
    {
        struct stat st;
        return stat (path.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
    }

    // mkdir -p with private folders: the trash holds what the user threw away.
    bool makePrivateFolders (const std::string& path)
    {
        if (isDirectory (path))
            return true;

        const auto slash = path.find_last_of ('/');
        if (slash != std::string::npos && slash > 0 && ! makePrivateFolders (path.substr (0, slash)))
            return false;

        if (mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        return isDirectory (path);
    }

    juce::File trashFolder()
    {
        return Folders::userDataHome().getChildFile ("Trash");
    }

    // A trashinfo Path is a URI path: unreserved characters and '/' stay, every other
    // byte of the UTF-8 form is written as %XX.
    std::string percentEncodedPath (const juce::String& path)
    {
        static constexpr char hex[] = "0123456789ABCDEF";
        std::string out;
        for (auto p = path.toRawUTF8(); *p != 0; ++p)
        {
            const auto c = static_cast<unsigned char> (*p);
            const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')
                           || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
            if (keep)
            {
                out += static_cast<char> (c);
            }
            else
            {
                out += '%';
                out += hex[c >> 4];
                out += hex[c & 0x0F];
            }
        }
        return out;
    }

    std::string localTimeNow()
    {
        tzset(); // pick up a changed TZ; localtime_r alone need not
        const auto now = std::time (nullptr);
        std::tm local {};
        localtime_r (&now, &local);
        char text[32] = {};
        std::strftime (text, sizeof (text), "%Y-%m-%dT%H:%M:%S", &local);
        return text;
    }

    // "a.wav" -> "a.2.wav". Folders and dot-files keep the whole name as the stem,
    // so "Takes.v1" -> "Takes.v1.2" and ".hidden" -> ".hidden.2".
    std::string candidateName (const std::string& name, bool isFolder, int number)
    {
        if (number == 1)
            return name;

        const auto dot = name.find_last_of ('.');
        const bool hasExtension = ! isFolder && dot != std::string::npos && dot > 0 && dot + 1 < name.size();
        const auto suffix = "." + std::to_string (number);
        return hasExtension ? name.substr (0, dot) + suffix + name.substr (dot) : name + suffix;
    }

    bool writeAll (int fd, const std::string& text)
    {
        size_t done = 0;
        while (done < text.size())
        {
            const auto n = write (fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += static_cast<size_t> (n);
        }
        return true;
    }

    enum class Claim { made, taken, failed };

    // Creates the info file exclusively, so two processes never pick the same name.
    Claim writeInfoFile (const std::string& infoPath, const std::string& contents)
    {
        const int fd = open (infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == EEXIST ? Claim::taken : Claim::failed;

        const bool written = writeAll (fd, contents);
        const bool closed = close (fd) == 0;
        if (written && closed)
            return Claim::made;

        unlink (infoPath.c_str());
        return Claim::failed;
    }

    enum class Move { moved, taken, failed };

    // Never replaces something already in files/: plain rename(2) would silently do that.
    Move renameWithoutReplacing (const std::string& from, const std::string& to)
    {
       #if defined (RENAME_NOREPLACE)
        if (renameat2 (AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
            return Move::moved;
        if (errno == EEXIST)
            return Move::taken;
        if (errno != EINVAL && errno != ENOSYS)
            return Move::failed;
        // The filesystem cannot refuse to replace: check first, then rename.
       #endif

        if (existsWithoutFollowing (to))
            return Move::taken;
        return rename (from.c_str(), to.c_str()) == 0 ? Move::moved : Move::failed;
    }
}
#endif

bool Trash::moveToTrash (const juce::File& fileOrFolder)
{
   #if JUCE_MAC
    return fileOrFolder.exists() && fileOrFolder.moveToTrash();
   #else
    const auto fullPath = fileOrFolder.getFullPathName();
    const std::string source = fullPath.toStdString();
    const std::string name = fileOrFolder.getFileName().toStdString();

    // A symbolic link is trashed as the link itself, even when it points nowhere.
    if (source.empty() || name.empty() || ! existsWithoutFollowing (source))
        return false;

    const std::string trash = trashFolder().getFullPathName().toStdString();
    const std::string files = trash + "/files";
    const std::string info = trash + "/info";
    if (! makePrivateFolders (files) || ! makePrivateFolders (info))
        return false;

    struct stat st;
    const bool isFolder = lstat (source.c_str(), &st) == 0 && S_ISDIR (st.st_mode);
    const std::string contents = "[Trash Info]\nPath=" + percentEncodedPath (fullPath)
                               + "\nDeletionDate=" + localTimeNow() + "\n";

    // The bound only stops a runaway loop; a real trash never gets near it.
    for (int number = 1; number < 100000; ++number)
    {
        const auto candidate = candidateName (name, isFolder, number);
        const auto target = files + "/" + candidate;
        const auto infoPath = info + "/" + candidate + ".trashinfo";

        if (existsWithoutFollowing (target))
            continue;

        const auto claim = writeInfoFile (infoPath, contents);
        if (claim == Claim::taken)
            continue;
        if (claim == Claim::failed)
            return false;

        const auto move = renameWithoutReplacing (source, target);
        if (move == Move::moved)
            return true;

        unlink (infoPath.c_str());
        if (move == Move::failed)
            return false;
    }
    return false;
   #endif
}
