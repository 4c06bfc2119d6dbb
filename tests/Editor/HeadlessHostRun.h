#pragma once

// Runs the headless host as the editor tests do, and tells how it ended. juce::ChildProcess answers 0 for a
// child that a signal ended (an abort from a sanitizer, a crash): its isRunning() reaps the child without
// keeping that status. Here a signal gives 128 plus its number, and a sanitizer's report, which the host
// prints on its error stream, is in the output.

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace tzr::test
{
/** What the host printed (standard output and error) and how it ended. */
struct HeadlessHostRun
{
    juce::String output;
    /** The exit code; 128 + the signal for a host a signal ended; -1 when it did not start. */
    int status = -1;
};

inline HeadlessHostRun RunHeadlessHost(const juce::StringArray& args)
{
    HeadlessHostRun run;
    std::vector<std::string> texts;
    for (const juce::String& arg : args)
        texts.push_back(arg.toStdString());
    std::vector<char*> argv;
    for (std::string& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    int pipeEnds[2];
    if (argv.size() < 2 || ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    if (spawned != 0)
    {
        ::close(pipeEnds[0]);
        return run;
    }
    std::string text;
    char buffer[4096];
    for (;;)
    {
        const ssize_t got = ::read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0)
            text.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(pipeEnds[0]);
    int state = 0;
    while (::waitpid(child, &state, 0) < 0 && errno == EINTR)
    {
    }
    run.output = juce::String::fromUTF8(text.data(), static_cast<int>(text.size()));
    run.status = WIFEXITED(state) ? WEXITSTATUS(state) : WIFSIGNALED(state) ? 128 + WTERMSIG(state) : -1;
    return run;
}
} // namespace tzr::test
