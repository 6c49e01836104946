#pragma once
// Stand-in command handlers: every call is recorded instead of carried out.

#include <string>
#include <vector>

struct HandlerCall {
    std::string name;
    std::string first;  // P1 as the handler received it
    std::string second; // P2
    int media = -1;     // the MediaType for M and N, else -1
    bool operator==(const HandlerCall&) const = default;
};

extern std::vector<HandlerCall> handler_calls;
