#pragma once
// Seeds of a fuzz target made by the tests' own builders, kept in step with
// them: each fuzz/corpus/<target>/<name> must hold exactly its bytes, and
// with XQ_UPDATE_GOLDEN=1 in the environment the files are written first.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using FuzzSeed = std::pair<std::string, std::vector<uint8_t>>;

void ExpectFuzzSeedsCurrent(const std::string& target, const std::vector<FuzzSeed>& seeds);
