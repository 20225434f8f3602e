#pragma once

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs another program with an environment of the test's own making, its output into a
// log file, in a process group of its own that is killed as a whole when the run takes
// longer than allowed (or when it has left anything running behind it). No core files.
namespace BoundedChild
{
    struct Result
    {
        bool started = false;
        bool timedOut = false;
        int exitCode = -1;   // when it exited by itself
        int signal = 0;      // when a signal ended it
        juce::String log;

        bool succeeded() const { return started && ! timedOut && signal == 0 && exitCode == 0; }

        juce::String describe() const
        {
            if (! started)
                return "could not be started";
            if (timedOut)
                return "was killed after running too long";
            if (signal != 0)
                return "died of signal " + juce::String (signal) + " (" + juce::String (strsignal (signal)) + ")";
            return "exited with status " + juce::String (exitCode);
        }
    };

    inline Result run (const juce::StringArray& arguments, const juce::StringArray& environment,
                       const juce::File& logFile, int timeoutSeconds)
    {
        Result result;
        if (arguments.isEmpty())
            return result;

        // Everything the child needs is made before the fork: after it, only calls that are
        // safe in a forked copy of a threaded process.
        std::vector<std::string> argStore, envStore;
        for (const auto& a : arguments)
            argStore.push_back (a.toStdString());
        for (const auto& e : environment)
            envStore.push_back (e.toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : argStore)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : envStore)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        logFile.deleteFile();
        const int logFd = ::open (logFile.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (logFd < 0)
            return result;
        const int nullFd = ::open ("/dev/null", O_RDONLY | O_CLOEXEC);

        const pid_t pid = ::fork();
        if (pid == 0)
        {
            ::setpgid (0, 0);
            const rlimit noCore { 0, 0 };
            ::setrlimit (RLIMIT_CORE, &noCore);
            if (nullFd >= 0)
                ::dup2 (nullFd, 0);
            ::dup2 (logFd, 1);
            ::dup2 (logFd, 2);
            ::execve (argv[0], argv.data(), envp.data());
            ::_exit (127);
        }
        ::close (logFd);
        if (nullFd >= 0)
            ::close (nullFd);
        if (pid < 0)
            return result;
        ::setpgid (pid, pid); // also from here, so the group exists whichever side runs first

        result.started = true;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * timeoutSeconds;
        // The child is waited for without being reaped, so its id (and with it the group's)
        // stays taken until the group has been killed.
        for (;;)
        {
            siginfo_t info {};
            if (::waitid (P_PID, (id_t) pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            {
                result.started = false;
                break;
            }
            if (info.si_pid == pid)
                break;
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                result.timedOut = true;
                break;
            }
            juce::Thread::sleep (20); // polling the child; nothing is decided by this pace
        }
        ::kill (-pid, SIGKILL); // on a timeout the program, else whatever it left running in its group
        int status = 0;
        ::waitpid (pid, &status, 0);

        if (result.started && ! result.timedOut)
        {
            if (WIFEXITED (status))
                result.exitCode = WEXITSTATUS (status);
            else if (WIFSIGNALED (status))
                result.signal = WTERMSIG (status);
        }
        result.log = logFile.loadFileAsString();
        return result;
    }
}
