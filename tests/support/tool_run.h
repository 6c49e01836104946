#pragma once
// Running another program of the system (mtools, fsck.fat) on a test's files.

#include <filesystem>
#include <string>

struct ToolResult {
    int status = -1;
    std::string output; // standard output and standard error together
};

// Runs a shell command line in folder.
ToolResult run_tool(const std::filesystem::path& folder, const std::string& command);
