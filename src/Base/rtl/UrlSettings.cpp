// The one table of web addresses and server domains. The domains lie under
// the reserved ".example" name until the services are deployed, so that no
// build ever talks to someone else's host by accident.
#include "Base/rtl/UrlApi.h"

namespace {

// Holds the web addresses and server domains as one constant, filled by position, so the order of
// the initialisers must follow the order of the fields in UrlSettings. The inner list is indexed
// by page number: its first null is the unused page 0, and each run of nulls keeps the later
// addresses on their numbers. Taking out one null before page 10 would still compile, but would
// move the account site to page 9 and every later address down by one, with page 51 filled as
// null. UrlGetSettings hands out the table by reference.
constexpr UrlSettings kSettings = {
    "https://www.harrowmere.example",
    "https://account.harrowmere.example",
    "https://www.harrowmere.example/news",
    "https://support.harrowmere.example",
    "https://wiki.harrowmere.example",
    "https://kr.harrowmere.example/account/password",
    "https://account.harrowmere.example/fr/password",
    "https://account.harrowmere.example/de/password",
    "https://account.harrowmere.example/it/password",
    "https://account.harrowmere.example/es/password",
    "https://jp.harrowmere.example/account/password",
    "https://account.harrowmere.example/password",
    {
        nullptr,
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "https://account.harrowmere.example/",                                   // 10 account site
        nullptr,
        "https://account.harrowmere.example/password-change",                    // 12
        nullptr, nullptr,
        "https://support.harrowmere.example/hc/en-us/articles/connection-help",  // 15
        nullptr,
        "https://support.harrowmere.example/hc/en-us",                           // 17 help front page
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "https://cn.harrowmere.example/account/create",                          // 26
        "https://jp.harrowmere.example/account/create",                          // 27
        "https://kr.harrowmere.example/account/create",                          // 28
        "https://store.harrowmere.example/",                                     // 29 store
        "https://tw.harrowmere.example/account/create",                          // 30
        "https://cn.harrowmere.example/account/edit",                            // 31
        "https://jp.harrowmere.example/account/edit",                            // 32
        "https://account.harrowmere.example/manage",                             // 33
        "https://portal.quellbrook.example/account/edit",                        // 34
        "https://tw.harrowmere.example/account/edit",                            // 35
        "https://tw.harrowmere.example/account/password-change",                 // 36
        "https://account.harrowmere.example/login",                              // 37
        "https://www.quellbrook.example/",                                       // 38
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
        "https://store.harrowmere.example/items",                                // 48 store
        nullptr, nullptr, nullptr,
    },
    "https://www.harrowmere.example/",
    "https://support.harrowmere.example/",
    {"harrowmere.quellbrook.example", "platform.quellbrook.example"},
};

}  // namespace

// The table is a compile-time constant made of string literals, so the reference and the pointers
// in it stay valid for the whole run, need no freeing, and can be used even from the constructors
// of other static objects.
const UrlSettings& UrlGetSettings() { return kSettings; }
