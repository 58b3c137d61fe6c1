#pragma once
// What the windows' neighbour stubs share: a request written as a line
// "Name(arg, arg)", and a map's answer with a default for a key it lacks.
#include <cstdint>
#include <initializer_list>
#include <string>

inline std::string GmStubLine(const std::string& name, std::initializer_list<uint32_t> args) {
  std::string line = name + "(";
  bool first = true;
  for (uint32_t a : args) {
    if (!first) line += ", ";
    line += std::to_string(a);
    first = false;
  }
  return line + ")";
}

template <class Map, class Key>
typename Map::mapped_type GmStubFind(const Map& map, const Key& key, typename Map::mapped_type none) {
  auto it = map.find(key);
  return it == map.end() ? none : it->second;
}
