#include "platform/ProgramLauncher.h"

#if JUCE_MAC || JUCE_LINUX || JUCE_BSD
 #include <cerrno>
 #include <cstdlib>
 #include <string>
 #include <sys/resource.h>
 #include <sys/wait.h>
 #include <unistd.h>
 #include <vector>
#endif

std::function<bool (const juce::StringArray&)> ProgramLauncher::startForTests;

namespace
{
   #if JUCE_MAC || JUCE_LINUX || JUCE_BSD
    // The program as a full path: absolute names as they are, others from PATH.
    juce::String findProgram (const juce::String& name)
    {
        if (name.startsWithChar ('/'))
            return access (name.toRawUTF8(), X_OK) == 0 ? name : juce::String();

        const char* path = std::getenv ("PATH");
        for (const auto& folder : juce::StringArray::fromTokens (path != nullptr ? path : "/usr/bin:/bin", ":", ""))
        {
            if (! folder.startsWithChar ('/'))
                continue;
            const auto candidate = juce::File (folder).getChildFile (name);
            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();
        }
        return {};
    }

    // The process in between leaves at once, so the program never stays behind as a
    // child of the host. Everything the new processes use is made before forking;
    // between fork and exec only plain system calls run.
    bool spawnDetached (const juce::StringArray& arguments)
    {
        const auto program = findProgram (arguments[0]);
        if (program.isEmpty())
            return false;

        std::vector<std::string> storage;
        storage.push_back (program.toStdString());
        for (int i = 1; i < arguments.size(); ++i)
            storage.push_back (arguments[i].toStdString());
        std::vector<char*> argv;
        for (auto& s : storage)
            argv.push_back (s.data());
        argv.push_back (nullptr);

        rlimit limit {};
        const int lastDescriptor = getrlimit (RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                     ? static_cast<int> (juce::jmin<rlim_t> (limit.rlim_cur, 65536)) - 1
                                     : 1023;

        const pid_t middle = fork();
        if (middle < 0)
            return false;

        if (middle == 0)
        {
            const pid_t launched = fork();
            if (launched == 0)
            {
                setsid();
                // The host's own files and devices are none of the program's business.
                for (int fd = 3; fd <= lastDescriptor; ++fd)
                    close (fd);
                execv (argv[0], argv.data());
                _exit (127);
            }
            _exit (launched < 0 ? 1 : 0);
        }

        int status = 0;
        while (waitpid (middle, &status, 0) < 0)
            if (errno != EINTR)
                return false;
        return WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
   #endif
}

bool ProgramLauncher::startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return false;
    if (startForTests)
        return startForTests (arguments);

   #if JUCE_MAC || JUCE_LINUX || JUCE_BSD
    return spawnDetached (arguments);
   #else
    return false;
   #endif
}
