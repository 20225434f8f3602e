#pragma once

#include <cstdlib>
#include <optional>
#include <string>

// Sets or unsets one environment variable for the life of a test and puts the
// old value back afterwards, so tests can change HOME and XDG_* freely.
class ScopedEnv
{
public:
    ScopedEnv (const char* variable, const std::optional<std::string>& value)
        : name (variable)
    {
        if (const char* old = std::getenv (variable))
            previous = std::string (old);
        apply (value);
    }

    ~ScopedEnv() { apply (previous); }

    ScopedEnv (const ScopedEnv&) = delete;
    ScopedEnv& operator= (const ScopedEnv&) = delete;

private:
    void apply (const std::optional<std::string>& value)
    {
        if (value)
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }

    std::string name;
    std::optional<std::string> previous;
};
