#pragma once

namespace brindo {

class HttpFetch;

} // namespace brindo

// The one entry of the network module (libbrindo-network.so), which holds
// QtHttpFetch and with it Qt Network: a new fetcher, owned by the caller.
// The module is built with the program, so the two share one C++ ABI.
extern "C" brindo::HttpFetch* brindoMakeHttpFetch();

// The entry's name, as OnDemandHttpFetch looks it up.
inline constexpr const char* kBrindoMakeHttpFetchSymbol = "brindoMakeHttpFetch";
