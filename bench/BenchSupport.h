#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <string>

/** Wall-clock seconds of one call. */
inline double secondsOf (const std::function<void()>& f)
{
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/** Runs a command through the shell (the benchmark's own fixed commands only). */
inline bool shell (const std::string& command)
{
    return std::system (command.c_str()) == 0;
}

inline std::string quoted (const juce::File& f)
{
    return "'" + f.getFullPathName().replace ("'", "'\\''").toStdString() + "'";
}

/** The median of a few numbers. */
inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}
