#pragma once
// Host names of the game's servers.
#include "Base/rtl/BaseTypesApi.h"

constexpr uint32_t DNS_NAME_QUALIFIED = 1;     // end with '.' (a fully qualified name)
constexpr uint32_t DNS_NAME_WITH_INSTANCE = 2;  // write the instance even when it is 1

// base + number + instance part + "." + domain [+ "."], cut to the buffer.
// The instance part is "." and the instance (signed, at most two characters
// after the dot) unless the instance is 1 without DNS_NAME_WITH_INSTANCE.
// Domain 0 is the maker's server domain, 1 the publisher's platform domain
// (UrlSettings); a domain above 1 is a programming error.
void DnsNameFormat(uint32_t domain, const wchar* base, uint32_t number, int instance, size_t size,
                   wchar* out, uint32_t flags);
