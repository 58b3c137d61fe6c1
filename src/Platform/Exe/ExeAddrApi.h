#pragma once
// Socket addresses and host-name lookup. Servers are named by host text: a
// name with an optional ":port", or a dotted IPv4 address. Dotted text is read
// at once (ExeAddrParse); names are resolved on the "ExeLookup" thread.
#include "Base/rtl/BaseTypesApi.h"

// The socket address of every connection and lookup: the layout of an IPv4
// socket address followed by zeros. Port and address are in network order.
struct SockAddr {
  uint16_t family;  // SOCK_ADDR_FAMILY_INET
  uint16_t port;    // network order
  uint32_t addr;    // network order
  uint8_t zero[16];
};
static_assert(sizeof(SockAddr) == 24);
constexpr uint16_t SOCK_ADDR_FAMILY_INET = 2;

// Reads a dotted IPv4 address after leading white space, then ":port" or the
// default port. Returns 1, or 0 (with the address cleared) when the text is
// not dotted decimal, names 0.0.0.0, or the port is 0 or above 65,535. Fewer
// than four parts fill the address from the top: "10.1" is 10.1.0.0.
int ExeAddrParse(SockAddr* out, const wchar* text, uint32_t defaultPort);

// Prints the address into `buffer` (cut to `chars` characters, terminated):
// form 0 "a.b.c.d", form 1 "a.b.c.d:port". Returns the buffer.
constexpr uint32_t EXE_ADDR_FORM_IP = 0;
constexpr uint32_t EXE_ADDR_FORM_IP_PORT = 1;
wchar* ExeAddrFormat(const SockAddr* addr, wchar* buffer, uint32_t chars, uint32_t form);

uint16_t SockAddrGetPort(const SockAddr* addr);              // host order
void SockAddrSetPort(uint32_t port, SockAddr* addr);          // stores the low 16 bits
int SockAddrEqualIp(const SockAddr* a, const SockAddr* b);    // 1 when the IPv4 words match
// Order for sorted containers: -1, 0 or 1, by the address word as stored, then
// by the stored ports.
int SockAddrCompare(const SockAddr* a, const SockAddr* b);

// ---- Host-name lookup ----------------------------------------------------------

// Called exactly once per request, on the "ExeLookup" thread, without any lock
// of the lookup held (it may start another lookup). A failed, cancelled or
// shut-down lookup has count 0 and no addresses. `host` is the caller's whole
// text; the addresses live only during the call.
using ExeAddrLookupFn = void (*)(uintptr_t user, const wchar* host, uint32_t count,
                                 const SockAddr* addrs);

// Starts a lookup of `host` (at most 128 characters are used). A ":port" at the
// end is cut off the name and, when not 0, replaces the default port; a port
// above 65,535 fails the request. Stores the request's key (odd, never 0)
// through `key` when it is not null.
void ExeAddrLookup(uint32_t* key, ExeAddrLookupFn proc, const wchar* host, uint32_t defaultPort,
                   uintptr_t user);
// Cancels the pending lookups of `proc`: all of them when key is 0, else the
// one with that key. Each still gets its one call, with 0 addresses; an answer
// that arrives later is dropped.
void ExeAddrCancel(ExeAddrLookupFn proc, uint32_t key);
// Fails every pending lookup and stops the "ExeLookup" thread, waiting for it
// at most timeoutMs. A later lookup starts the thread again. When the time
// runs out (a resolver hangs), the pending lookups are failed on the calling
// thread and the hung one completes, with no addresses, when its resolver
// returns; a lookup started during a shut-down fails on the caller's thread.
void ExeAddrShutdown(uint32_t timeoutMs);

// The resolver: fills up to `max` IPv4 addresses (network order) for the 8-bit
// host name and returns how many it found; 0 when the name is not known. The
// system's resolver by default; tests map names to loopback addresses.
constexpr uint32_t EXE_ADDR_MAX_RESULTS = 32;
using ExeAddrResolverFn = uint32_t (*)(const char* name, uint32_t* addrs, uint32_t max);
// Null restores the system's resolver. Returns the previous one.
ExeAddrResolverFn ExeAddrSetResolver(ExeAddrResolverFn resolver);

// ---- The name map --------------------------------------------------------------
// Runs against servers on this machine (the loopback servers, `make run`, the
// tests that run the program) name the addresses of the server names the
// program builds in a file in the hosts style, named by the environment
// variable XQ_HOSTS and read once at start-up:
//     # comment
//     127.0.0.2   File1.example.net   File2.example.net
// An IPv4 address, then one or more names, separated by blanks. Names compare
// without regard to case and without the dot that ends a qualified name; a
// name on several lines has all their addresses. A bad line is logged with
// its number and skipped. While the map is in use it alone answers: a name it
// lacks is not found, so such a run never asks the network. Without the
// variable the system's resolver answers, as always.
constexpr const char* EXE_ADDR_NAME_MAP_VARIABLE = "XQ_HOSTS";
constexpr uint32_t EXE_ADDR_NAME_MAP_MAX = 4096;        // names
constexpr size_t EXE_ADDR_NAME_MAP_BYTES = 1u << 20;    // longest file
// Reads the file the variable names and puts the map's resolver in use;
// false when the variable is not set. A file that cannot be read (or is too
// long) is logged and gives an empty map.
bool ExeAddrUseNameMapFromEnvironment();
// Replaces the map with the one `text` holds; returns the number of names.
uint32_t ExeAddrNameMapLoad(const void* text, size_t size);
// The map's resolver (an ExeAddrResolverFn).
uint32_t ExeAddrNameMapResolve(const char* name, uint32_t* addrs, uint32_t max);

// Test seams: the next key is 3 again (only while no lookup is pending); and
// whether a shut-down has begun and not yet ended.
void ExeAddrTestResetKeys();
bool ExeAddrTestStopping();
