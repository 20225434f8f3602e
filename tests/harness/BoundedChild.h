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

    // A program started and not yet ended: its id is also its process group's.
    struct Started
    {
        pid_t pid = -1;
        juce::File logFile;
    };

    inline Started start (const juce::StringArray& arguments, const juce::StringArray& environment, const juce::File& logFile)
    {
        Started started;
        started.logFile = logFile;
        if (arguments.isEmpty())
            return started;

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
            return started;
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
            return started;
        ::setpgid (pid, pid); // also from here, so the group exists whichever side runs first
        started.pid = pid;
        return started;
    }

    // True once the program has ended by itself. It is not reaped, so its id (and with it
    // the group's) stays taken until finish() has killed the group.
    inline bool hasEnded (const Started& started)
    {
        siginfo_t info {};
        if (::waitid (P_PID, (id_t) started.pid, &info, WEXITED | WNOHANG | WNOWAIT) != 0)
            return true;
        return info.si_pid == started.pid;
    }

    // Waits up to the time allowed for the program to end by itself, then kills its whole
    // group (on a timeout the program, else whatever it left running) and reaps it. With
    // 0 seconds it is stopped at once, which counts as no timeout.
    inline Result finish (Started& started, int timeoutSeconds)
    {
        Result result;
        if (started.pid <= 0)
            return result;
        result.started = true;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + 1000.0 * timeoutSeconds;
        bool ended = hasEnded (started);
        while (! ended && timeoutSeconds > 0)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
            {
                result.timedOut = true;
                break;
            }
            juce::Thread::sleep (20); // polling the child; nothing is decided by this pace
            ended = hasEnded (started);
        }
        ::kill (-started.pid, SIGKILL);
        int status = 0;
        ::waitpid (started.pid, &status, 0);
        started.pid = -1;

        if (! result.timedOut && ended)
        {
            if (WIFEXITED (status))
                result.exitCode = WEXITSTATUS (status);
            else if (WIFSIGNALED (status))
                result.signal = WTERMSIG (status);
        }
        result.log = started.logFile.loadFileAsString();
        return result;
    }

    inline Result run (const juce::StringArray& arguments, const juce::StringArray& environment,
                       const juce::File& logFile, int timeoutSeconds)
    {
        auto started = start (arguments, environment, logFile);
        return finish (started, juce::jmax (1, timeoutSeconds));
    }
}
