/*
 * Checks the rule for prompting before exit against a table of situations. The facts are passed in
 * as plain values, so no real console is needed.
 */
#include "run/console_prompt.hpp"

#include <gtest/gtest.h>

namespace ambimod {
namespace {

TEST(ConsolePrompt, OnlyAConsoleOfItsOwnWithTheKeyboardAsInputPrompts) {
    struct Case {
        const char* situation;
        ConsoleFacts facts;
        bool prompts;
    };
    // The facts are the number of processes on the console, whether input comes from it, and
    // whether Wine is running. Only 1, true, false prompts.
    const Case cases[] = {
        {"started from Explorer: a new console, input from it", {1, true, false}, true},
        {"in cmd or PowerShell: the shell shares the console", {2, true, false}, false},
        {"in a pipeline of several programs", {3, true, false}, false},
        {"a new console, input redirected from a file", {1, false, false}, false},
        {"no console at all (a service, a test)", {0, false, false}, false},
        {"under Wine in a terminal: its shell is no Windows process", {1, true, true}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(should_prompt_before_exit(c.facts), c.prompts) << c.situation;
    }
}

}  // namespace
}  // namespace ambimod
