#pragma once
// The UDP port a host listens on, and the one a join address means when it names none.
#include <cstdint>

inline constexpr uint16_t DefaultGamePort = 7777;
