#pragma once
// Running the program with its standard error on a pseudo-terminal, as at a console: standard
// input and output stay pipes held by the test. The terminal passes bytes on as they are written
// (no output processing), so what arrives is exactly what the program wrote.

#include <string>
#include <vector>

#include "tests/support/interactive_run.h"
#include "tests/support/run_program.h"

// Opens a pseudo-terminal that passes bytes on as they are written (no output processing), of
// `columns` columns (0: one that reports no size): *master gets the side the test reads, the
// result is the side the program writes to. Throws when none can be opened.
int open_plain_terminal(int* master, int columns);

// Runs the quillet binary like run_quillet_answering; result.err is what the terminal received.
// columns: the terminal's width (0: a terminal that reports no size).
RunResult run_quillet_on_terminal(const std::vector<std::string>& args, RunOptions options,
                                  const PromptAnswers& answers = {}, int columns = 0);

// The terminal's text with every drawing of a progress line ("\r", text, "\033[K") and every
// erasing ("\r\033[K") taken out: what the user reads once the line has gone.
std::string without_progress_lines(const std::string& terminal_text);

// The progress lines drawn, in order, without their control characters.
std::vector<std::string> progress_lines(const std::string& terminal_text);
