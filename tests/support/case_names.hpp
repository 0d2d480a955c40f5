// Cases of a parameterized test show by their names, in failure messages and in the names
// CTest lists, not as the bytes of their struct. A test file brings PrintTo into the
// namespace of its case structs with `using greatest::PrintTo;` (argument-dependent lookup
// looks there), and names its instances with case_name.
#pragma once

#include <ostream>
#include <string>

namespace greatest {

template <typename Case>
    requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// The name generator of INSTANTIATE_TEST_SUITE_P for cases with a name.
inline constexpr auto case_name = [](const auto& info) { return std::string(info.param.name); };

}  // namespace greatest
