#pragma once
// The user's language and region, read from the locale environment
// (LC_ALL, then LC_MESSAGES, then LANG: the first that is set and not empty).

// The language number: 1 Korean, 2 French, 3 German, 4 Italian, 5 Spanish
// (also Catalan, Basque, Galician), 6 Chinese of Taiwan, Hong Kong and Macau,
// 7 Chinese of China and Singapore, 8 Japanese, 9 Polish, 10 Russian, else 0.
int OsGetUserLanguage();

// The region group of the user's country: 0 for North America (country codes
// 1 and 2), 1 for Korea (82), -1 for any other.
int OsGetUserRegion();
inline int OsGetCountryClass() { return OsGetUserRegion(); }
