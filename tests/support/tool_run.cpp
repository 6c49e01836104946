#include "tests/support/tool_run.h"

#include <cstdio>
#include <sys/wait.h>

ToolResult run_tool(const std::filesystem::path& folder, const std::string& command) {
    std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
    ToolResult result;
    FILE* pipe = popen(line.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    char chunk[4096];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        result.output.append(chunk, got);
    }
    int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
