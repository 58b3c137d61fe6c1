#pragma once
// Helpers shared by the content builder's own files.
#include <string>

// Sets *error (when given) and answers false.
inline bool ContentFail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}
