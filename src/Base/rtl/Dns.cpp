// Server host names from a base name, a number, an instance and a domain.
#include "Base/rtl/DnsApi.h"

#include "Base/rtl/AssertApi.h"
#include "Base/rtl/StrApi.h"
#include "Base/rtl/UrlApi.h"

void DnsNameFormat(uint32_t domain, const wchar* base, uint32_t number, int instance, size_t size,
                   wchar* out, uint32_t flags) {
  EDASSERT(domain <= 1);
  EDASSERT(base && out && size);
  // Four characters with the terminator: the dot and at most two more.
  wchar part[4] = u"";
  if (instance != 1 || (flags & DNS_NAME_WITH_INSTANCE)) StrPrintfW(part, CountOf(part), u".%d", instance);
  StrPrintfW(out, size, u"%s%u%s.%S%s", base, number, part, UrlGetSettings().serverDomain[domain],
             (flags & DNS_NAME_QUALIFIED) ? u"." : u"");
}
