#pragma once
// Running the program as a user at a console would: standard input stays open, and each time a
// prompt appears on standard error one key is sent, once the program is waiting for it.

#include <chrono>
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/support/run_program.h"

struct PromptAnswers {
    std::string prompt;          // the text that asks for a key
    int keys = 0;                // prompts answered at most; input is closed after the last
    std::string typed_ahead;     // sent at the start, before any prompt
    int time_limit_seconds = 30; // the run is killed after this (status 128 + SIGKILL)
    // What the operator does at prompt n (0 first) before pressing the key, such as changing
    // the disk in a real drive.
    std::function<void(int)> before_key = nullptr;
};

// Runs the quillet binary like run_quillet (options.input is not used), answering prompts.
RunResult run_quillet_answering(const std::vector<std::string>& args, const RunOptions& options,
                                const PromptAnswers& answers);

using Clock = std::chrono::steady_clock;

// Returns once the process has slept in a wait for input for a moment, or at the deadline: a
// key sent earlier could be thrown away with the keys typed before its prompt.
void wait_until_waiting_for_input(pid_t pid, Clock::time_point deadline);

// How many times text occurs in where.
int count_of(const std::string& where, const std::string& text);

// Returns once the process sleeps waiting for input (steadily, for a few checks), or at the
// deadline: a key sent earlier could be thrown away with the keys typed before a prompt.
void wait_until_waiting_for_input(int pid, std::chrono::steady_clock::time_point deadline);
